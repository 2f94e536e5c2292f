#include "platform/Failure.h"

#include "platform/TextDecoding.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <mutex>

namespace peldo {

namespace {

struct Store {
  std::mutex mutex;
  Failure last;
  bool jobFailed = false;
  Failure jobFailure;  // what failed the job's output, while jobFailed
  bool jobEnded = false;  // its "end" has said so
  uint32_t kinds = 0;  // a bit for each code reported
  // Nothing for the start of a call to do: no last failure, and no failed
  // job whose failure every call says again until its "end". Written under
  // the mutex; read without it by the start of every call.
  std::atomic<bool> clear{true};
};

// The refusal of a call made on a thread that does not own the library.
thread_local Failure threadRefusal;

// The export a re-entered call was refused for, until the next call on the
// same thread starts. Kept per thread like the refusal above: a call on
// another thread neither clears it nor is answered with it. Only the thread's
// own calls and its signal handlers touch it, and the handler's call has
// found this thread's block in use already (it is inside a call).
thread_local std::atomic<const char*> reentered{nullptr};

// How many of the two marks above are set, over all threads. Every call
// starts by forgetting its thread's marks; with none set anywhere, it need
// not look at its thread's, which from a shared library is a call of its
// own each. A thread that ends with a mark set only keeps the others
// looking.
std::atomic<int> threadMarks{0};

void ClearReentered() {
  if (reentered.exchange(nullptr))
    threadMarks.fetch_sub(1, std::memory_order_relaxed);
}

Store& TheStore() {
  // Never freed: a failure may still be reported while the process ends.
  static Store* store = new Store;
  return *store;
}

bool IsOutputFailure(FailureCode code) {
  const auto n = static_cast<int32_t>(code);
  return n >= static_cast<int32_t>(FailureCode::OutputFile) &&
         n <= static_cast<int32_t>(FailureCode::Transcript);
}

// Reasons are one line: a line break from a file or queue name would make
// a host read two.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r')
      c = ' ';
  return text;
}

}  // namespace

namespace {

bool DebugValueOn(const char* v) { return v && *v && !(v[0] == '0' && v[1] == '\0'); }

constexpr char kDebugName[] = "PELDO16_DEBUG=";
constexpr size_t kDebugNameBytes = sizeof kDebugName - 1;

// The environment as it was when PELDO16_DEBUG was last looked up: the
// array, how many entries it had and its last one, and the variable's entry
// and value. A change by setenv, unsetenv or putenv changes one of them:
// an entry replaced or added is a new string (and an added one is the last),
// one removed moves the last, a value written into a putenv string in place
// is compared; a new array is another address.
struct DebugLook {
  bool valid = false;
  bool on = false;
  char** env = nullptr;
  size_t count = 0;
  const char* last = nullptr;
  size_t index = 0;
  const char* entry = nullptr;  // null when the variable is not set
  char value[16] = {};
};

DebugLook debugLook;

bool Unchanged(const DebugLook& look, char** env) {
  if (!look.valid || env != look.env || !env)
    return false;
  // The count is checked from its last entry on: past a moved end nothing
  // is read.
  if (look.count == 0 ? env[0] != nullptr : (env[look.count - 1] != look.last || env[look.count]))
    return false;
  return !look.entry ||
         (env[look.index] == look.entry && std::strcmp(look.entry + kDebugNameBytes, look.value) == 0);
}

}  // namespace

bool DebugEnabled() { return DebugValueOn(std::getenv("PELDO16_DEBUG")); }

bool DebugEnabledWatched() {
  char** env = environ;
  DebugLook& look = debugLook;
  if (Unchanged(look, env))
    return look.on;
  look = DebugLook{};
  look.env = env;
  for (size_t i = 0; env && env[i]; ++i) {
    look.count = i + 1;
    look.last = env[i];
    if (!look.entry && std::strncmp(env[i], kDebugName, kDebugNameBytes) == 0) {
      look.entry = env[i];
      look.index = i;
    }
  }
  const char* value = look.entry ? look.entry + kDebugNameBytes : nullptr;
  look.on = DebugValueOn(value);
  // A value too long to keep is looked up again every time.
  look.valid = !value || std::strlen(value) < sizeof look.value;
  if (look.valid && value)
    std::strcpy(look.value, value);
  return look.on;
}

void ReportFailure(FailureCode code, const std::string& reason) {
  ReportFailure(code, reason, IsOutputFailure(code));
}

