// Memory per job: a host that records and previews job after job keeps
// what one job costs, not what all of them cost.
#include "job_fixture.h"

#include <malloc.h>

// Under the address sanitizer, its own count of the bytes in use (freed
// memory waits in its quarantine and would look like growth).
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace lifecycle_test {
namespace {

size_t HeapInUse() {
  if (__sanitizer_get_current_allocated_bytes)
    return __sanitizer_get_current_allocated_bytes();
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

class MemoryTest : public JobTest {
 protected:
  static void RecordAndPreview(int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(_PRNCOM("begin"), 0);
      Send({"font;arial;f;12", "T;20;20;Auftrag " + std::to_string(i), "lf;2", "T;20;0;zweite Zeile",
            "ff", "draw;box;10;10;50;50", "end"});
      peldo::ProcessPendingEvents();
    }
  }
};

// Each job's preview window used to draw its icons anew, and its palettes
// made the style cache every button and bar again: about 7 KB a job, 13 MB
// over 2,000 jobs. 200 jobs after the first 50 show that as 1.4 MB.
TEST_F(MemoryTest, TwoHundredMoreRecordedJobsCostNothingMore) {
  RecordAndPreview(50);
  WEP(0);
  peldo::ProcessPendingEvents();
  const size_t afterFirst = HeapInUse();
  RecordAndPreview(200);
  WEP(0);
  peldo::ProcessPendingEvents();
  const size_t afterMore = HeapInUse();
  const long long growth = static_cast<long long>(afterMore) - static_cast<long long>(afterFirst);
  EXPECT_LT(growth, 300 * 1024) << "in use after 50 jobs " << afterFirst << ", after 250 "
                                << afterMore;
}

}  // namespace
}  // namespace lifecycle_test
