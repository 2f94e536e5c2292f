#include "engine/QuitDuringPrint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace peldo {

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
