// Cutting command lines into words.
#include "engine/CommandWords.h"

#include "util/util.h"

namespace peldo {

std::string_view CommandWords::Next() {
  const size_t pos = rest_.find(sep_);
  std::string_view word = rest_.substr(0, pos);
  if (pos == std::string_view::npos) {
    rest_ = {};
    done_ = true;
  } else {
    rest_ = rest_.substr(pos + 1);
  }
  return word;
}

int16_t CommandWords::Int() { return Narrow16(ParseInt(Next())); }

int32_t CommandWords::Int32() { return ParseInt(Next()); }

double CommandWords::Real() { return ParseReal(Next()); }

// Lower-cases A..Z of a short command word in place of a copy.
bool WordIs(std::string_view word, std::string_view lowerCommand) {
  if (word.size() != lowerCommand.size())
    return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerCommand[i])
      return false;
  }
  return true;
}

}  // namespace peldo
