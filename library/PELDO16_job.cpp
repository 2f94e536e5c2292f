// What the library's jobs are given: the progress window as their progress,
// and the guard that turns a host's quit during a print into an abort.
#include "PELDO16.h"

#include "dialogs/Gauge.h"
#include "platform/Events.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>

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
  if (!gauge)
    return false;
  // Asked before every output: the user's click or key gets through here
  // too, also in a job that stays on one line of the bar. A hidden window
  // has nothing to look at.
  if (gauge->isVisible()) {
    peldo::LetEventsThroughWhenDue();
    gauge = JobGauge();  // whatever the delivery did with the window
  }
  return gauge && gauge->Cancelled;
}

namespace {

QuitDuringPrint* currentGuard = nullptr;
// Watches the application for the host's quit while a guard is current.
class QuitFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance())
      return false;
    return QuitDuringPrint::HoldQuit();
  }
};

// A child of the application it watches: it goes with it.
QPointer<QuitFilter> quitFilter;

void InstallQuitFilter() {
  if (quitFilter)
    return;
  if (QCoreApplication* app = QCoreApplication::instance()) {
    quitFilter = new QuitFilter(app);
    app->installEventFilter(quitFilter);
  }
}

}  // namespace

QuitDuringPrint::QuitDuringPrint(PrintJob& job) : job_(job), outer_(currentGuard) {
  InstallQuitFilter();
  currentGuard = this;
}

QuitDuringPrint::~QuitDuringPrint() {
  currentGuard = outer_;
  // The host's own loop takes the quit up again once we are back in it.
  if (quitAsked_) {
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
  }
}

bool QuitDuringPrint::HoldQuit() {
  for (QuitDuringPrint* guard = currentGuard; guard; guard = guard->outer_) {
    if (guard->job_.Printing()) {
      guard->job_.Abort();
      guard->quitAsked_ = true;
      return true;
    }
  }
  return false;
}

void RemoveQuitFilter() { delete quitFilter.data(); }

}  // namespace peldo
