// Command-line words: cut at the separator, the rest kept whole for text
// commands, the command word matched without regard to A..Z case.
#include "engine/CommandWords.h"
#include "case_name.h"

#include "../util/printable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace peldo;

namespace {

std::vector<std::string> splitAll(const std::string& line, char sep, int words) {
  CommandWords w(line, sep);
  std::vector<std::string> out;
  for (int i = 0; i < words; ++i)
    out.push_back(std::string(w.Next()));
  return out;
}

}  // namespace

// ---- Words -------------------------------------------------------------------

struct WordCase {
  std::string line;
  char sep;
  std::vector<std::string> words;  // taken in order; further words are empty
};

void PrintTo(const WordCase& c, std::ostream* os) { *os << Printable(c.line) << " at " << Printable(c.sep); }

class CommandWordsTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(CommandWordsTest, SplitsAtTheSeparator) {
  const WordCase& c = GetParam();
  const int n = static_cast<int>(c.words.size()) + 2;
  std::vector<std::string> expected = c.words;
  expected.resize(n);
  EXPECT_EQ(splitAll(c.line, c.sep, n), expected) << "line '" << c.line << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandWordsTest,
    ::testing::Values(
        WordCase{"font;arial;k;10", ';', {"font", "arial", "k", "10"}},
        WordCase{"ff", ';', {"ff"}},
        WordCase{"", ';', {}},
        WordCase{";ff", ';', {"", "ff"}},               // empty command word
        WordCase{"t;;;x", ';', {"t", "", "", "x"}},     // two separators in a row
        WordCase{"t;30;", ';', {"t", "30", ""}},       // ends right after a separator
        WordCase{" lf ; 2 ", ';', {" lf ", " 2 "}},    // words are not trimmed
        WordCase{"lf;2", ',', {"lf;2"}},               // another separator
        WordCase{"font;arial;k;10", '\0', {"font;arial;k;10"}}), peldo_test::PrintedName());  // NUL splits nothing

TEST(CommandWords, RestKeepsItsSeparatorsForTextCommands) {
  const std::string line = "T;30;30;a;b;;c";
  CommandWords w(line, ';');
  EXPECT_EQ(w.Next(), "T");
  EXPECT_EQ(w.Next(), "30");
  EXPECT_EQ(w.Next(), "30");
  EXPECT_EQ(w.Rest(), "a;b;;c");
}

TEST(CommandWords, TakesNumbersAndMatchesCommandWords) {
  const std::string line = "LineTo;70000;-3;x";
  CommandWords w(line, ';');
  const std::string_view word = w.Next();
  EXPECT_TRUE(WordIs(word, "lineto"));
  EXPECT_FALSE(WordIs(word, "line"));
  EXPECT_FALSE(WordIs("lineto ", "lineto"));
  EXPECT_EQ(w.Int(), 4464);  // wrapped into 16 bits, as every engine argument is
  EXPECT_EQ(w.Int32(), -3);
  EXPECT_EQ(w.Int(), 0);     // no number
  EXPECT_EQ(w.Int(), 0);     // past the end of the line
}
