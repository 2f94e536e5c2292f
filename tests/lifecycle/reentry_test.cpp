// Calls that come from where no call may come: a signal handler that
// interrupts a call of the library, and a process forked from one with a job
// open. Both are refused with their reason; the job of the one process that
// owns it prints whole, once.
#include "job_fixture.h"

#include <csignal>
#include <cstdlib>

#include <sched.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

// A forked child's heap is a copy of its parent's, which the parent's own
// exit checks for leaks; the child's check would only take its parent's
// other threads' memory and the caches its parent has not freed yet for
// lost. The child below turns its check off.
namespace {
volatile sig_atomic_t forkedChild = 0;
}
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __lsan_is_turned_off() { return forkedChild; }
#endif

namespace lifecycle_test {
namespace {

// What the signal handler saw; only it and the test's loop touch these.
volatile sig_atomic_t insideCall = 0;
volatile sig_atomic_t handlerCalls = 0;
volatile sig_atomic_t handlerAccepted = 0;
volatile sig_atomic_t refusedSinceAsked = 0;

class ReentryTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    insideCall = 0;
    handlerCalls = 0;
    handlerAccepted = 0;
    refusedSinceAsked = 0;
  }
};

std::vector<std::string> Output() { return peldo::Printer::Global().LastOutputFiles(); }

// 'insideCall' is the test's own mark around a call: a signal that comes
// just before the library has entered the call or just after it has left is
// one between two calls, whose call is taken and answers "fehler" for itself
// from then on, so a refusal before it is no longer the last call's failure.
void CallFromHandler(int) {
  if (!insideCall)
    return;  // between two calls a handler may call like anyone
  handlerCalls = handlerCalls + 1;
  if (_PRNCOM("T;10;10;aus dem Signal") != -1 || _PRNTEXT(10, 10, "aus dem Signal") != -1) {
    handlerAccepted = handlerAccepted + 1;
    refusedSinceAsked = 0;
  } else {
    refusedSinceAsked = 1;
  }
}

// A signal handler and a host's callback that call while a call runs on the
// same thread: refused, and "fehler" says why. The callback comes from inside
// "go" of a direct job, whose progress bar lets events through.
TEST_F(ReentryTest, ACallFromInsideACallIsRefused) {
  struct sigaction action {};
  action.sa_handler = CallFromHandler;
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
  ASSERT_EQ(_PRNCOM("begin;1"), 0);
  int32_t fromCallback = 0;
  std::string reason;
  bool ran = false;
  QTimer::singleShot(0, [&] {
    ran = true;
    insideCall = 1;
    ::raise(SIGUSR1);
    insideCall = 0;
    fromCallback = _PRNCOM("T;10;150;aus dem Rückruf");
    reason = Answer("fehler");
  });
  for (int y = 0; y < 280 && !ran; y += 10)
    ASSERT_EQ(_PRNCOM(("go;0;" + std::to_string(y)).c_str()), 0);
  ::sigaction(SIGUSR1, &previous, nullptr);
  ASSERT_TRUE(ran) << "the job let no event through";
  EXPECT_EQ(handlerCalls, 1);
  EXPECT_EQ(handlerAccepted, 0);
  EXPECT_EQ(fromCallback, -1);
  EXPECT_EQ(reason,
            "_PRNCOM was called while another call of the library was running on the same thread "
            "(from a signal handler or a callback); call it after that call has returned");
  // The call it came from went on; the next one starts clean.
  EXPECT_EQ(_PRNCOM("T;10;150;danach"), 0);
  EXPECT_EQ(_GETPRN("fehler"), 0);
  ASSERT_EQ(_PRNCOM("end"), 0);
  const std::string text = RunTool("pdftotext", {QString::fromStdString(Output()[0]), "-"});
  EXPECT_EQ(text.find("aus dem"), std::string::npos) << text;
  EXPECT_NE(text.find("danach"), std::string::npos) << text;
}

