// Letting events through while a long job runs inside one call of the host.
#pragma once

namespace peldo {

// Delivers what is waiting for the application: posted events, timers that
// are due, and the window system's input that the platform has already read
// (a click, a key). Called very often during a job, so the file descriptors
// of the event loop (sockets, pipes) are asked only every
// kDescriptorIntervalMs; asking them costs a system call each time, more than
// the rest of the delivery, and nothing a cancel needs arrives that way.
void ProcessWaitingEvents();

constexpr int kDescriptorIntervalMs = 2;

}  // namespace peldo
