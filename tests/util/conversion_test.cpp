// Integer and real conversion of command-line words, and the writing of reals.
#include "platform/Settings.h"
#include "case_name.h"
#include "util/util.h"

#include "printable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace peldo;

namespace {

// Runs a test body under one decimal separator and restores English after.
class SettingsGuard {
 public:
  // The separator is process-wide state that ParseReal and FormatReal read without being passed
  // it, so the guard must stay alive until the last conversion it is meant for.
  explicit SettingsGuard(const FormatSettings& s) { SetSettings(s); }
  // Always goes back to English, not to what was set before. With nested guards, the end of the
  // inner one would leave English in force for the rest of the outer scope.
  ~SettingsGuard() { SetSettings(FormatSettings::English()); }
};

}  // namespace

// ---- Integers ----------------------------------------------------------------

struct IntCase {
  std::string word;
  int32_t value;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so each overload has to stay in the
// namespace of its case type.
void PrintTo(const IntCase& c, std::ostream* os) { *os << Printable(c.word); }

class IntValid : public ::testing::TestWithParam<IntCase> {};
class IntInvalid : public ::testing::TestWithParam<std::string> {};

TEST_P(IntValid, Converts) {
  const IntCase& c = GetParam();
  // A start value that no case expects, so a conversion that reports success without storing its
  // result fails the next check.
  int32_t v = 12345;
  EXPECT_TRUE(TryParseInt(c.word, v)) << "'" << c.word << "'";
  EXPECT_EQ(v, c.value) << "'" << c.word << "'";
  EXPECT_EQ(ParseInt(c.word), c.value) << "'" << c.word << "'";
}

// ParseInt gives 0 for a refused word as well as for "0"; only TryParseInt tells the two apart.
// What it leaves in v after a failure is not checked here.
TEST_P(IntInvalid, IsZero) {
  const std::string& w = GetParam();
  int32_t v = 12345;
  EXPECT_FALSE(TryParseInt(w, v)) << "'" << w << "'";
  EXPECT_EQ(ParseInt(w), 0) << "'" << w << "'";
}

// Leading blanks, one sign and then an optional $ for hexadecimal digits: $1A is 1 * 16 + 10 = 26.
// Leading zeros do not count towards overflow, as the 23-digit word for 42 shows. The sign belongs
// to the range check: -$80000000 is INT32_MIN, while $80000000 without the sign is refused below.
INSTANTIATE_TEST_SUITE_P(
    Words, IntValid,
    ::testing::Values(IntCase{"0", 0}, IntCase{"2", 2}, IntCase{" 2", 2}, IntCase{"   -17", -17},
                      IntCase{"+5", 5}, IntCase{"007", 7}, IntCase{"$1A", 26},
                      IntCase{"$1a", 26}, IntCase{"-$10", -16}, IntCase{"+$fF", 255},
                      IntCase{"70000", 70000}, IntCase{"2147483647", 2147483647},
                      IntCase{"-2147483648", INT32_MIN}, IntCase{"$7FFFFFFF", 2147483647},
                      IntCase{"-$80000000", INT32_MIN},
                      IntCase{"00000000000000000000042", 42}), peldo_test::PrintedName());

// A word is refused whole; there is no partial result such as 2 for "2x". Blanks are accepted only
// in front, a tab is no blank, and the sign must stand before the $. The limits are tested one
// step outside the 32-bit range on both sides.
INSTANTIATE_TEST_SUITE_P(
    Words, IntInvalid,
    ::testing::Values("", " ", "+", "-", "$", "-$", "2 ", "2x", "1.5", "1,5", "- 5", "++5",
                      "$G", "$ 1", "$-1", "2147483648", "-2147483649", "$80000000",
                      "99999999999999999999", "\t2", "1e3"), peldo_test::PrintedName());

struct NarrowCase {
  int32_t in;
  int16_t out;
};

void PrintTo(const NarrowCase& c, std::ostream* os) { *os << c.in; }

class Narrow16Test : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(Narrow16Test, KeepsTheLow16Bits) {
  EXPECT_EQ(Narrow16(GetParam().in), GetParam().out) << GetParam().in;
}

// The result is the input modulo 65536, read as a signed 16-bit number: 70000 - 65536 = 4464,
// 32768 - 65536 = -32768, and -70000 + 65536 = -4464. INT32_MIN has sixteen zero bits at the
// bottom and gives 0.
INSTANTIATE_TEST_SUITE_P(Values, Narrow16Test,
                         ::testing::Values(NarrowCase{70000, 4464}, NarrowCase{32767, 32767},
                                           NarrowCase{32768, -32768}, NarrowCase{65535, -1},
                                           NarrowCase{65536, 0}, NarrowCase{-32769, 32767},
                                           NarrowCase{-70000, -4464},
                                           NarrowCase{INT32_MIN, 0}), peldo_test::PrintedName());

// ---- Reals -------------------------------------------------------------------

struct RealCase {
  std::string word;
  // A refused word converts to 0.0, so a 0.0 here stands for a refusal as well as for a real zero.
  double english;  // with "." as the decimal separator
  // The point is accepted under German settings too, so this differs from the English value only
  // for words with a comma.
  double german;   // with ","
};

// Some words have more than 300 digits; 40 bytes are enough to recognise them in the test output.
void PrintTo(const RealCase& c, std::ostream* os) {
  *os << Printable(c.word.size() > 40 ? c.word.substr(0, 40) + "..." : c.word);
}

class RealTest : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealTest, ConvertsUnderBothSeparators) {
  const RealCase& c = GetParam();
  {
    SettingsGuard g(FormatSettings::English());
    // Compared exactly, without a tolerance: the result has to be the nearest double, down to the
    // last bit.
    EXPECT_EQ(ParseReal(c.word), c.english) << "English '" << c.word << "'";
  }
  {
    SettingsGuard g(FormatSettings::German());
    EXPECT_EQ(ParseReal(c.word), c.german) << "German '" << c.word << "'";
  }
}

