// Character replacement in place: ReplaceChar and _CHARCHG.
#include "peldo16.h"
#include "case_name.h"
#include "util/util.h"

#include "printable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace peldo;

namespace {

// The text in a heap buffer of exactly its size, so a sanitizer build sees
// any write past its end.
std::vector<char> exactBuffer(const std::string& text) {
  return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1);
}

}  // namespace

struct ReplaceCase {
  std::string text;
  char from;
  char to;
  std::string bytesAfter;  // the whole buffer without its final NUL
  int16_t count;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
  *os << Printable(c.text) << " " << Printable(c.from) << " -> " << Printable(c.to);
}

class ReplaceCharTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceCharTest, ReplacesEveryOccurrenceOnce) {
  const ReplaceCase& c = GetParam();
  std::vector<char> buf = exactBuffer(c.text);
  EXPECT_EQ(ReplaceChar(buf.data(), c.from, c.to), c.count);
  EXPECT_EQ(std::string(buf.data(), buf.size() - 1), c.bytesAfter);
  EXPECT_EQ(buf.back(), '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReplaceCharTest,
    ::testing::Values(
        ReplaceCase{"1,2,3", ',', '.', "1.2.3", 2}, ReplaceCase{"", ',', '.', "", 0},
        ReplaceCase{"abc", 'x', 'y', "abc", 0}, ReplaceCase{"aaa", 'a', 'a', "aaa", 3},
        ReplaceCase{"aaa", 'a', 'b', "bbb", 3},
        // A NUL cuts the text; the search still goes on to the old end.
        ReplaceCase{"x;y;z", ';', '\0', std::string("x\0y\0z", 5), 2},
        ReplaceCase{";;", ';', '\0', std::string("\0\0", 2), 2},
        // The NUL that ends the text is no character of it.
        ReplaceCase{"abc", '\0', 'x', "abc", 0},
        // A UTF-8 text keeps its multi-byte characters whole.
        ReplaceCase{"Straße", '\xC3', 's', "Straße", 0},
        ReplaceCase{"a,b", ',', '\xE4', "a,b", 0},
        ReplaceCase{"Grüße, Welt", ',', ';', "Grüße; Welt", 1},
        // A Windows-1252 text has one byte for each character.
        ReplaceCase{"Stra\xDF" "e", '\xDF', 's', "Strase", 1},
        ReplaceCase{"\xE4,\xE4", ',', '\xF6', "\xE4\xF6\xE4", 1}), peldo_test::PrintedName());

TEST(ReplaceChar, NullText) { EXPECT_EQ(ReplaceChar(nullptr, 'a', 'b'), 0); }

TEST(ReplaceChar, CountIsSixteenBits) {
  std::string text(70000, 'a');
  EXPECT_EQ(ReplaceChar(text.data(), 'a', 'b'), Narrow16(70000));
  EXPECT_EQ(text, std::string(70000, 'b'));
}

struct CharChgCase {
  std::string text;
  const char* from;
  const char* to;
  std::string after;  // as the host reads it, up to the first NUL
};

void PrintTo(const CharChgCase& c, std::ostream* os) {
  *os << Printable(c.text.size() > 40 ? c.text.substr(0, 40) + "..." : c.text) << " "
      << Printable(c.from) << " -> " << Printable(c.to);
}

class CharChgTest : public ::testing::TestWithParam<CharChgCase> {};

TEST_P(CharChgTest, UsesTheFirstCharacterOfEachArgument) {
  const CharChgCase& c = GetParam();
  std::vector<char> buf = exactBuffer(c.text);
  _CHARCHG(buf.data(), c.from, c.to);
  EXPECT_EQ(std::string(buf.data()), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CharChgTest,
    ::testing::Values(CharChgCase{"1,2,3", ",", ".", "1.2.3"},
                      CharChgCase{"x;y;z", ";", "", "x"},
                      CharChgCase{"x;y;z", ";", nullptr, "x"},       // NULL reads as ""
                      CharChgCase{"a,b;c", ",;", ".", "a.b;c"},      // only the first counts
                      CharChgCase{"a,b", ",", ".;", "a.b"},
                      CharChgCase{"a,b", ",", ",", "a,b"},
                      CharChgCase{"abc", "", "x", "abc"},             // nothing to replace
                      CharChgCase{"abc", nullptr, "x", "abc"},
                      CharChgCase{std::string(300, ',') + "end", ",", ".",
                                  std::string(300, '.') + "end"}), peldo_test::PrintedName());  // not cut to 255

// Characters, not bytes: a UTF-8 text is changed by characters wherever the
// result fits into the text's own bytes; a Windows-1252 text byte for byte.
struct CharacterCase {
  std::string text;
  const char* from;
  const char* to;
  std::string bytesAfter;  // the whole buffer without its final NUL
};

void PrintTo(const CharacterCase& c, std::ostream* os) {
  *os << Printable(c.text) << " " << Printable(c.from) << " -> " << Printable(c.to);
}

class CharChgCharacterTest : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(CharChgCharacterTest, ReplacesCharactersWithinTheTextsBytes) {
  const CharacterCase& c = GetParam();
  std::vector<char> buf = exactBuffer(c.text);
  _CHARCHG(buf.data(), c.from, c.to);
  EXPECT_EQ(std::string(buf.data(), buf.size() - 1), c.bytesAfter);
  EXPECT_EQ(buf.back(), '\0');
}

const std::string kNul(1, '\0');

INSTANTIATE_TEST_SUITE_P(
    Utf8, CharChgCharacterTest,
    ::testing::Values(
        // Same length: in place.
        CharacterCase{"Mädchen", "ä", "ö", "Mödchen"},
        CharacterCase{"Preis: 5 €, 6 €", "€", "∑", "Preis: 5 ∑, 6 ∑"},
        CharacterCase{"ä,ä", ",", ";", "ä;ä"},
        // Shorter: the rest moves up, the old tail becomes NUL.
        CharacterCase{"Mädchen", "ä", "a", "Madchen" + kNul},
        CharacterCase{"Grüße aus Köln", "ü", "u", "Gruße aus Köln" + kNul},
        CharacterCase{"5 € + 6 €", "€", "E", "5 E + 6 E" + kNul + kNul + kNul + kNul},
        CharacterCase{"a😀b", "😀", "ä", "aäb" + kNul + kNul},
        // An empty replacement is the NUL that cuts the text.
        CharacterCase{"xäyäz", "ä", "", "x" + kNul + "y" + kNul + "z" + kNul + kNul},
        // Longer: nothing changes, the host's buffer may end behind the text.
        CharacterCase{"a,b", ",", "ä", "a,b"}, CharacterCase{"Mxdchen", "x", "€", "Mxdchen"},
        CharacterCase{"a€b", "€", "😀", "a€b"},
        // Longer but absent: nothing to change either way.
        CharacterCase{"abc", "ä", "😀", "abc"},
        // Only whole characters match: "Ã" is no part of "ä".
        CharacterCase{"Straße", "Ã", "s", "Straße"},
        // The first character of each argument counts, in its own encoding.
        CharacterCase{"Mädchen", "äö", "ab", "Madchen" + kNul},
        CharacterCase{"Mädchen", "\xE4", "a", "Madchen" + kNul}), peldo_test::PrintedName());

INSTANTIATE_TEST_SUITE_P(
    Windows1252, CharChgCharacterTest,
    ::testing::Values(
        // One byte for each character, whatever the arguments are written in.
        CharacterCase{"M\xE4" "dchen", "\xE4", "a", "Madchen"},
        CharacterCase{"M\xE4" "dchen", "ä", "a", "Madchen"},
        CharacterCase{"a,b\xE4", ",", "ä", "a\xE4" "b\xE4"},
        CharacterCase{"5 \x80, 6 \x80", "€", "E", "5 E, 6 E"},
        CharacterCase{"x\xE4y", "y", "€", "x\xE4\x80"},
        // A character that Windows-1252 has no byte for is not written.
        CharacterCase{"a,b\xE4", ",", "😀", "a,b\xE4"},
        CharacterCase{"x;\xE4;z", ";", "", "x" + kNul + "\xE4" + kNul + "z"}), peldo_test::PrintedName());

TEST(CharChg, NullTextIsIgnored) { _CHARCHG(nullptr, ",", "."); }
