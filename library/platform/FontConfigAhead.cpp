#include "platform/FontConfigAhead.h"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace peldo {
namespace {

struct Reading {
  std::mutex lock;
  std::condition_variable done;
  bool running = false;
};

// Never freed: the thread is detached, and a process may end while it
// reads.
Reading& TheReading() {
  static Reading* reading = new Reading;
  return *reading;
}

std::atomic<bool> started{false};
// Whether a started reading may still run: read without the lock by
// AwaitFontConfig, which every window open calls.
std::atomic<bool> pending{false};

}  // namespace

void ReadFontConfigAhead() {
  if (started.exchange(true))
    return;
  Reading& r = TheReading();
  {
    std::lock_guard<std::mutex> hold(r.lock);
    r.running = true;
  }
  pending.store(true);
  // The host's signals are the host's threads': a handler of its own must
  // never run on ours.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    std::thread([&r] {
      // FcInit reads the configuration and the font caches once per process;
      // a later caller on another thread finds them read.
      FcInit();
      std::lock_guard<std::mutex> hold(r.lock);
      r.running = false;
      r.done.notify_all();
    }).detach();
  } catch (...) {
    // No thread to be had: the configuration is read where it is first
    // needed, as before.
    std::lock_guard<std::mutex> hold(r.lock);
    r.running = false;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void AwaitFontConfig() {
  if (!pending.load(std::memory_order_acquire))
    return;
  Reading& r = TheReading();
  std::unique_lock<std::mutex> hold(r.lock);
  r.done.wait(hold, [&r] { return !r.running; });
  pending.store(false, std::memory_order_release);
}

}  // namespace peldo