void ReportFailure(FailureCode code, const std::string& reason, bool failsJob) {
  Store& s = TheStore();
  const std::string line = OneLine(reason);
  if (code == FailureCode::WrongThread) {
    if (threadRefusal.code == FailureCode::None)
      threadMarks.fetch_add(1, std::memory_order_relaxed);
    threadRefusal = {code, line};
  }
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.last = {code, line};
    s.clear.store(false, std::memory_order_relaxed);
    s.kinds |= 1u << (static_cast<uint32_t>(code) & 31);
    if (failsJob) {
      s.jobFailed = true;
      s.jobFailure = s.last;
    }
  }
  if (DebugEnabled())
    std::fprintf(stderr, "peldo16: failure %d: %s\n", static_cast<int>(code), line.c_str());
}

// Also from a signal handler: both are lock-free.
void ReportReentered(const char* what) {
  if (!reentered.exchange(what))
    threadMarks.fetch_add(1, std::memory_order_relaxed);
}

void ForgetReentered() {
  // Read first: the exchange is a locked instruction, and there is mostly
  // nothing to forget. A mark set on this thread (by a signal handler that
  // interrupted it, too) is seen by this thread's own load.
  if (threadMarks.load(std::memory_order_relaxed) != 0 && reentered.load(std::memory_order_relaxed))
    ClearReentered();
}

Failure LastFailure() {
  // Asked first and without the lock: a signal handler whose call was
  // refused may ask why while the thread it interrupted holds the lock.
  if (const char* what = reentered.load())
    return {FailureCode::Reentered,
            std::string(what) +
                " was called while another call of the library was running on the same thread "
                "(from a signal handler or a callback); call it after that call has returned"};
  if (threadRefusal.code != FailureCode::None)
    return threadRefusal;
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.last;
}

std::string FittedReason(std::string reason, size_t most) {
  static constexpr std::string_view kGap = "\u2026";
  auto continuation = [&](size_t i) { return (static_cast<unsigned char>(reason[i]) & 0xC0) == 0x80; };
  while (reason.size() > most) {
    // The longest quoted file name that can still give up some of its middle.
    size_t bestOpen = std::string::npos, bestLength = 0;
    for (size_t open = reason.find('\''); open != std::string::npos;) {
      const size_t close = reason.find('\'', open + 1);
      if (close == std::string::npos)
        break;
      const std::string_view name(reason.data() + open + 1, close - open - 1);
      if (name.find('/') != std::string_view::npos && name.find(kGap) == std::string_view::npos &&
          name.size() > bestLength) {
        bestOpen = open + 1;
        bestLength = name.size();
      }
      open = reason.find('\'', close + 1);
    }
    // Its first folder stays, so that the reader sees where it begins.
    const size_t slash = bestOpen == std::string::npos ? std::string::npos
                                                       : reason.find('/', bestOpen + 1);
    if (slash == std::string::npos || slash + 1 >= bestOpen + bestLength)
      break;
    const size_t headEnd = slash + 1;
    const size_t excess = reason.size() - most;
    size_t tailStart = headEnd + excess + kGap.size();
    if (tailStart >= bestOpen + bestLength)
      tailStart = bestOpen + bestLength - 1;
    while (tailStart < bestOpen + bestLength && continuation(tailStart))
      ++tailStart;
    reason.replace(headEnd, tailStart - headEnd, kGap);
  }
  return CutBytes(reason, most);
}

void StartCall() {
  if (threadMarks.load(std::memory_order_relaxed) != 0 && threadRefusal.code != FailureCode::None) {
    threadRefusal = {};
    threadMarks.fetch_sub(1, std::memory_order_relaxed);
  }
  Store& s = TheStore();
  // Every command line starts a call: without a failure to forget, the
  // lock is not taken. A failure reported on another thread meanwhile is
  // that thread's call's; its own next call forgets it.
  if (s.clear.load(std::memory_order_relaxed))
    return;
  std::lock_guard<std::mutex> lock(s.mutex);
  s.last = s.jobFailed && !s.jobEnded ? s.jobFailure : Failure{};
  s.clear.store(!s.jobFailed || s.jobEnded, std::memory_order_relaxed);
}

bool EndOfJob() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.jobEnded = true;
  if (s.jobFailed) {
    s.last = s.jobFailure;
    s.clear.store(false, std::memory_order_relaxed);
  }
  return s.jobFailed;
}

bool FailedSince(FailureCode code) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  return (s.kinds & (1u << (static_cast<uint32_t>(code) & 31))) != 0;
}

void ClearFailures() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.last = {};
  s.clear.store(true, std::memory_order_relaxed);
  s.jobFailed = false;
  s.jobFailure = {};
  s.jobEnded = false;
  s.kinds = 0;
  ClearReentered();
}

void DebugLine(const std::string& line, const std::string& why) {
  if (DebugEnabled())
    std::fprintf(stderr, "peldo16: '%s': %s\n", OneLine(line).c_str(), why.c_str());
}

}  // namespace peldo
