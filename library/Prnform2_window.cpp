#include "Prnform2.h"
// TODO: window
#include <QCloseEvent>
#include <QKeyEvent>
TPrn::TPrn(QWidget* parent) : QWidget(parent) { FormCreate(); }
TPrn::~TPrn() { FormDestroy(); }
void TPrn::FormCreate() {}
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
bool TPrn::eventFilter(QObject* w, QEvent* e) { return QWidget::eventFilter(w, e); }
