// Names of the built-in printers' output files, made from a pattern: "%n"
// is a number that makes the name new, "%p" the page number, "%%" a
// percent sign; anything else stands as it is.
#pragma once

#include <string>

namespace peldo {

class OutputFileName {
 public:
  explicit OutputFileName(std::string pattern) : pattern_(std::move(pattern)) {}

  // The same pattern with a page code: "-%p" before the extension of the
  // last path part, or at the end when it has none.
  OutputFileName WithPageNumber() const;

  const std::string& Pattern() const { return pattern_; }
  bool HasNumber() const { return HasCode('n'); }
  bool HasPage() const { return HasCode('p'); }

  // The name for document number 'number' and page 'page'.
  std::string Expand(int number, int page = 1) const;

  // The first number from 'from' on whose name (page 1) does not exist yet,
  // not even as a dangling link; 0 when none is free up to MaxNumber. A
  // pattern without "%n" has the one number 1.
  int FirstFreeNumber(int from = 1) const;

  static constexpr int MaxNumber = 1000000;

 private:
  bool HasCode(char code) const;
  std::string pattern_;
};

}  // namespace peldo