// A second separator of either kind refuses the word, even where both are allowed singly. 18
// followed by 308 zeros is 1.8e309, above the largest double of about 1.797e308, and gives 0
// rather than infinity. 9007199254740993 is 2^53 + 1, halfway between two doubles, and rounds to
// the even one, 9007199254740992.
INSTANTIATE_TEST_SUITE_P(
    Words, RealTest,
    ::testing::Values(
        RealCase{"12.5", 12.5, 12.5}, RealCase{"12,5", 0.0, 12.5},
        RealCase{"0.4", 0.4, 0.4}, RealCase{" -3.25", -3.25, -3.25},
        RealCase{"+7", 7.0, 7.0}, RealCase{"5.", 5.0, 5.0}, RealCase{".5", 0.5, 0.5},
        RealCase{".", 0.0, 0.0}, RealCase{"", 0.0, 0.0}, RealCase{"-", 0.0, 0.0},
        RealCase{"1e3", 1000.0, 1000.0}, RealCase{"2.5E-2", 0.025, 0.025},
        RealCase{"1E+2", 100.0, 100.0}, RealCase{"1,5e1", 0.0, 15.0},
        RealCase{"1e4998", 0.0, 0.0},   // overflows
        RealCase{"1e4999", 0.0, 0.0},   // exponent out of range
        RealCase{"1e", 0.0, 0.0}, RealCase{"1e+", 0.0, 0.0}, RealCase{"1e 2", 0.0, 0.0},
        RealCase{"1e$A", 0.0, 0.0}, RealCase{"1e2.5", 0.0, 0.0},
        RealCase{"1e-400", 0.0, 0.0}, RealCase{"18" + std::string(308, '0'), 0.0, 0.0},
        RealCase{"$1A", 0.0, 0.0}, RealCase{"2 ", 0.0, 0.0},
        RealCase{"1.2.3", 0.0, 0.0}, RealCase{"1,2.3", 0.0, 0.0}, RealCase{"12..5", 0.0, 0.0},
        // Whole numbers, the usual words, on either side of 15 digits.
        RealCase{"0", 0.0, 0.0}, RealCase{"  -50", -50.0, -50.0}, RealCase{"- 5", 0.0, 0.0},
        RealCase{"999999999999999", 999999999999999.0, 999999999999999.0},
        RealCase{"9007199254740993", 9007199254740992.0, 9007199254740992.0},
        RealCase{"000000000000000012", 12.0, 12.0},
        // Correctly rounded, not accumulated digit by digit.
        RealCase{"0.3", 0.3, 0.3}, RealCase{"2.675", 2.675, 2.675},
        RealCase{"123456789.123456789", 123456789.123456789, 123456789.123456789},
        RealCase{"0.000000000000000000001", 1e-21, 1e-21},
        RealCase{"8089.9151312555", 8089.9151312555, 8089.9151312555},
        RealCase{"17976931348623157" + std::string(292, '0'), 1.7976931348623157e308,
                 1.7976931348623157e308}), peldo_test::PrintedName());

