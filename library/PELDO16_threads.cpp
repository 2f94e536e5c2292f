// One caller at a time, one call at a time on each thread, and windows only
// from the thread that owns them.
#include "PELDO16.h"

#include "platform/Failure.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace peldo {

namespace {

std::mutex& ExportMutex() {
  // Never destroyed: an export may still run while the process ends.
  static auto* mutex = new std::mutex;
  return *mutex;
}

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
  // answered, for the application object of that generation: a call costs a
  // few nanoseconds instead of Qt's lookups.
  bool owns = false;
  const QCoreApplication* askedApp = nullptr;
  uint32_t askedGeneration = 0;
};
thread_local CallThread callThread;

// The application object's thread does not change while it lives, but a
// host may destroy it and make another, on another thread and at the same
// address: its destruction starts a new generation, and the answer is asked
// again. Counted from 1, so that a fresh thread's block never matches.
std::atomic<uint32_t> appGeneration{1};
std::atomic<const QCoreApplication*> watchedApp{nullptr};

void ApplicationDestroyed() {
  watchedApp.store(nullptr);
  appGeneration.fetch_add(1);
}

// Windows and fonts belong to the application object's thread; before there
// is one, the caller's thread will own it. Every export asks.
bool OnApplicationThread(CallThread& t) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app)
    return true;
  const uint32_t generation = appGeneration.load(std::memory_order_acquire);
  if (app != t.askedApp || generation != t.askedGeneration) {
    // The first thread to meet this application object watches for its end.
    const QCoreApplication* watched = watchedApp.load();
    if (watched != app && watchedApp.compare_exchange_strong(watched, app))
      qAddPostRoutine(ApplicationDestroyed);
    t.askedApp = app;
    t.askedGeneration = generation;
    t.owns = app->thread() == QThread::currentThread();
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
  ExportMutex().lock();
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
    ExportMutex().unlock();
  if (inside_)
    *inside_ = false;
}

}  // namespace peldo
