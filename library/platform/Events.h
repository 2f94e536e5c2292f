// Letting events through while a long job runs inside one call of the host.
#pragma once

#include <cstdint>

namespace peldo {

// Delivers what is waiting for the application: posted events, timers that
// are due, and the window system's input that the platform has already read
// (a click, a key). Called very often during a job, so the file descriptors
// of the event loop (sockets, pipes) are asked only every
// kDescriptorIntervalMs; asking them costs a system call each time, more than
// the rest of the delivery, and nothing a cancel needs arrives that way.
void ProcessWaitingEvents();

constexpr int kDescriptorIntervalMs = 2;

// What a job calls wherever the user may act (a bar step, a new page, every
// output's look at the cancel): the waiting events are delivered when the
// last delivery through here is at least kLookIntervalMs ago, and otherwise
// nothing is done but reading a clock of a few nanoseconds. So a click, a
// key, a host's quit or a close is seen within a few milliseconds whatever
// the job does, and a job of a million lines does not enter the event loop
// at every line. True when it delivered.
bool LetEventsThroughWhenDue();

constexpr int kLookIntervalMs = 4;

// The clock of LetEventsThroughWhenDue, in milliseconds (null: the real
// one), for tests that decide when a look is due.
void SetLookClock(int64_t (*nowMs)());

}  // namespace peldo