TEST(ParseReal, NegativeZeroIsZero) {
  // Needs signbit, because -0.0 == 0.0 is true and EXPECT_EQ would accept a negative zero.
  EXPECT_FALSE(std::signbit(ParseReal("-0")));
  EXPECT_FALSE(std::signbit(ParseReal("-0.0e5")));
}

struct FormatCase {
  double value;
  std::string english;
  std::string german;
};

// Both zeros are written as "0", so the negative one is spelled out to keep the two cases apart in
// the output.
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << (std::signbit(c.value) && c.value == 0 ? "negative zero" : c.english);
}

class FormatRealTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatRealTest, WritesFifteenDigitsWithTheSettingsSeparator) {
  const FormatCase& c = GetParam();
  {
    SettingsGuard g(FormatSettings::English());
    EXPECT_EQ(FormatReal(c.value), c.english);
    // Appended to a line being built, the same text.
    std::string line = "Go;";
    AppendReal(line, c.value);
    EXPECT_EQ(line, "Go;" + c.english);
    // What is written reads back to the same 15 digits.
    EXPECT_EQ(FormatReal(ParseReal(FormatReal(c.value))), c.english);
  }
  {
    SettingsGuard g(FormatSettings::German());
    EXPECT_EQ(FormatReal(c.value), c.german);
    // The read must happen under the same settings as the write: "12,5" would convert to 0 with
    // the English separator.
    EXPECT_EQ(FormatReal(ParseReal(FormatReal(c.value))), c.german);
  }
}

// 0.1 + 0.2 is 0.30000000000000004 as a double; rounding to 15 digits and dropping the trailing
// zeros leaves 0.3. The exponent form begins where 15 digits no longer reach the units, at 1E15,
// and below 0.0001. Its exponent has neither a plus sign nor leading zeros.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatRealTest,
    ::testing::Values(FormatCase{12.5, "12.5", "12,5"}, FormatCase{0.0, "0", "0"},
                      FormatCase{-0.0, "0", "0"}, FormatCase{100.0, "100", "100"},
                      FormatCase{-3.25, "-3.25", "-3,25"}, FormatCase{0.1 + 0.2, "0.3", "0,3"},
                      FormatCase{1.0 / 3.0, "0.333333333333333", "0,333333333333333"},
                      FormatCase{123456789012345.0, "123456789012345", "123456789012345"},
                      FormatCase{1234.56789012345678, "1234.56789012346", "1234,56789012346"},
                      FormatCase{0.0001, "0.0001", "0,0001"},
                      FormatCase{1e-5, "1E-5", "1E-5"}, FormatCase{2.5e-7, "2.5E-7", "2,5E-7"},
                      FormatCase{-42.0, "-42", "-42"},
                      FormatCase{999999999999999.0, "999999999999999", "999999999999999"},
                      FormatCase{1e15, "1E15", "1E15"}, FormatCase{-1e15, "-1E15", "-1E15"},
                      FormatCase{1e20, "1E20", "1E20"}), peldo_test::PrintedName());

