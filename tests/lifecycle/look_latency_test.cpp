// The user's moves and the host's quit reach a long print within 20 ms of
// being made, whatever moment they come at: a second thread makes each at a
// random moment, stamped when it is posted and when the job's thread
// delivers it. The clock between looks is the real one here. On a machine
// shared with other work the job's threads may also wait for a core (the
// host's thread, or the PDF worker it waits for); those waits, which the
// kernel counts for each thread, are not the job's and are taken out.
#include "job_fixture.h"
#include "look_clock.h"

#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace lifecycle_test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMostLatency = std::chrono::milliseconds(20);

// How long the job's threads (the host's, and the PDF writer's worker that
// it may wait for) have waited for a core so far: every thread of the
// process but the one making the moves. 0 where the kernel does not say.
std::chrono::nanoseconds RunQueueWait(pid_t except) {
  long long waiting = 0;
  QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (task.toInt() == except)
      continue;
    std::ifstream in(tasks.filePath(task).toStdString() + "/schedstat");
    long long running = 0, waited = 0;
    if (in >> running >> waited)
      waiting += waited;
  }
  return std::chrono::nanoseconds(waiting);
}

pid_t ThisThread() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// The thread that makes the moves, left out of the waits.
std::atomic<pid_t> mover{0};

// Posts prepared events from a thread of its own once 'delay' has passed,
// and stamps the moment; the events are made on the job's thread, as the
// window system's are.
class Injector {
 public:
  Injector(std::vector<std::pair<QObject*, QEvent*>> events, std::chrono::microseconds delay)
      : thread_([this, events = std::move(events), delay] {
          std::this_thread::sleep_for(delay);
          mover = ThisThread();
          posted_ = Clock::now();
          waitedAtPost_ = RunQueueWait(mover);
          for (const auto& [target, event] : events)
            QCoreApplication::postEvent(target, event);
          done_ = true;
        }) {}
  ~Injector() { thread_.join(); }
  // Whether every event has been posted. The last one may be delivered
  // before this thread, preempted right after posting it, sets the flag: a
  // moment is given for that.
  bool Done() const {
    const Clock::time_point until = Clock::now() + std::chrono::seconds(1);
    while (!done_ && Clock::now() < until)
      std::this_thread::yield();
    return done_;
  }
  Clock::time_point Posted() const { return posted_; }
  std::chrono::nanoseconds WaitedAtPost() const { return waitedAtPost_; }

 private:
  Clock::time_point posted_;
  std::chrono::nanoseconds waitedAtPost_{};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Stamps the delivery of one event, on the job's thread.
class DeliveryStamp : public QObject {
 public:
  explicit DeliveryStamp(const QEvent* event) : event_(event) { qApp->installEventFilter(this); }
  bool Seen() const { return seen_; }
  Clock::time_point When() const { return when_; }
  // From the posting to the delivery, without the job thread's wait for a core.
  std::chrono::microseconds Latency(const Injector& injector) const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
        (when_ - injector.Posted()) - (waited_ - injector.WaitedAtPost()));
  }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e == event_ && !seen_) {
      seen_ = true;
      when_ = Clock::now();
      waited_ = RunQueueWait(mover);
    }
    return false;
  }

 private:
  const QEvent* event_;
  bool seen_ = false;
  Clock::time_point when_;
  std::chrono::nanoseconds waited_{};
};

// One line of an article list, a new page when this one is full.
void ArticleLine(int i) {
  if (_GETPRN("zre") < 4)
    ASSERT_EQ(_PRNCOM("ff"), 0);
  const std::string n = std::to_string(1000 + i % 9000);
  ASSERT_EQ(_PRNCOM(("T;20;30;" + n).c_str()), 0);
  ASSERT_EQ(_PRNCOM(("T;40;50;Artikel " + n).c_str()), 0);
  ASSERT_EQ(_PRNCOM("T;180;-50;1,234.50"), 0);
  ASSERT_EQ(_PRNCOM("lf"), 0);
}

enum class Move { Esc, Click, Quit };

struct MoveCase {
  const char* name;
  Move move;
};

class LookLatency : public JobTest, public ::testing::WithParamInterface<MoveCase> {};

