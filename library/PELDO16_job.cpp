// What the library's jobs are given: the progress window as their progress,
// and the guard that turns a host's quit during a print into an abort.
#include "PELDO16.h"

#include "dialogs/Gauge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

namespace peldo {
namespace {

// The job's progress window, when it still exists.
TGaugeForm* JobGauge() { return Lib().GaugeWindow.data(); }

}  // namespace

GaugeProgress& GaugeProgress::Global() {
  static GaugeProgress* global = new GaugeProgress;
  return *global;
}

void GaugeProgress::Open(const std::string& title, int maximum, bool showCancel) {
  if (TGaugeForm* gauge = JobGauge())
    gauge->OpenGauge(title, maximum, showCancel);
}

void GaugeProgress::Close() {
  if (TGaugeForm* gauge = JobGauge())
    gauge->CloseGauge();
}

bool GaugeProgress::Visible() const {
  TGaugeForm* gauge = JobGauge();
  return gauge && gauge->isVisible();
}

void GaugeProgress::SetPosition(int value) {
  if (TGaugeForm* gauge = JobGauge())
    gauge->SetGaugePos(value);
}

void GaugeProgress::SetStatusText(const std::string& text) {
  if (TGaugeForm* gauge = JobGauge())
    gauge->SetStatusText(text);
}

bool GaugeProgress::Cancelled() const {
  TGaugeForm* gauge = JobGauge();
  return gauge && gauge->Cancelled;
}

QuitDuringPrint::QuitDuringPrint(PrintJob& job) : job_(job) {
  if (QCoreApplication* app = QCoreApplication::instance())
    app->installEventFilter(this);
}

QuitDuringPrint::~QuitDuringPrint() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app)
    return;
  app->removeEventFilter(this);
  // The host's own loop takes the quit up again once we are back in it.
  if (quitAsked_)
    QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool QuitDuringPrint::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && job_.Printing()) {
    job_.Abort();
    quitAsked_ = true;
    return true;
  }
  return false;
}

}  // namespace peldo