// Positions as a job reaches them (sums of line heights, tenths, thirds)
// and arbitrary doubles: always the 15 significant digits, however the
// digits are found.
TEST(FormatReal, RandomNumbersGiveTheirFifteenDigits) {
  SettingsGuard g(FormatSettings::German());
  // The fixed seed gives the same sequence on every run, so a failure can be repeated.
  std::mt19937_64 random(12);
  for (int i = 0; i < 30000; ++i) {
    double v = 0;
    // Each of the six kinds of number gets 5000 of the 30000 rounds; the default branch takes the
    // remainder 3.
    switch (i % 6) {
      case 5: {
        // A few units of the last bit beside a tenth, as sums of tenths land,
        // from the smallest tenths up to 1E14.
        const int64_t tenths = static_cast<int64_t>(random() >> (random() % 64)) % 1000000000000000;
        // The random shift above spreads the values over all magnitudes instead of crowding them
        // near the top, and the remainder keeps them below 10^15 tenths, which is 1E14.
        v = static_cast<double>(random() % 2 ? tenths : -tenths) / 10.0;
        // Counts from -4..4 towards zero, moving v to the neighbouring double each time; -2 goes
        // two doubles down, and 0 leaves the tenth as it is.
        for (int steps = static_cast<int>(random() % 9) - 4; steps != 0; steps += steps > 0 ? -1 : 1)
          v = std::nextafter(v, steps > 0 ? HUGE_VAL : -HUGE_VAL);
        break;
      }
      case 4:
        // Tenths, the grid of every converted position, below and above 1E14.
        v = static_cast<double>(static_cast<int64_t>(random() % 20000000000000000) - 10000000000000000) /
            (random() % 2 ? 10.0 : 10000.0);
        break;
      case 0:
        // Added one by one on purpose: the rounding errors pile up as they do in a running sum,
        // which a single multiplication by k would not reproduce.
        for (int k = static_cast<int>(random() % 60); k > 0; --k)
          v += 4.6;
        v += static_cast<double>(random() % 3000) / 10.0;
        break;
      case 1:
        // Shifting by 11 leaves 53 bits, as many as a double holds, so the conversion is exact and
        // ldexp only moves the binary point. This gives numbers with a full mantissa.
        v = std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 70));
        break;
      case 2:
        // Thousandths from -50000 to 49999.999; the subtraction leaves rounding noise behind the
        // third decimal.
        v = static_cast<double>(random() % 100000000) / 1000.0 - 50000.0;
        break;
      default:
        v = static_cast<double>(random() % 2000) / 3.0;
        break;
    }
    char buf[64];
    // The reference result: to_chars rounds correctly to 15 significant digits, drops trailing
    // zeros, and uses a point whatever the settings or locale are.
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    ASSERT_EQ(error, std::errc());
    std::string expected(buf, end);
    // to_chars writes such a number as 1e-05 where FormatReal writes 1E-5, so the texts could not
    // be compared directly.
    if (expected.find('e') != std::string::npos)
      continue;  // the exponent form has its own cases above
    // to_chars keeps the sign of a negative zero, FormatReal does not.
    if (expected == "-0")
      expected = "0";
    std::replace(expected.begin(), expected.end(), '.', ',');
    // Hexfloat shows the exact double, since many neighbouring doubles share the same 15 digits.
    // The assertion ends the test at the first mismatch.
    ASSERT_EQ(FormatReal(v), expected) << std::hexfloat << v;
  }
}

TEST(FormatReal, NotFiniteIsZero) {
  EXPECT_EQ(FormatReal(HUGE_VAL), "0");
  EXPECT_EQ(FormatReal(NAN), "0");
}

// ---- Text at the interface -----------------------------------------------------

