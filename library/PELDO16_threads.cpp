// One caller at a time, and windows only from the thread that owns them.
#include "PELDO16.h"

#include "platform/Failure.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace peldo {

namespace {

std::recursive_mutex& ExportMutex() {
  // Never destroyed: an export may still run while the process ends.
  static auto* mutex = new std::recursive_mutex;
  return *mutex;
}

// Windows and fonts belong to the application object's thread; before there
// is one, the caller's thread will own it.
bool OnApplicationThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return !app || app->thread() == QThread::currentThread();
}

void Refuse(const char* what) {
  ReportFailure(FailureCode::WrongThread,
                std::string(what) +
                    " called from a thread that does not own the application's windows; call it "
                    "from the thread that made the application object");
}

}  // namespace

ExportLock::ExportLock(const char* what, bool touchesWindows) {
  const QCoreApplication* before = QCoreApplication::instance();
  if (touchesWindows && !OnApplicationThread()) {
    Refuse(what);
    return;
  }
  ExportMutex().lock();
  locked_ = true;
  // Asked again under the lock when the application has been made since:
  // one that was there already keeps the thread it was made on.
  if (touchesWindows && QCoreApplication::instance() != before && !OnApplicationThread()) {
    Refuse(what);
    return;
  }
  allowed_ = true;
}

ExportLock::~ExportLock() {
  if (locked_)
    ExportMutex().unlock();
}

}  // namespace peldo
