// One caller at a time, one call at a time on each thread, and windows only
// from the thread that owns them.
#include "PELDO16.h"

#include "platform/CallLock.h"
#include "platform/Failure.h"

#include <QCoreApplication>
#include <QThread>

namespace peldo {

namespace {

// Made before any code runs and never destroyed (there is nothing to
// destroy), so an export may still run while the process ends.
constinit CallLock exportLock;

// What the calls on one thread keep: everything in one block, so that a
// call finds it with one look (from a shared library every look at a
// thread's own variable is a call of its own).
struct CallThread {
  // Set from the moment a call enters until it has left, before it waits
  // for the lock: a call on the same thread meanwhile comes from inside it
  // (a signal handler, a callback of a window) and would otherwise wait for
  // itself or act on what the outer call is in the middle of.
  bool insideCall = false;
  // Whether this thread owns the application object's windows, as last
  // answered, for the application object and the thread it was given for:
  // a call costs a few nanoseconds instead of Qt's lookups.
  bool owns = false;
  const QCoreApplication* askedApp = nullptr;
  const QThread* askedThread = nullptr;
};
thread_local CallThread callThread;

// Windows and fonts belong to the application object's thread; before there
// is one, the caller's thread will own it. Every export asks.
bool OnApplicationThread(CallThread& t) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app)
    return true;
  const QThread* appThread = app->thread();
  if (app != t.askedApp || appThread != t.askedThread) {
    t.askedApp = app;
    t.askedThread = appThread;
    t.owns = appThread == QThread::currentThread();
  }
  return t.owns;
}

void Refuse(const char* what) {
  ReportFailure(FailureCode::WrongThread,
                std::string(what) +
                    " called from a thread that does not own the application's windows; call it "
                    "from the thread that made the application object");
}

}  // namespace

ExportLock::ExportLock(const char* what, bool touchesWindows) {
  CallThread& t = callThread;
  // A call inside a call would work on the state the outer one is changing
  // (a page half drawn, a document half written): refused before anything
  // else, with nothing taken that a signal handler must not take.
  if (t.insideCall) {
    ReportReentered(what);
    return;
  }
  // The refusal of an earlier call inside one is forgotten before this call
  // can be entered itself, so that no refusal inside it is lost.
  ForgetReentered();
  t.insideCall = true;
  inside_ = &t.insideCall;
  const QCoreApplication* before = QCoreApplication::instance();
  if (touchesWindows && !OnApplicationThread(t)) {
    Refuse(what);
    return;
  }
  exportLock.lock();
  locked_ = true;
  // Asked again under the lock when the application has been made since:
  // one that was there already keeps the thread it was made on.
  if (touchesWindows && QCoreApplication::instance() != before && !OnApplicationThread(t)) {
    Refuse(what);
    return;
  }
  allowed_ = true;
}

ExportLock::~ExportLock() {
  if (locked_)
    exportLock.unlock();
  if (inside_)
    *inside_ = false;
}

}  // namespace peldo