TEST(CutBytes, NeverSplitsACharacter) {
  // "ä" is two bytes, "€" three, "😀" four.
  const std::string a = std::string(254, 'x') + "ä";
  // The text has 256 bytes, and the limit falls between the two bytes of the last character. That
  // character goes completely, so the result is one byte shorter than the limit.
  EXPECT_EQ(CutBytes(a, 255), std::string(254, 'x'));
  const std::string euro = std::string(253, 'x') + "€";
  EXPECT_EQ(CutBytes(euro, 255), std::string(253, 'x'));
  const std::string emoji = std::string(252, 'x') + "😀" + "y";
  EXPECT_EQ(CutBytes(emoji, 255), std::string(252, 'x'));
  const std::string fits = std::string(251, 'x') + "😀";
  // 251 + 4 bytes is exactly 255: a character that ends on the limit is kept.
  EXPECT_EQ(CutBytes(fits, 255), fits);
  EXPECT_EQ(CutBytes("ää", 3), "ä");
  EXPECT_EQ(CutBytes("ä", 1), "");
  EXPECT_EQ(CutBytes("abc", 0), "");
}

TEST(CutText, CountsCharacters) {
  // The limit is 255 characters when none is given.
  EXPECT_EQ(CutText(std::string(300, 'x')), std::string(255, 'x'));
  EXPECT_EQ(CutText(Repeat("ä", 300)), Repeat("ä", 255));
  EXPECT_EQ(CutText(Repeat("😀", 256)), Repeat("😀", 255));
  EXPECT_EQ(CutText("x€ä", 2), "x€");
  EXPECT_EQ(CutText("ä", 0), "");
  // Ten bytes, 1 + 3 + 2 + 4, but four characters.
  EXPECT_EQ(CharacterCount("x€ä😀"), 4u);
}

struct DecodeCase {
  std::string bytes;
  std::string utf8;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << Printable(c.bytes); }

class DecodeTextTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTextTest, KeepsUtf8AndReadsTheRestAsWindows1252) {
  EXPECT_EQ(DecodeText(GetParam().bytes), GetParam().utf8);
  EXPECT_TRUE(IsValidUtf8(DecodeText(GetParam().bytes)));
}

// Literals such as "\xDF" "e" are split because a hexadecimal escape takes in every hex digit that
// follows it. The five bytes 81, 8D, 8F, 90 and 9D have no Windows-1252 character and become the
// control characters of the same number.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecodeTextTest,
    ::testing::Values(DecodeCase{"plain", "plain"}, DecodeCase{"Straße €", "Straße €"},
                      DecodeCase{"Stra\xDF" "e", "Straße"}, DecodeCase{"\x80 5", "€ 5"},
                      DecodeCase{"\xE4\xF6\xFC", "äöü"},
                      DecodeCase{"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
                      DecodeCase{"\x84Gr\xFC\xDF" "e\x93", "„Grüße“"},
                      // Mixed: one bad byte makes the whole text Windows-1252.
                      DecodeCase{"\xC3\xA4\xE4", "Ã¤ä"},
                      // Overlong, surrogate and truncated forms are not UTF-8.
                      DecodeCase{"\xC0\xAF", "À¯"}, DecodeCase{"\xED\xA0\x80", "í\u00A0€"},
                      DecodeCase{"\xC3", "Ã"}), peldo_test::PrintedName());

// Host texts are cut after 255 characters, whatever their bytes.
struct HostTextCase {
  std::string bytes;  // as the host sends them
  std::string kept;   // UTF-8
};

// The byte count separates cases whose first 24 bytes are equal, such as 255 and 300 times 'a'.
void PrintTo(const HostTextCase& c, std::ostream* os) {
  *os << Printable(c.bytes.size() > 24 ? c.bytes.substr(0, 24) + "..." : c.bytes) << " ("
      << c.bytes.size() << " bytes)";
}

class HostStringTest : public ::testing::TestWithParam<HostTextCase> {};

TEST_P(HostStringTest, KeepsTheFirst255Characters) {
  const std::string kept = HostString(GetParam().bytes.c_str());
  EXPECT_EQ(kept, GetParam().kept);
  // The buffer the command lines are read into keeps the same text.
  const HostText text(GetParam().bytes.c_str());
  EXPECT_EQ(text.view(), GetParam().kept);
  EXPECT_TRUE(IsValidUtf8(kept));
  EXPECT_LE(CharacterCount(kept), 255u);
}

