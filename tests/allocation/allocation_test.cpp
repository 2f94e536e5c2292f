// A command line allocates nothing, whatever the path it takes: printed
// directly, recorded, or replayed from the transcript for a print from the
// preview. The allocations of the whole test program (its own program, so
// that no other test counts them) are counted while a stretch of an article
// list runs; its pages may allocate, its lines not. The job's looks never
// come due during the stretch, so how often the event loop is entered (and
// what it allocates then) does not depend on the machine's speed; what the
// lines left waiting for the event loop is delivered once at the end of the
// stretch and counted with it.
#include "../lifecycle/job_fixture.h"
#include "look_clock.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace lifecycle_test {
namespace {

constexpr int kLines = 10000;

// The article list's lines from 'first' on, a new page when one is full.
void SendLines(int first, int count) {
  char number[16], article[32];
  for (int i = first; i < first + count; ++i) {
    if (_GETPRN("zre") < 4)
      _PRNCOM("ff");
    std::snprintf(number, sizeof number, "%d", 1000 + i % 9000);
    std::snprintf(article, sizeof article, "Artikel %d", 1000 + i % 9000);
    _PRNTEXT(20, 30, number);
    _PRNTEXT(40, 50, article);
    _PRNTEXT(180, -50, "1,234.50");
    _PRNCOM("lf;1");
    if (_GETPRN("abbruch") != 0)
      break;
  }
}

// The allocations of 'run' and of delivering what it left waiting, per line
// of it.
template <typename Run>
double AllocationsPerLine(Run run) {
  const long before = allocations.load();
  run();
  QCoreApplication::processEvents();
  return static_cast<double>(allocations.load() - before) / kLines;
}

TEST_F(JobTest, ACommandLineAllocatesNothingOnAnyPath) {
  peldo_test::StillLookClock stillClock;
  // Direct: the first pages make what every page reuses.
  ASSERT_EQ(_PRNCOM("begin;1"), 0);
  SendLines(0, 500);
  const double direct = AllocationsPerLine([] { SendLines(500, kLines); });
  ASSERT_EQ(_PRNCOM("end"), 0);

  ASSERT_EQ(_PRNCOM("begin"), 0);
  SendLines(0, 500);
  const double recording = AllocationsPerLine([] { SendLines(500, kLines); });
  ASSERT_EQ(_PRNCOM("end"), 0);
  TPrn* w = Window();
  ASSERT_TRUE(w && w->Job.Previewing());
  const double replay = AllocationsPerLine([w] { ASSERT_TRUE(w->PrintPages(1, w->Job.PageCount())); });

  // A line sends six calls: one that allocated would count six or more. A
  // page (49 lines) may allocate some dozens of times (its dictionary, its
  // hand-over to the writer's worker, the progress window's page text).
  EXPECT_LT(direct, 1.0);
  EXPECT_LT(recording, 1.0);
  EXPECT_LT(replay, 1.0);
}

}  // namespace
}  // namespace lifecycle_test
