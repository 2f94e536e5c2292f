// One caller at a time, one call at a time on each thread, and windows only
// from the thread that owns them.
#include "PELDO16.h"

#include "platform/Failure.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace peldo {

namespace {

std::mutex& ExportMutex() {
  // Never destroyed: an export may still run while the process ends.
  static auto* mutex = new std::mutex;
  return *mutex;
}

// Set from the moment a call enters until it has left, before it waits for
// the lock: a call on the same thread meanwhile comes from inside it (a
// signal handler, a callback of a window) and would otherwise wait for
// itself or act on what the outer call is in the middle of.
thread_local bool insideCall = false;

// Windows and fonts belong to the application object's thread; before there
// is one, the caller's thread will own it. Every export asks: the answer is
// kept per thread for the application object and its thread it was given
// for, so that a call costs a few nanoseconds instead of Qt's lookups.
bool OnApplicationThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app)
    return true;
  thread_local const QCoreApplication* askedApp = nullptr;
  thread_local const QThread* askedThread = nullptr;
  thread_local bool owns = false;
  const QThread* appThread = app->thread();
  if (app != askedApp || appThread != askedThread) {
    askedApp = app;
    askedThread = appThread;
    owns = appThread == QThread::currentThread();
  }
  return owns;
}

void Refuse(const char* what) {
  ReportFailure(FailureCode::WrongThread,
                std::string(what) +
                    " called from a thread that does not own the application's windows; call it "
                    "from the thread that made the application object");
}

}  // namespace

ExportLock::ExportLock(const char* what, bool touchesWindows) {
  // A call inside a call would work on the state the outer one is changing
  // (a page half drawn, a document half written): refused before anything
  // else, with nothing taken that a signal handler must not take.
  if (insideCall) {
    ReportReentered(what);
    return;
  }
  // The refusal of an earlier call inside one is forgotten before this call
  // can be entered itself, so that no refusal inside it is lost.
  ForgetReentered();
  insideCall = true;
  entered_ = true;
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
  if (entered_)
    insideCall = false;
}

}  // namespace peldo
