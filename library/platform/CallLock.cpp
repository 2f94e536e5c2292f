#include "platform/CallLock.h"

#include <cerrno>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace peldo {

namespace {

static_assert(sizeof(std::atomic<int>) == sizeof(int), "a futex word is a plain int");

int* Word(std::atomic<int>& a) { return reinterpret_cast<int*>(&a); }

// The holder's look at the waiters is not ordered after its store, so it may
// miss a waiter that counted itself in at that very moment: the first sleep
// ends after this long. A waiter counted in before is always seen, so each
// sleep after it may be twice as long, up to the last, and a thread that
// waits behind a long call (a preview kept open) is not woken for nothing
// hundreds of times a second.
constexpr long kFirstSleepNs = 2'000'000;
constexpr long kLongestSleepNs = 256'000'000;

}  // namespace

void CallLock::WaitAndLock() {
  waiters_.fetch_add(1, std::memory_order_seq_cst);
  long sleepNs = kFirstSleepNs;
  for (;;) {
    int free = 0;
    if (held_.compare_exchange_strong(free, 1, std::memory_order_acquire))
      break;
    const timespec sleep{0, sleepNs};
    // Returns at once when the lock was given back meanwhile.
    syscall(SYS_futex, Word(held_), FUTEX_WAIT_PRIVATE, 1, &sleep, nullptr, 0);
    sleepNs = sleepNs * 2 > kLongestSleepNs ? kLongestSleepNs : sleepNs * 2;
  }
  waiters_.fetch_sub(1, std::memory_order_relaxed);
}

void CallLock::WakeOne() { syscall(SYS_futex, Word(held_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

}  // namespace peldo
