// The field validator: result flags and the changes made in the host's buffer.
#include "peldo16.h"
#include "case_name.h"
#include "platform/Dates.h"
#include "util/util.h"

#include "printable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace peldo;

namespace {

// One call of the validator: the text in the buffer before, the code passed, the flag expected
// back and the text expected afterwards. A failing result does not mean an untouched text, so
// after is given in every case: "1,5,3" with code 2 returns 1, yet its first comma has become a
// point. A negative code also checks for an empty field: "" gives 0 with code 1 but 1 with code
// -1, and with -27 it gives 2.
struct PlausiCase {
  std::string before;
  int16_t code;
  int16_t result;
  std::string after;
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of PlausiCase. Without it a failure would show the raw bytes of the struct.
void PrintTo(const PlausiCase& c, std::ostream* os) {
  *os << Printable(c.before) << " code " << c.code;
}

// The text in a heap buffer of exactly its own size, so a sanitizer build
// sees any write past it; a date gets the 11 bytes its rewrite may need.
std::vector<char> hostBuffer(const std::string& text, int16_t code) {
  // The sum is done in int: -32768 has no positive counterpart in 16 bits, and one of the cases
  // passes just that code.
  const int type = code < 0 ? -code : code;
  size_t size = text.size() + 1;
  // Only dates can grow. "h" with code 15 comes in as 2 bytes and goes out as "07.03.2028", 10
  // characters and the NUL. Code 5 writes a two-digit year and would need 9, but gets the same
  // room. A text that is already longer keeps its own size.
  if ((type == 5 || type == 15) && size < 11)
    size = 11;
  std::vector<char> buf(size, '\0');
  // The extra byte is the NUL that ends the text; size is at least text.size() + 1, so the copy
  // fits.
  std::memcpy(buf.data(), text.c_str(), text.size() + 1);
  return buf;
}

// Every case runs on Tuesday, 7 March 2028, a leap year: the texts that
// stand for today's date are known in advance, whenever the test runs.
class PlausiTest : public ::testing::TestWithParam<PlausiCase> {
 protected:
  // The date has to be set before the validator runs, because missing parts are filled from it:
  // "15" becomes "15.03.28", and "29.2" passes only because 2028 is a leap year.
  void SetUp() override { SetTodayForTests(EncodeDayNumber(2028, 3, 7)); }
  // The date is held outside the fixture, so it would otherwise carry over into whatever test runs
  // next in the same process. GoogleTest calls this even after a failed expectation.
  void TearDown() override { SetTodayForTests(0); }
};

TEST_P(PlausiTest, ResultAndTextInPlace) {
  const PlausiCase& c = GetParam();
  // The validator writes into its argument, while the parameter is const, so each case works on
  // its own copy.
  std::vector<char> buf = hostBuffer(c.before, c.code);
  EXPECT_EQ(_PLAUSI(buf.data(), c.code), c.result);
  // Must follow the call, as it reads what the call left behind. The comparison stops at the first
  // NUL: for "12  " with code -1 it sees "12" and ignores the bytes after it.
  EXPECT_EQ(std::string(buf.data()), c.after);
  // Valid UTF-8 stays valid UTF-8.
  if (IsValidUtf8(c.before))
    EXPECT_TRUE(IsValidUtf8(buf.data()));
}

// The examples that document the validator.
INSTANTIATE_TEST_SUITE_P(
    Documented, PlausiTest,
    ::testing::Values(
        PlausiCase{"", 1, 0, ""}, PlausiCase{"", -1, 1, ""}, PlausiCase{"   ", -4, 1, ""},
        PlausiCase{"+", 1, 0, "+"}, PlausiCase{"1,5", 2, 0, "1.5"},
        PlausiCase{"1,5,3", 2, 1, "1.5,3"}, PlausiCase{"12345678", 7, 1, "12345678"},
        PlausiCase{"1234567,891", 7, 1, "1234567.891"}, PlausiCase{"-5", 17, 1, "-5"},
        PlausiCase{"0,00", 27, 1, "0.00"}, PlausiCase{"", 27, 1, ""},
        PlausiCase{"", -27, 2, ""}, PlausiCase{"151297", 5, 0, "15.12.97"},
        PlausiCase{"151297", 15, 0, "15.12.1997"}, PlausiCase{"29.2.96", 5, 0, "29.02.96"},
        PlausiCase{"29.2.97", 5, 1, "29.2.97"}, PlausiCase{"29.2.04", 5, 0, "29.02.04"},
        PlausiCase{"29.2.1900", 15, 1, "29.2.1900"},
        PlausiCase{"29.2.2000", 15, 0, "29.02.2000"},
        PlausiCase{"29.2.2000", 5, 0, "29.02.00"}, PlausiCase{"31.4.97", 5, 1, "31.4.97"},
        PlausiCase{"0.5.97", 5, 1, "0.5.97"}, PlausiCase{"15,3,97 x", 5, 1, "15.3.97 x"},
        PlausiCase{"h", 15, 0, "07.03.2028"}, PlausiCase{"15", 5, 0, "15.03.28"},
        PlausiCase{"1.1.00", 15, 0, "01.01.2028"},
        PlausiCase{"j", 6, 0, "J"}, PlausiCase{" J", 6, 1, " J"},
        PlausiCase{"autoexec.bat", 12, 0, "AUTOEXEC.BAT"},
        PlausiCase{"ABCDEFGHI", 12, 1, "ABCDEFGHI"},
        PlausiCase{"ABCDEFGHI.TXT", 12, 1, "ABCDEFGHI.TXT"},
        PlausiCase{"readme.text", 12, 0, "README.TEXT"}, PlausiCase{"Straße", 9, 0, "STRAßE"},
        PlausiCase{"anything  ", 1001, 1, "anything"}, PlausiCase{"", -1001, 2, ""}), peldo_test::PrintedName());

// Numbers, codes, texts and keys.
INSTANTIATE_TEST_SUITE_P(
    Types, PlausiTest,
    ::testing::Values(
        PlausiCase{" -12", 1, 0, " -12"}, PlausiCase{"12  ", -1, 0, "12"},
        PlausiCase{"1 2", 1, 1, "1 2"}, PlausiCase{"+-1", 1, 1, "+-1"},
        PlausiCase{"-", 1, 0, "-"}, PlausiCase{"1.0", 1, 1, "1.0"},
        PlausiCase{" 5", 11, 0, " 5"}, PlausiCase{"-1", 11, 1, "-1"},
        PlausiCase{"+1", 11, 1, "+1"},
        PlausiCase{"-1.5", 2, 0, "-1.5"}, PlausiCase{"1.", 2, 0, "1."},
        PlausiCase{",5", 2, 0, ".5"}, PlausiCase{"1..5", 2, 1, "1..5"},
        PlausiCase{"1,,5", 2, 1, "1.,5"}, PlausiCase{"a,5", 2, 1, "a,5"},
        PlausiCase{" AB-12x", 3, 0, " AB-12x"}, PlausiCase{"a_b", 3, 1, "a_b"},
        PlausiCase{"äb", 3, 1, "äb"}, PlausiCase{"a b", 3, 1, "a b"},
        PlausiCase{"Grüße, 1 €", 4, 0, "Grüße, 1 €"}, PlausiCase{"a\tb", 4, 1, "a\tb"},
        PlausiCase{"a\x1f", 14, 1, "a\x1f"}, PlausiCase{"~\x7f", 14, 0, "~\x7f"},
        PlausiCase{"-1234567,89", 7, 0, "-1234567.89"}, PlausiCase{"1,234", 7, 1, "1.234"},
        PlausiCase{"1234567", 7, 0, "1234567"}, PlausiCase{" +,5", 7, 0, " +.5"},
        PlausiCase{"+5,5", 17, 0, "+5.5"}, PlausiCase{"-5,5", 17, 1, "-5,5"},
        PlausiCase{"0,01", 27, 0, "0.01"}, PlausiCase{"+", 27, 1, "+"},
        PlausiCase{".", 27, 1, "."}, PlausiCase{"-1", 27, 1, "-1"},
        PlausiCase{" 5", -27, 0, " 5"}, PlausiCase{"000", 27, 1, "000"},
        PlausiCase{"jn", 6, 0, "JN"}, PlausiCase{"ja", 6, 1, "JA"}, PlausiCase{"", 6, 0, ""},
        PlausiCase{"ä", 6, 1, "ä"},
        PlausiCase{"abc-1", 8, 0, "ABC-1"}, PlausiCase{"a.b", 8, 1, "A.B"},
        PlausiCase{" ab", 8, 1, " AB"},
        PlausiCase{"größe12.txt", 12, 0, "GRößE12.TXT"},   // 8 characters, 10 bytes
        PlausiCase{"a b.txt", 12, 1, "A B.TXT"}, PlausiCase{"readme.", 12, 0, "README."},
        PlausiCase{"a.b.textfile", 12, 0, "A.B.TEXTFILE"},
        PlausiCase{"abcdefgh.i.j", 12, 1, "ABCDEFGH.I.J"},
        PlausiCase{"any\tthing", 0, 0, "any\tthing"}, PlausiCase{"x", 10, 0, "x"},
        PlausiCase{"x", 13, 0, "x"}, PlausiCase{"x", 1000, 0, "x"}, PlausiCase{"  ", -9, 1, ""},
        PlausiCase{"", -32768, 2, ""}, PlausiCase{"x", 32767, 1, "x"}), peldo_test::PrintedName());

// Dates: parts without points, centuries, leap years and what may follow.
INSTANTIATE_TEST_SUITE_P(
    Dates, PlausiTest,
    ::testing::Values(
        PlausiCase{" 15.12.97", 5, 0, "15.12.97"}, PlausiCase{"15.12.97  ", 5, 0, "15.12.97"},
        PlausiCase{"1.1.1997", 5, 0, "01.01.97"}, PlausiCase{"1.1.97", 15, 0, "01.01.1997"},
        PlausiCase{"31.12.49", 15, 0, "31.12.2049"}, PlausiCase{"1.1.50", 15, 0, "01.01.1950"},
        PlausiCase{"1.1.196", 15, 0, "01.01.196"}, PlausiCase{"29.2.2100", 15, 1, "29.2.2100"},
        PlausiCase{"29.2.2400", 15, 0, "29.02.2400"}, PlausiCase{"1.13.97", 5, 1, "1.13.97"},
        PlausiCase{"32.1.97", 5, 1, "32.1.97"}, PlausiCase{"31.12.97x", 5, 1, "31.12.97x"},
        PlausiCase{"15.12.97 1", 5, 1, "15.12.97 1"}, PlausiCase{"1..97", 5, 0, "01.03.97"},
        PlausiCase{"1512", 5, 0, "15.12.28"},
        PlausiCase{"29.2", 5, 0, "29.02.28"},
        PlausiCase{"15.12.97h", 15, 0, "07.03.2028"},
        PlausiCase{"*", 5, 0, "07.03.28"}, PlausiCase{"#", 15, 0, "07.03.2028"},
        PlausiCase{"?  ", 15, 0, "07.03.2028"},
        PlausiCase{"H", 5, 0, "07.03.28"}, PlausiCase{"hh", 5, 1, "hh"},
        PlausiCase{"   ", -5, 1, ""}, PlausiCase{"", 15, 0, ""},
        PlausiCase{"1,1,97", -15, 0, "01.01.1997"}, PlausiCase{"x", 5, 1, "x"},
        PlausiCase{"ä", 15, 1, "ä"}), peldo_test::PrintedName());

// A null pointer cannot be written as a PlausiCase, whose text is a std::string, so it is tested
// apart. The results match those of "" in the tables, for instance 0 for code 1 and 1 for code -1.
TEST(Plausi, NullTextIsAnEmptyField) {
  EXPECT_EQ(_PLAUSI(nullptr, 1), 0);
  EXPECT_EQ(_PLAUSI(nullptr, -1), 1);
  // A date is the type that may be rewritten to a longer text, and here there is no buffer to
  // write to.
  EXPECT_EQ(_PLAUSI(nullptr, -5), 1);
  // Code 27 refuses an empty field even without the minus sign.
  EXPECT_EQ(_PLAUSI(nullptr, 27), 1);
}

TEST(Plausi, LongTextsAreWorkedOnWhole) {
  // The in-place texts are not cut to 255 bytes.
  std::string text = std::string(1000, 'a') + ".txt    ";
  // The call works directly in the string's own storage: 1000 letters, ".txt" and four blanks,
  // 1008 characters in all.
  EXPECT_EQ(_PLAUSI(text.data(), 9), 0);
  // The string still counts 1008 characters after the call, since only its bytes were changed.
  // Reading it again through c_str() stops at the new NUL after 1004; comparing text itself would
  // fail.
  EXPECT_EQ(std::string(text.c_str()), std::string(1000, 'A') + ".TXT");
}

}  // namespace
