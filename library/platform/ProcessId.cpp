/*
 * Keeps the process id in one atomic, stored at load time and stored again in a forked child.
 */
#include "platform/ProcessId.h"

#include <atomic>
#include <pthread.h>
#include <unistd.h>

namespace peldo {

namespace {

std::atomic<pid_t> processId{0};

void LearnProcessId() { processId.store(::getpid(), std::memory_order_relaxed); }

__attribute__((constructor)) void WatchProcessId() {
  LearnProcessId();
  ::pthread_atfork(nullptr, nullptr, LearnProcessId);
}

}  // namespace

pid_t ThisProcess() {
  const pid_t id = processId.load(std::memory_order_relaxed);
  // The value is still 0 if another static initializer asks before the constructor has run.
  return id != 0 ? id : ::getpid();
}

}  // namespace peldo
