// Numbers at and past the ends of their ranges: every line keeps the
// specified 16- and 32-bit results and none computes them with undefined
// behaviour (the sanitizer build stops at the first signed overflow).
#include "job_fixture.h"

namespace lifecycle_test {
namespace {

class ExtremeNumbersTest : public JobTest {};

// A relative move adds whole pixels and keeps the low 16 bits of the sum:
// at 300 dpi "go;10;10" is pixel 119, a move by the largest 32-bit number
// of pixels (2147483647) leaves 0x80000076, so pixel 118, 10 mm.
TEST_F(ExtremeNumbersTest, RelativeMovesWrapIn16Bits) {
  struct Case {
    const char* move;
    const char* posx;
  };
  const Case cases[] = {
      {"gorel;1e10;0", "10"},       // 119 + 2147483647 -> 118
      {"gorel;-1e10;0", "10.1"},    // 119 - 2147483648 -> 119
      {"gorel;1e300;0", "10"},
      {"gorel;0;0", "10.1"},
  };
  ASSERT_EQ(_PRNCOM("begin"), 0);
  for (const Case& c : cases) {
    Send({"go;10;10", c.move});
    EXPECT_EQ(Answer("posx"), c.posx) << c.move;
  }
  ASSERT_EQ(_PRNCOM("end"), 0);
}

TEST_F(ExtremeNumbersTest, EveryCommandTakesTheEndsOfItsRanges) {
  const char* const lines[] = {
      "go;1e10;-1e10",  "go;-32768;32767", "goxy;2147483647;-2147483648",
      "lf;1e10",        "lf;-1e10",        "lf;1e300",
      "T;32767;32767;Text", "T;-32768;-32768;Text", "TO;32767;Text", "TO;-32768;Text",
      "text;32767;32767;Text", "text;-32768;-32767;Text",
      "L;-32768;-32768;32767;32767", "line;32767;-32768;-32768;32767",
      "hline;-32768;32767;32767", "hline;32767;-32768;-32768",
      "vline;32767;32767", "vline;-32768;-32768",
      "bline;-32768;32767;32767", "bline;32767;-32768;-32768",
      "lt;32767;32767", "lt;-32768;-32768", "lr;1e10;1e10", "lr;-1e10;-1e10",
      "draw;box;-32768;-32768;32767;32767", "draw;e;32767;32767;-32768;-32768",
      "draw;r;-32768;0;32767;10", "draw;l;0;-32768;10;32767",
      "rand;2147483647;2147483647;2147483647;2147483647",
      "rand;-2147483648;-2147483648;-2147483648;-2147483648",
      "fontsize;32767", "fontsize;-32768", "font;arial;f;32767", "font;arial;k;-32768",
      "fontsize;10", "rand;0;0;0;0", "T;10;10;wieder normal", "ff",
  };
  for (const char* begin : {"begin;1", "begin"}) {
    ASSERT_EQ(_PRNCOM(begin), 0);
    for (const char* line : lines) {
      EXPECT_EQ(_PRNCOM(line), 0) << line;
      // Every query answers in its range after each of them.
      _GETPRN("zre");
      _GETPRN("pos");
      _GETPRN("posx");
      _GETPRN("posy");
      _GETPRN("textl");
      _GETPRN("texth");
      _GETPRN("textls;breit");
    }
    EXPECT_EQ(_PRNTEXT(32767, -32768, "x"), 0);
    EXPECT_EQ(_PRNDRAW("box", -32768, 32767, 32767, -32768), 0);
    _PRNGOXY(-32768, 32767);
    ASSERT_EQ(_PRNCOM("end"), 0) << begin;
  }
  // The recorded job came through whole: its two pages are in the preview.
  EXPECT_EQ(PanelText(), "Seite: 1 von 2");
}

}  // namespace
}  // namespace lifecycle_test