// A direct print runs line after line; the move comes at a random moment and
// the print is cancelled by it.
TEST_P(LookLatency, SeenWithin20MsOfADirectPrint) {
  peldo_test::RealLookClock realClock;
  std::mt19937 random(20261225 + static_cast<int>(GetParam().move));
  std::uniform_int_distribution<int> delayUs(1000, 60000);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(_PRNCOM("begin;1"), 0);
    TGaugeForm* gauge = Gauge();
    ASSERT_TRUE(gauge && gauge->isVisible());
    // Made here, posted by the other thread.
    std::vector<std::pair<QObject*, QEvent*>> events;
    const QPointF centre = QRectF(gauge->button->rect()).center();
    switch (GetParam().move) {
      case Move::Esc:
        events = {{gauge, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier)}};
        break;
      case Move::Click:
        events = {{gauge->button, new QMouseEvent(QEvent::MouseButtonPress, centre, centre,
                                                  gauge->button->mapToGlobal(centre), Qt::LeftButton,
                                                  Qt::LeftButton, Qt::NoModifier)},
                  {gauge->button, new QMouseEvent(QEvent::MouseButtonRelease, centre, centre,
                                                  gauge->button->mapToGlobal(centre), Qt::LeftButton,
                                                  Qt::NoButton, Qt::NoModifier)}};
        break;
      case Move::Quit:
        events = {{qApp, new QEvent(QEvent::Quit)}};
        break;
    }
    DeliveryStamp stamp(events.back().second);
    {
      Injector injector(events, std::chrono::microseconds(delayUs(random)));
      const Clock::time_point start = Clock::now();
      for (int i = 0; !stamp.Seen() && Clock::now() - start < std::chrono::seconds(30); ++i)
        ArticleLine(i);
      ASSERT_TRUE(stamp.Seen());
      ASSERT_TRUE(injector.Done());
      EXPECT_LE(stamp.Latency(injector), kMostLatency) << stamp.Latency(injector).count() << " us";
    }
    ArticleLine(0);
    EXPECT_EQ(_GETPRN("abbruch"), 1);
    EXPECT_EQ(_PRNCOM("end"), -1);  // cancelled, nothing published
    EXPECT_EQ(Answer("fehler"), "cancelled");
    peldo::ProcessPendingEvents();  // the quit handed back to a host loop that is not there
  }
  EXPECT_TRUE(Files("*.pdf").isEmpty()) << Files().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Moves, LookLatency,
                         ::testing::Values(MoveCase{"Esc", Move::Esc}, MoveCase{"Click", Move::Click},
                                           MoveCase{"Quit", Move::Quit}),
                         [](const auto& info) { return std::string(info.param.name); });

// Closing the preview while it prints some pages is refused: the refusal
// comes as quickly, and the print goes on.
TEST_F(JobTest, ACloseOfThePreviewWhilePrintingIsSeenWithin20Ms) {
  peldo_test::RealLookClock realClock;
  ASSERT_EQ(_PRNCOM("begin"), 0);
  for (int i = 0; i < 25000; ++i)
    ArticleLine(i);
  ASSERT_EQ(_PRNCOM("end"), 0);
  TPrn* w = Window();
  ASSERT_TRUE(w && w->Job.Previewing());
  const int16_t pages = w->Job.PageCount();
  // The moves come while the print runs, as long as it takes on this build.
  const Clock::time_point before = Clock::now();
  ASSERT_TRUE(w->PrintPages(1, pages));
  const auto printUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - before);
  ASSERT_GT(printUs, 2 * kMostLatency) << "the print is too short to make a move in";
  std::mt19937 random(1225);
  // A print may run faster than the first one did (a warm cache, a quieter
  // machine): a move that came only after the print had ended shows nothing,
  // so that round is made again with moves kept within the shortest print yet.
  auto shortestUs = printUs;
  int prints = 1;
  for (int round = 0, tries = 0; round < 5; ++tries) {
    SCOPED_TRACE("round " + std::to_string(round) + ", try " + std::to_string(tries));
    ASSERT_LT(tries, 50) << "no print lasted long enough to make a move in";
    std::uniform_int_distribution<long> delayUs(1000, std::max<long>(1000, shortestUs.count() / 3));
    auto* close = new QCloseEvent;
    DeliveryStamp stamp(close);
    Injector injector({{w, close}}, std::chrono::microseconds(delayUs(random)));
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(w->PrintPages(1, pages));
    const Clock::time_point end = Clock::now();
    ++prints;
    shortestUs = std::min(shortestUs, std::chrono::duration_cast<std::chrono::microseconds>(end - start));
    while (!injector.Done())
      std::this_thread::yield();
    peldo::ProcessPendingEvents();
    ASSERT_TRUE(stamp.Seen());
    EXPECT_TRUE(w->isVisible());
    // Only a move made while the print ran counts.
    if (!(injector.Posted() + kMostLatency < end))
      continue;
    EXPECT_LE(stamp.Latency(injector), kMostLatency) << stamp.Latency(injector).count() << " us";
    ++round;
  }
  // Each print published its file.
  EXPECT_EQ(Files("*.pdf").size(), static_cast<qsizetype>(prints)) << Files().join(' ').toStdString();
}

}  // namespace
}  // namespace lifecycle_test
