/*
 * Reads a file name pattern from left to right, expands its codes, and finds a number whose name
 * is still free on disk.
 */
#include "platform/OutputFileName.h"

#include <sys/stat.h>

namespace peldo {

bool OutputFileName::HasCode(char code) const {
  for (size_t i = 0; i + 1 < pattern_.size(); ++i) {
    if (pattern_[i] == '%') {
      if (pattern_[i + 1] == code)
        return true;
      ++i;  // "%%" hides what follows
    }
  }
  return false;
}

std::string OutputFileName::Expand(int number, int page) const {
  std::string out;
  for (size_t i = 0; i < pattern_.size(); ++i) {
    if (pattern_[i] == '%' && i + 1 < pattern_.size()) {
      const char c = pattern_[i + 1];
      if (c == 'n' || c == 'p' || c == '%') {
        out += c == 'n' ? std::to_string(number) : c == 'p' ? std::to_string(page) : "%";
        ++i;
        continue;
      }
    }
    // A lone "%" at the very end lands here too, as no code follows it.
    out += pattern_[i];
  }
  return out;
}

OutputFileName OutputFileName::WithPageNumber() const {
  if (HasPage())
    return *this;
  std::string p = pattern_;
  const size_t slash = p.rfind('/');
  const size_t dot = p.rfind('.');
  // A leading dot names a hidden file, not an extension.
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // In "a.b/out" the dot is at 1 but the name starts at 4, so the code goes to the end:
  // "a.b/out-%p".
  if (dot != std::string::npos && dot > nameStart)
    p.insert(dot, "-%p");
  else
    p += "-%p";
  return OutputFileName(p);
}

int OutputFileName::FirstFreeNumber(int from) const {
  if (!HasNumber())
    return 1;
  struct stat st;
  // Any lstat failure counts as free, so a missing folder yields the first number tried.
  for (int n = from < 1 ? 1 : from; n <= MaxNumber; ++n)
    if (::lstat(Expand(n, 1).c_str(), &st) != 0)
      return n;
  return 0;
}

}  // namespace peldo