// Signals that come thick and fast while a job prints: whatever they call
// runs between the job's calls or not at all, so the document stays whole.
TEST_F(ReentryTest, ManySignalsLeaveTheDocumentWhole) {
  struct sigaction action {};
  action.sa_handler = CallFromHandler;
  action.sa_flags = SA_RESTART;
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
  const itimerval every{{0, 200}, {0, 200}};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);
  ASSERT_EQ(_PRNCOM("begin;1"), 0);
  int refusedWithoutReason = 0;
  for (int i = 0; i < 3000 && handlerCalls < 50; ++i) {
    const std::string line = "T;10;150;Zeile " + std::to_string(i);
    insideCall = 1;
    const int32_t result = _PRNCOM(i % 50 == 49 ? "ff" : line.c_str());
    insideCall = 0;
    ASSERT_EQ(result, 0) << line;
    if (refusedSinceAsked) {
      refusedSinceAsked = 0;
      if (_GETPRN("fehler") != 10)
        ++refusedWithoutReason;
    }
  }
  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &previous, nullptr);
  insideCall = 0;
  ASSERT_EQ(_PRNCOM("end"), 0);
  ASSERT_GT(handlerCalls, 0) << "no signal came inside a call";
  EXPECT_EQ(refusedWithoutReason, 0);
  ASSERT_EQ(Output().size(), 1u);
  int exitCode = -1;
  const std::string check =
      RunTool("qpdf", {"--check", QString::fromStdString(Output()[0])}, &exitCode);
  EXPECT_EQ(exitCode, 0) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
}

// A process forked while a job is open: the job is the parent's alone. The
// child's calls are refused with the reason and it ends normally (its exit
// flushes what stdio holds); the parent's job prints whole, once, and a
// recorded job's transcript holds each line once.
struct ForkCase {
  const char* begin;
};

class ForkTest : public JobTest, public ::testing::WithParamInterface<ForkCase> {};

TEST_P(ForkTest, TheJobStaysWithTheParent) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator does not hold its locks across a fork as the C
  // library's does: a child forked while the PDF worker allocates waits
  // forever for a lock no thread of its own holds, in its calls or in its
  // exit handlers. A job started on one CPU has no worker, so the fork finds
  // no other thread of ours inside it, and the child ends through its exit
  // handlers as in the plain build.
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  struct RestoreCpus {
    cpu_set_t set;
    ~RestoreCpus() { sched_setaffinity(0, sizeof set, &set); }
  } restore{all};
#endif
  ASSERT_EQ(_PRNCOM(GetParam().begin), 0);
  Send({"T;10;150;vor dem fork", "ff", "T;10;150;zweite Seite", "lf;2"});
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    forkedChild = 1;
    int faults = 0;
    if (_PRNCOM("T;10;150;vom Kind") != -1)
      faults |= 1;
    char reason[256];
    if (_GETPRNS("fehler", reason) != 11 ||
        std::string(reason).find("a process forked from it cannot go on with it") ==
            std::string::npos)
      faults |= 2;
    if (_PRNCOM("end") != -1)
      faults |= 4;
    if (_PRNTEXT(10, 10, "vom Kind") != -1 || _GETPRN("seite") != -1)
      faults |= 8;
    WEP(0);
    std::exit(faults);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "what the child saw wrong (bits)";

  Send({"T;10;150;nach dem fork"});
  const std::vector<std::string> transcript = Transcript();
  ASSERT_EQ(_PRNCOM("end"), 0);
  if (std::string(GetParam().begin) == "begin") {
    int afterFork = 0, beforeFork = 0;
    for (const std::string& line : transcript) {
      afterFork += line.find("nach dem fork") != std::string::npos;
      beforeFork += line.find("vor dem fork") != std::string::npos;
    }
    EXPECT_EQ(beforeFork, 1);
    EXPECT_EQ(afterFork, 1);
    PrintFromPreview();
  }
  ASSERT_EQ(Output().size(), 1u);
  EXPECT_EQ(Files("*.pdf").size(), 1);
  EXPECT_EQ(PdfInfo(Output()[0], "Pages"), "2");
  const std::string text = RunTool("pdftotext", {QString::fromStdString(Output()[0]), "-"});
  EXPECT_NE(text.find("nach dem fork"), std::string::npos) << text;
  EXPECT_EQ(text.find("vom Kind"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Jobs, ForkTest,
                         ::testing::Values(ForkCase{"begin;1"}, ForkCase{"begin"}),
                         [](const auto& info) {
                           return std::string(info.param.begin) == "begin" ? "Recorded" : "Direct";
                         });

}  // namespace
}  // namespace lifecycle_test
