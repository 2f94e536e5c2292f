#include "platform/Failure.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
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
};

// The refusal of a call made on a thread that does not own the library.
thread_local Failure threadRefusal;

// The export a re-entered call was refused for, until the next call on the
// same thread starts. Kept per thread like the refusal above: a call on
// another thread neither clears it nor is answered with it. Only the thread's
// own calls and its signal handlers touch it, and the handler's call has
// found this thread's block in use already (it is inside a call).
thread_local std::atomic<const char*> reentered{nullptr};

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

bool DebugEnabled() {
  const char* v = std::getenv("PELDO16_DEBUG");
  return v && *v && !(v[0] == '0' && v[1] == '\0');
}

void ReportFailure(FailureCode code, const std::string& reason) {
  ReportFailure(code, reason, IsOutputFailure(code));
}

void ReportFailure(FailureCode code, const std::string& reason, bool failsJob) {
  Store& s = TheStore();
  const std::string line = OneLine(reason);
  if (code == FailureCode::WrongThread)
    threadRefusal = {code, line};
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.last = {code, line};
    s.kinds |= 1u << (static_cast<uint32_t>(code) & 31);
    if (failsJob) {
      s.jobFailed = true;
      s.jobFailure = s.last;
    }
  }
  if (DebugEnabled())
    std::fprintf(stderr, "peldo16: failure %d: %s\n", static_cast<int>(code), line.c_str());
}

void ReportReentered(const char* what) { reentered.store(what); }

void ForgetReentered() { reentered.store(nullptr); }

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

void StartCall() {
  threadRefusal = {};
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.last = s.jobFailed && !s.jobEnded ? s.jobFailure : Failure{};
}

bool EndOfJob() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.jobEnded = true;
  if (s.jobFailed)
    s.last = s.jobFailure;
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
  s.jobFailed = false;
  s.jobFailure = {};
  s.jobEnded = false;
  s.kinds = 0;
  reentered.store(nullptr);
}

void DebugLine(const std::string& line, const std::string& why) {
  if (DebugEnabled())
    std::fprintf(stderr, "peldo16: '%s': %s\n", OneLine(line).c_str(), why.c_str());
}

}  // namespace peldo
