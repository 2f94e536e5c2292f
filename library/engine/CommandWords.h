// The words of one command line, taken off its front at the separator, and
// the matching of a command word. The interpreter, the job-control words and
// the queries all cut their lines here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace peldo {

// Views into the line: nothing is allocated for a word. The line must
// outlive the splitter.
class CommandWords {
 public:
  CommandWords(std::string_view line, char sep) : rest_(line), sep_(sep) {}

  // The next word; empty once the line is used up. Words are not trimmed,
  // and two separators in a row give an empty word.
  std::string_view Next();
  int16_t Int();
  int32_t Int32();
  double Real();
  // Everything left, separators included (the text of "T" and "TO").
  std::string_view Rest() const { return rest_; }
  // The word Next would take, without taking it.
  std::string_view Peek() const { return rest_.substr(0, rest_.find(sep_)); }
  // True once the last word was taken: "a" has one word, "a;" two (the
  // second empty).
  bool AtEnd() const { return done_; }
  // Takes everything left, as a text argument does.
  void SkipRest() {
    rest_ = {};
    done_ = true;
  }

 private:
  std::string_view rest_;
  char sep_;
  bool done_ = false;
};

// True when the word is the (lower-case) command, A..Z matched as a..z.
bool WordIs(std::string_view word, std::string_view lowerCommand);

}  // namespace peldo
