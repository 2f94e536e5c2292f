#include "platform/Events.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <glib.h>

#include <chrono>
#include <limits>

#include <time.h>

namespace peldo {

namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The poll function of the main context while one delivery without the
// descriptors runs: the delivery's own look at them, which would not wait,
// is answered "nothing ready" without the system call. Every other poll (a
// loop that waits, a loop run by a handler inside the delivery) is the
// context's own.
GPollFunc contextPoll = nullptr;
bool skipNextPoll = false;

gint PollOnlyWhenWaiting(GPollFD* fds, guint count, gint timeoutMs) {
  if (skipNextPoll && timeoutMs == 0) {
    skipNextPoll = false;
    for (guint i = 0; i < count; ++i)
      fds[i].revents = 0;
    return 0;
  }
  skipNextPoll = false;
  return contextPoll(fds, count, timeoutMs);
}

// The main thread's event loop is the glib main context: Qt's own sources
// there (posted events, timers, the window system's queue) look at memory
// alone, so they are delivered without the descriptors being asked. Asked
// once per dispatcher.
bool RunsOnGlibMainContext() {
  static QPointer<QAbstractEventDispatcher> checked;
  static bool glib = false;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread())
    return false;
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher)
    return false;
  if (checked != dispatcher) {
    checked = dispatcher;
    glib = dispatcher->inherits("QEventDispatcherGlib");
  }
  return glib;
}

int64_t lastFullMs = 0;

// The kernel's coarse clock is read without a system call in a few
// nanoseconds, against some 30 for the precise one; its steps (4 ms here)
// are fine enough for a look every few milliseconds. Where it steps more
// coarsely the precise clock is used.
int64_t CoarseNowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t (*ChooseLookClock())() {
  timespec resolution;
  if (clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) == 0 && resolution.tv_sec == 0 &&
      resolution.tv_nsec <= kLookIntervalMs * 1000000L)
    return CoarseNowMs;
  return NowMs;
}

int64_t (*const systemLookClock)() = ChooseLookClock();
int64_t (*lookClock)() = systemLookClock;
int64_t lastLookMs = std::numeric_limits<int64_t>::min() / 2;

}  // namespace

void ProcessWaitingEvents() {
  if (!QCoreApplication::instance())
    return;
  const int64_t now = NowMs();
  if (now - lastFullMs >= kDescriptorIntervalMs || !RunsOnGlibMainContext()) {
    lastFullMs = now;
    QCoreApplication::processEvents();
    return;
  }
  GMainContext* context = g_main_context_default();
  const GPollFunc before = g_main_context_get_poll_func(context);
  if (before != PollOnlyWhenWaiting)
    contextPoll = before;
  g_main_context_set_poll_func(context, PollOnlyWhenWaiting);
  skipNextPoll = true;
  QCoreApplication::processEvents();
  skipNextPoll = false;
  g_main_context_set_poll_func(context, before);
}

bool LetEventsThroughWhenDue() {
  const int64_t now = lookClock();
  if (now - lastLookMs < kLookIntervalMs)
    return false;
  lastLookMs = now;
  ProcessWaitingEvents();
  return true;
}

void SetLookClock(int64_t (*nowMs)()) {
  lookClock = nowMs ? nowMs : systemLookClock;
  lastLookMs = std::numeric_limits<int64_t>::min() / 2;
}

}  // namespace peldo
