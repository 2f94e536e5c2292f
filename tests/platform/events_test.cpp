// Events let through while a job runs inside one call: every call delivers
// what a cancel needs (posted events, due timers), however close together
// the calls come; the descriptors are still served, and a loop run by a
// handler inside a delivery waits on them as always.
#include "look_clock.h"
#include "platform/Events.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

namespace {

class Pipe {
 public:
  Pipe() { ok_ = ::pipe(fds_) == 0; }
  ~Pipe() {
    if (ok_) {
      ::close(fds_[0]);
      ::close(fds_[1]);
    }
  }
  bool ok() const { return ok_; }
  int readEnd() const { return fds_[0]; }
  bool write() { return ::write(fds_[1], "x", 1) == 1; }

 private:
  int fds_[2] = {-1, -1};
  bool ok_ = false;
};

TEST(WaitingEvents, EveryCallDeliversPostedEventsAndDueTimers) {
  int posted = 0, timed = 0;
  for (int i = 1; i <= 2000; ++i) {
    QMetaObject::invokeMethod(qApp, [&] { ++posted; }, Qt::QueuedConnection);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++timed; });
    timer.start(0);
    peldo::ProcessWaitingEvents();
    ASSERT_EQ(posted, i);
    ASSERT_EQ(timed, i);
  }
}

TEST(WaitingEvents, DescriptorsAreServedAndThePollIsTheContextsAgain) {
  const GPollFunc before = g_main_context_get_poll_func(g_main_context_default());
  Pipe pipe;
  ASSERT_TRUE(pipe.ok());
  QSocketNotifier notifier(pipe.readEnd(), QSocketNotifier::Read);
  bool readable = false;
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    readable = true;
    notifier.setEnabled(false);
  });
  ASSERT_TRUE(pipe.write());
  QElapsedTimer spent;
  spent.start();
  while (!readable && spent.elapsed() < 10000)
    peldo::ProcessWaitingEvents();
  EXPECT_TRUE(readable);
  EXPECT_EQ(g_main_context_get_poll_func(g_main_context_default()), before);
}

// A handler run by the delivery that waits in a loop of its own for a
// descriptor must get it, not a poll answered "nothing ready" forever.
TEST(WaitingEvents, ALoopInsideADeliveryWaitsOnDescriptors) {
  Pipe pipe;
  ASSERT_TRUE(pipe.ok());
  bool ran = false, readable = false;
  // Just asked: the next call delivers without the descriptors.
  peldo::ProcessWaitingEvents();
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        ran = true;
        QEventLoop loop;
        QSocketNotifier notifier(pipe.readEnd(), QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
          readable = true;
          notifier.setEnabled(false);
          loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        ASSERT_TRUE(pipe.write());
        loop.exec();
      },
      Qt::QueuedConnection);
  peldo::ProcessWaitingEvents();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(readable);
}

// A job's looks deliver at most once per interval of the clock, and at the
// first look once the interval is up; in between nothing is delivered.
TEST(WaitingEvents, ALookDeliversOnlyOnceTheIntervalIsUp) {
  static int64_t nowMs = 0;
  peldo::SetLookClock([] { return nowMs; });
  struct Step {
    int64_t atMs;
    bool delivers;
  };
  const int k = peldo::kLookIntervalMs;
  const Step steps[] = {{1000, true},         {1000, false},        {1000 + k - 1, false},
                        {1000 + k, true},     {1000 + 2 * k - 1, false}, {1000 + 5 * k, true},
                        {1000 + 5 * k, false}};
  int posted = 0, delivered = 0;
  for (const Step& step : steps) {
    nowMs = step.atMs;
    ++posted;
    QMetaObject::invokeMethod(qApp, [&] { ++delivered; }, Qt::QueuedConnection);
    EXPECT_EQ(peldo::LetEventsThroughWhenDue(), step.delivers) << "at " << step.atMs;
    // What waited is delivered along with the event of this step.
    EXPECT_EQ(delivered == posted, step.delivers) << "at " << step.atMs;
  }
  peldo::SetLookClock(peldo_test::EveryLookDue);
  QCoreApplication::processEvents();
}

}  // namespace
