// The lock every export holds for its call. Taken and given back some six
// times for each line a host prints, almost always by the same thread and
// with nobody waiting: taking it is one atomic exchange, giving it back a
// plain store, and only a thread that had to wait costs a system call.
#pragma once

#include <atomic>

namespace peldo {

class CallLock {
 public:
  void lock() {
    int free = 0;
    if (!held_.compare_exchange_strong(free, 1, std::memory_order_acquire))
      WaitAndLock();
  }

  // No atomic exchange here: a call's own writes of the page just made would
  // all have to reach the cache before the next line could start. The price
  // is that this look at the waiters may come before another thread has
  // counted itself in, so a waiter does not rely on being woken alone.
  void unlock() {
    held_.store(0, std::memory_order_release);
    if (waiters_.load(std::memory_order_relaxed) != 0)
      WakeOne();
  }

  constexpr CallLock() = default;
  CallLock(const CallLock&) = delete;
  CallLock& operator=(const CallLock&) = delete;

 private:
  void WaitAndLock();
  void WakeOne();

  std::atomic<int> held_{0};
  std::atomic<int> waiters_{0};
};

}  // namespace peldo
