#include "platform/Failure.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace peldo {

namespace {

struct Store {
  std::mutex mutex;
  Failure last;
  bool jobFailed = false;
  uint32_t kinds = 0;  // a bit for each code reported
};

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
  Store& s = TheStore();
  const std::string line = OneLine(reason);
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.last = {code, line};
    s.kinds |= 1u << (static_cast<uint32_t>(code) & 31);
    if (IsOutputFailure(code))
      s.jobFailed = true;
  }
  if (DebugEnabled())
    std::fprintf(stderr, "peldo16: failure %d: %s\n", static_cast<int>(code), line.c_str());
}

Failure LastFailure() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.last;
}

bool JobOutputFailed() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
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
  s.kinds = 0;
}

void DebugLine(const std::string& line, const std::string& why) {
  if (DebugEnabled())
    std::fprintf(stderr, "peldo16: '%s': %s\n", OneLine(line).c_str(), why.c_str());
}

}  // namespace peldo
