// The exports' lock under contention: every thread gets in, one at a time,
// and a thread that waits is let in once the lock is given back.
#include "platform/CallLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(CallLock, LetsOneThreadInAtATimeAndEveryWaiterInAtLast) {
  peldo::CallLock lock;
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  long counter = 0;  // not atomic: only the lock keeps the increments whole
  int inside = 0;
  std::atomic<int> overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        lock.lock();
        if (++inside != 1)
          overlaps.fetch_add(1);
        ++counter;
        // Now and then held a while, so that the others go to sleep on it.
        if (i % 5000 == 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --inside;
        lock.unlock();
      }
    });
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(counter, long(kThreads) * kRounds);
}

}  // namespace
