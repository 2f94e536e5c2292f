// The clock that decides when a job lets the waiting events through. Tests
// that step a job command by command and expect a click or a quit at the
// very next look run with a clock on which every look is due (the test main
// sets it); a test of the time between looks takes the real one for its
// duration.
#pragma once

#include "platform/Events.h"

#include <cstdint>

namespace peldo_test {

// Advances by one interval at every read.
inline int64_t EveryLookDue() {
  static int64_t ms = 0;
  return ms += peldo::kLookIntervalMs;
}

class RealLookClock {
 public:
  RealLookClock() { peldo::SetLookClock(nullptr); }
  ~RealLookClock() { peldo::SetLookClock(EveryLookDue); }
  RealLookClock(const RealLookClock&) = delete;
  RealLookClock& operator=(const RealLookClock&) = delete;
};

// A clock that stands still: after the first look, none is due, so a job
// never enters the event loop by itself. For a test that counts what the
// job's own work costs, which must not depend on how fast the machine runs
// (on the real clock a slower machine lets events through more often).
class StillLookClock {
 public:
  StillLookClock() { peldo::SetLookClock([]() -> int64_t { return 0; }); }
  ~StillLookClock() { peldo::SetLookClock(EveryLookDue); }
  StillLookClock(const StillLookClock&) = delete;
  StillLookClock& operator=(const StillLookClock&) = delete;
};

}  // namespace peldo_test
