// The zoom controls of the preview and the sheet's size and place in the
// window; the job applies the zoom to its surface and redraws the shown page.
#include "Prnform2/Prnform2.h"

#include "Prnform2/Prnform2_pageview.h"
#include "util/util.h"

#include <QComboBox>
#include <QFrame>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

void TPrn::ZoomlistChange(QObject* sender) {
  if (!Zoomlist || !ZoomScroll)
    return;
  // Bring the other control into step; its own change event comes back here
  // and one of the two runs applies the zoom.
  if (sender == Zoomlist)
    ZoomScroll->setValue(Zoomlist->currentIndex());
  else
    Zoomlist->setCurrentIndex(ZoomScroll->value());

  const double zoom = ChosenZoom();
  if (zoom <= 0)
    return;
  if (zoom == Job.AppliedZoom())
    return;
  ApplyZoom(zoom);
}

double TPrn::ChosenZoom() const {
  if (!Zoomlist)
    return 0;
  const std::string item = Zoomlist->currentText().toStdString();
  int32_t percent = 0;
  if (!peldo::TryParseInt(item.substr(0, item.find('%')), percent) || percent <= 0)
    return 0;
  return percent / 100.0;
}

void TPrn::ApplyZoom(double zoom, bool redraw) {
  Shadow->hide();
  const QSize sheet = Job.ApplyZoom(zoom, devicePixelRatioF(), redraw);
  ScrollBox1->resize(sheet);
  Viewer->setGeometry(0, 0, sheet.width(), sheet.height());
  FormResize(this);
  if (redraw)
    MarkFoundWords(markedWords_);
  Viewer->update();
}

// Centres the sheet in the grey ground, 5 pixels left of the true centre,
// with the shadow 3 pixels right and down. Only a zoom runs this: resizing
// the window leaves the sheet where it is.
void TPrn::FormResize(QObject*) {
  Shadow->hide();
  ScrollBox2->horizontalScrollBar()->setValue(0);
  ScrollBox2->verticalScrollBar()->setValue(0);
  // Before the window first shows, its layout has not placed the ground yet.
  if (!isVisible() && layout()) {
    layout()->invalidate();
    layout()->activate();
  }

  const int16_t groundWidth = peldo::Narrow16(ScrollBox2->width());
  const int16_t groundHeight = peldo::Narrow16(ScrollBox2->height());
  const int16_t sheetWidth = peldo::Narrow16(ScrollBox1->width());
  const int16_t sheetHeight = peldo::Narrow16(ScrollBox1->height());
  int16_t left = static_cast<int16_t>(peldo::Narrow16(groundWidth - sheetWidth - 10) / 2);
  int16_t top = static_cast<int16_t>(peldo::Narrow16(groundHeight - sheetHeight) / 2);
  if (top < 0)
    top = 0;
  if (left < 0)
    left = 0;
  ScrollBox1->move(left, top);
  Shadow->setGeometry(left + 3, top + 3, sheetWidth, sheetHeight);
  // The scrolled area reaches to the shadow's edge.
  if (QWidget* ground = ScrollBox2->widget())
    ground->resize(left + sheetWidth + 3, top + sheetHeight + 3);
  Shadow->stackUnder(ScrollBox1);
  Shadow->show();
}

// The largest of the zoom steps at which the sheet fits the grey ground:
// its width (with the room a vertical scroll bar takes, the page being
// taller), or the whole page. The list's steps stay the only zooms, so the
// list and the bar always show the zoom applied.
int TPrn::FittingZoomIndex(bool wholePage) const {
  const int shadowAndMargin = 10 + 3;
  int width = ScrollBox2->width() - shadowAndMargin;
  const int height = ScrollBox2->height() - 3;
  if (!wholePage)
    width -= ScrollBox2->verticalScrollBar()->sizeHint().width();
  if (Job.Page().PageWidthPx <= 0 || Job.Page().PageHeightPx <= 0 || width <= 0)
    return 0;
  double zoom = width / Job.Page().PageWidthPx;
  if (wholePage)
    zoom = std::min(zoom, height / Job.Page().PageHeightPx);
  const int percent = static_cast<int>(std::floor(zoom * 100 + 1e-9));
  return std::clamp((percent - 25) / 5, 0, Zoomlist ? Zoomlist->count() - 1 : 0);
}

void TPrn::FitWidth() {
  if (ZoomScroll && isEnabled())
    ZoomScroll->setValue(FittingZoomIndex(false));
}

void TPrn::FitPage() {
  if (ZoomScroll && isEnabled())
    ZoomScroll->setValue(FittingZoomIndex(true));
}