// The limit is not one of bytes: 255 four-byte characters are kept as 1020 bytes of UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Texts, HostStringTest,
    ::testing::Values(
        HostTextCase{"", ""}, HostTextCase{"Grüße", "Grüße"},
        HostTextCase{std::string(255, 'a'), std::string(255, 'a')},
        HostTextCase{std::string(300, 'a'), std::string(255, 'a')},
        // UTF-8: 255 characters of two, three and four bytes.
        HostTextCase{Repeat("ä", 300), Repeat("ä", 255)},
        HostTextCase{Repeat("€", 255), Repeat("€", 255)},
        HostTextCase{Repeat("😀", 400), Repeat("😀", 255)},
        HostTextCase{std::string(254, 'x') + "äy", std::string(254, 'x') + "ä"},
        HostTextCase{"x" + Repeat("ä", 2000), "x" + Repeat("ä", 254)},
        // Windows-1252 is decoded first, then cut: one byte, one character.
        HostTextCase{std::string(200, '\xE4'), Repeat("ä", 200)},
        HostTextCase{std::string(300, '\xE4'), Repeat("ä", 255)},
        HostTextCase{std::string(2000, '\x80'), Repeat("€", 255)}), peldo_test::PrintedName());

TEST(HostString, NullIsEmpty) {
  EXPECT_EQ(HostString(nullptr), "");
  EXPECT_EQ(HostText(nullptr).view(), "");
}

// A host buffer of known size that holds no NUL: not a byte past it is read
// (the sanitizer build sees any read behind the heap buffer).
TEST(HostString, ReadsNoFurtherThanTheBuffer) {
  std::vector<char> full(256, 'v');
  // The size limits the read and the 255 characters limit the result, so the last of the 256 bytes
  // is dropped.
  EXPECT_EQ(HostString(full.data(), full.size()), std::string(255, 'v'));
  // Cut inside a UTF-8 character at the buffer's end: the split one goes and
  // the text stays UTF-8.
  std::string umlauts = "x" + Repeat("ä", 128);  // 257 bytes
  // The 256 bytes end after the first byte of the 128th umlaut. If that half stayed, the text
  // would no longer be valid UTF-8 and all of it would be decoded as Windows-1252.
  std::vector<char> split(umlauts.begin(), umlauts.begin() + 256);
  EXPECT_EQ(HostString(split.data(), split.size()), "x" + Repeat("ä", 127));
  std::vector<char> latin(256, '\xE4');
  // The last byte looks like the start of a UTF-8 character, but the bytes before it are not UTF-8
  // either, so this must not be taken for a split character.
  EXPECT_EQ(HostString(latin.data(), latin.size()), Repeat("ä", 255));
  std::vector<char> shorter = {'a', 'b', '\0', 'c'};
  // A NUL inside the buffer still ends the text before the given size.
  EXPECT_EQ(HostString(shorter.data(), shorter.size()), "ab");
}

TEST(CopyToHost, WritesAtMost256Bytes) {
  char buf[300];
  // The filler shows which bytes CopyToHost has left alone.
  std::memset(buf, '#', sizeof buf);
  CopyToHost(buf, std::string(254, 'x') + "ä");
  EXPECT_EQ(std::string(buf), std::string(254, 'x'));
  // 254 characters and the NUL take indexes 0 to 254; the rest of the 256 bytes is not padded.
  EXPECT_EQ(buf[255], '#');
  CopyToHost(buf, std::string(400, 'y'));
  EXPECT_EQ(std::strlen(buf), 255u);
  // The longest result is 255 bytes with its NUL at index 255, so index 256 must still hold the
  // filler.
  EXPECT_EQ(buf[256], '#');
  CopyToHost(nullptr, "ignored");
}

TEST(CaseAscii, OnlyTouchesAsciiLetters) {
  // The characters @ [ ` { are the direct neighbours of A..Z and a..z in ASCII and would change if
  // a range were off by one.
  EXPECT_EQ(LowerAscii("FF Ärger@[`{"), "ff Ärger@[`{");
  EXPECT_EQ(UpperAscii("straße ä z"), "STRAßE ä Z");
}
