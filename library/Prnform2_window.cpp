/*
 * Sets up the widget's starting state: the constructor runs FormCreate, which resets the shared
 * library state as well as the widget's own fields, and then makes the canvases. The event
 * overrides hand their events to QWidget.
 */
#include "Prnform2.h"
// TODO: window (controls still to come; FormCreate sets the engine values)
#include "PELDO16.h"

#include <QCloseEvent>
#include <QKeyEvent>
TPrn::TPrn(QWidget* parent) : QWidget(parent) { FormCreate(); }
TPrn::~TPrn() { FormDestroy(); }
void TPrn::FormCreate() {
  peldo::LibraryState& lib = peldo::Lib();
  lib.JobState = 0;
  AppliedZoom = ScaleX = ScaleY = 1.0;
  MarginLeft = MarginTop = MarginRight = MarginBottom = 0;
  KeepPageList = true;
  Separator = ';';
  lib.JobFileName.clear();
  // Set before ViewerCanvas is built, since its constructor takes both resolutions.
  Page.PixPerInchX = static_cast<int16_t>(logicalDpiX());
  Page.PixPerInchY = static_cast<int16_t>(logicalDpiY());
  Page.PageHeightPx = MmToPixelY(297);
  Page.PageWidthPx = MmToPixelX(210);
  ViewerImage = QImage(1681, 1681, QImage::Format_RGB32);
  // A QImage created by size holds uninitialised pixels, so it is filled before use.
  ViewerImage.fill(Qt::white);
  ViewerCanvas = std::make_unique<peldo::Canvas>(&ViewerImage, Page.PixPerInchX, Page.PixPerInchY);
  TempPrn = std::make_unique<peldo::Canvas>(300, 300);
  OutCanvas = nullptr;
}
void TPrn::FormShow() {}
void TPrn::FormClose() {}
void TPrn::FormDestroy() {}
bool TPrn::FormKeyDown(QKeyEvent*) { return false; }
void TPrn::btFirstClick() {}
void TPrn::btPriorClick() {}
void TPrn::btNextClick() {}
void TPrn::btLastClick() {}
void TPrn::btGoToClick() {}
void TPrn::btPrintClick() {}
void TPrn::btCloseClick() {}
void TPrn::ShowPage(int16_t) {}
void TPrn::closeEvent(QCloseEvent* e) { QWidget::closeEvent(e); }
void TPrn::showEvent(QShowEvent* e) { QWidget::showEvent(e); }
void TPrn::keyPressEvent(QKeyEvent* e) { QWidget::keyPressEvent(e); }
// QWidget's inherited filter returns false, so watched events still reach their targets.
bool TPrn::eventFilter(QObject* w, QEvent* e) { return QWidget::eventFilter(w, e); }
