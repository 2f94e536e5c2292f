// A host that calls from two threads: the exports are serialised, a thread
// that does not own the windows is turned away with the reason, and the
// data utilities work from any thread.
#include "job_fixture.h"

#include <QElapsedTimer>

#include <atomic>
#include <thread>

namespace lifecycle_test {
namespace {

class ThreadTest : public JobTest {};

// What the second thread saw.
struct Seen {
  std::atomic<int> calls{0};
  std::atomic<int> refused{0};
  std::atomic<int> wrongReason{0};
  std::atomic<int> utilityFaults{0};
};

void SecondThread(Seen& seen, const std::atomic<bool>& stop) {
  char buffer[256];
  while (!stop.load()) {
    const int32_t results[] = {
        _PRNCOM("T;10;20;aus dem zweiten Faden"), _PRNCOM("ff"), _GETPRN("zre"),
        _GETPRNS("textls;Breite", buffer), _PRNTEXT(10, 50, "zweiter"), _PRNDRAW("box", 1, 1, 5, 5)};
    _PRNGOXY(5, 5);
    for (int32_t r : results) {
      ++seen.calls;
      if (r == -1)
        ++seen.refused;
    }
    // The reason may be asked from here, and names the thread rule.
    if (_GETPRNS("fehler", buffer) != 7 ||
        std::string(buffer).find("_") != 0 ||
        std::string(buffer).find("from a thread that does not own") == std::string::npos)
      ++seen.wrongReason;
    // The data utilities answer as on any thread.
    char field[16] = "151297";
    if (_PLAUSI(field, 5) != 0 || std::string(field) != "15.12.97")
      ++seen.utilityFaults;
    char text[] = "a;b;c";
    _CHARCHG(text, ";", ",");
    if (std::string(text) != "a,b,c")
      ++seen.utilityFaults;
  }
}

TEST_F(ThreadTest, ASecondThreadIsTurnedAwayWhileTheFirstPrints) {
  Seen seen;
  std::atomic<bool> stop{false};
  std::thread second;
  // Started by a timer from inside the job, while the library handles events
  // (the progress window's), so the two really overlap.
  QTimer::singleShot(0, [&] { second = std::thread(SecondThread, std::ref(seen), std::cref(stop)); });
  ASSERT_EQ(_PRNCOM("begin"), 0);
  for (int i = 0; i < 400; ++i) {
    ASSERT_EQ(_PRNCOM(("T;10;" + std::to_string(10 + i % 250) + ";Zeile " + std::to_string(i)).c_str()), 0);
    if (i % 50 == 49)
      ASSERT_EQ(_PRNCOM("ff"), 0);
    if (i % 20 == 0)
      ASSERT_GT(_GETPRN("zre"), -1);
  }
  // Let the second thread run a while longer against the open job: ten
  // rounds of its calls, however long a loaded machine keeps it waiting.
  QElapsedTimer waited;
  waited.start();
  while (seen.calls.load() < 60 && waited.elapsed() < 30000)
    QThread::msleep(10);
  stop = true;
  ASSERT_TRUE(second.joinable());
  second.join();
  ASSERT_EQ(_PRNCOM("end"), 0);

  EXPECT_GT(seen.calls.load(), 0);
  EXPECT_EQ(seen.refused.load(), seen.calls.load());
  EXPECT_EQ(seen.wrongReason.load(), 0);
  EXPECT_EQ(seen.utilityFaults.load(), 0);
  // The job itself is whole: 400 lines and 8 page feeds, none from the other thread.
  EXPECT_EQ(PanelText(), "Seite: 1 von 9");
  for (const std::string& line : Transcript())
    EXPECT_EQ(line.find("zweiten"), std::string::npos) << line;
}

// Each thread is told its own refusal: a call refused on one thread (here
// one made from inside a call, by the host's callback) is neither cleared by
// another thread's call nor given to that thread as its answer.
TEST_F(ThreadTest, EachThreadIsToldItsOwnRefusal) {
  ASSERT_EQ(_PRNCOM("begin;1"), 0);
  int32_t fromCallback = 0, ownAnswer = -1;
  int32_t secondBefore = -1, secondCall = 0, secondAnswer = -1;
  bool ran = false;
  QTimer::singleShot(0, [&] {
    ran = true;
    fromCallback = _PRNCOM("T;10;150;aus dem Rückruf");
    std::thread second([&] {
      secondBefore = _GETPRN("fehler");
      secondCall = _PRNCOM("ff");
      secondAnswer = _GETPRN("fehler");
    });
    second.join();
    ownAnswer = _GETPRN("fehler");
  });
  for (int y = 0; y < 280 && !ran; y += 10)
    ASSERT_EQ(_PRNCOM(("go;0;" + std::to_string(y)).c_str()), 0);
  ASSERT_TRUE(ran) << "the job let no event through";
  EXPECT_EQ(fromCallback, -1);
  EXPECT_EQ(ownAnswer, 10) << "the callback's refusal was lost to the other thread's call";
  EXPECT_NE(secondBefore, 10) << "a thread that made no call was told another's refusal";
  EXPECT_EQ(secondCall, -1);
  EXPECT_EQ(secondAnswer, 7);
  ASSERT_EQ(_PRNCOM("end"), 0);
}

}  // namespace
}  // namespace lifecycle_test
