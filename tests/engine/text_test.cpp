// Text in pixels: alignment, clipping, the white box, negative x, text
// without a box, fonts and the measurements a host asks for.
#include "engine_fixture.h"
#include "case_name.h"

#include "util/util.h"

#include <QPainter>

namespace {

class TextTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    UsePreview(1800, 600);
    prn->GoXY(0, 10);
  }
  int Px(int mm) { return prn->MmToPixelX(mm); }
};

// Left-aligned from x, right-aligned ending at x, centred on x.
struct AlignmentCase {
  int16_t x, w;
  std::string text;
};
void PrintTo(const AlignmentCase& c, std::ostream* os) { *os << c.text; }

class AlignmentTest : public TextTest, public ::testing::WithParamInterface<AlignmentCase> {};

TEST_P(AlignmentTest, BoxInkAndPen) {
  const AlignmentCase& c = GetParam();
  const int width = Out().textWidth(c.text);
  prn->TextOutput(c.x, c.w, c.text);
  const QRect ink = InkBounds();
  ASSERT_FALSE(ink.isNull());
  const int x = Px(50);
  if (c.w > 0) {
    EXPECT_EQ(prn->Page().BoxLeft, x);
    EXPECT_EQ(prn->Page().BoxRight, x + Px(20));
    EXPECT_GE(ink.left(), x);
    EXPECT_LE(ink.left(), x + 6);
  } else if (c.w < 0) {
    EXPECT_EQ(prn->Page().BoxRight, x);
    EXPECT_EQ(prn->Page().BoxLeft, x - Px(20));
    EXPECT_LT(ink.right(), x);
    EXPECT_GE(ink.right(), x - 6);
  } else {
    EXPECT_EQ(prn->Page().BoxLeft, x - (width + 1) / 2);
    EXPECT_EQ(prn->Page().BoxRight, prn->Page().BoxLeft + width);
    EXPECT_LE(std::abs((ink.left() + ink.right()) / 2 - x), 4) << ink.left() << " " << ink.right();
  }
  EXPECT_EQ(prn->Page().BoxTop, prn->MmToPixelY(10));
  EXPECT_EQ(prn->Page().BoxBottom, prn->Page().BoxTop + Out().textHeight(c.text));
  EXPECT_GE(ink.top(), prn->Page().BoxTop);
  EXPECT_LT(ink.bottom(), prn->Page().BoxBottom);
  // The pen stands at the right end of the box, on the same line.
  EXPECT_EQ(Out().penX(), prn->Page().BoxRight);
  EXPECT_EQ(Out().penY(), prn->Page().BoxTop);
}

INSTANTIATE_TEST_SUITE_P(ThreeAlignments, AlignmentTest,
                         ::testing::Values(AlignmentCase{50, 20, "links"}, AlignmentCase{50, -20, "rechts"},
                                           AlignmentCase{50, 0, "zentriert"}), peldo_test::PrintedName());

// A left-aligned text is cut at the box's right edge, a right-aligned one at
// its left edge; a centred one and a text without a box are never cut.
TEST_F(TextTest, BoxCutsLeftAlignedTextAtItsRightEdge) {
  const std::string text = "mit Längenbegrenzung";
  ASSERT_GT(Out().textWidth(text), Px(30)) << "the text must be wider than its box";
  prn->ExecuteCommand("T;30;30;" + text);
  QRect ink = InkBounds();
  // Each of x and width is rounded on its own: the box ends at 355 + 355.
  EXPECT_EQ(prn->Page().BoxRight, 710);
  EXPECT_GE(ink.left(), Px(30));
  EXPECT_EQ(ink.right(), 709);  // cut at the edge, not shortened
}

TEST_F(TextTest, TextWithoutABoxIsNotCut) {
  prn->ExecuteCommand("TO;30;ohne Längenbegrenzung");
  const QRect ink = InkBounds();
  EXPECT_GT(ink.right(), Px(60));
  EXPECT_EQ(Out().penX(), Px(30) + Out().textWidth("ohne Längenbegrenzung"));
}

TEST_F(TextTest, BoxCutsRightAlignedTextAtItsLeftEdge) {
  prn->TextOutput(120, -20, "Betrag mit langem Vorspann");
  const QRect ink = InkBounds();
  EXPECT_EQ(prn->Page().BoxLeft, 1418 - 237);
  EXPECT_EQ(ink.left(), prn->Page().BoxLeft);
  EXPECT_LT(ink.right(), Px(120));
}

// The box is painted white first and hides what lies beneath; a text
// without a box whitens its character cells only.
TEST_F(TextTest, WhiteGroundHidesWhatLiesBeneath) {
  const int top = prn->MmToPixelY(10);
  const int height = Out().textHeight("x");
  Blacken(0, 0, 1800, 600);
  prn->TextOutput(20, 30, "ab");
  // Inside the box beside the text: white; just outside: still black.
  const int textRight = Px(20) + Out().textWidth("ab");
  EXPECT_FALSE(Ink(textRight + 5, top + height / 2));
  EXPECT_FALSE(Ink(prn->Page().BoxRight - 1, top));
  EXPECT_TRUE(Ink(prn->Page().BoxRight, top));
  EXPECT_TRUE(Ink(Px(20) - 1, top));
  EXPECT_TRUE(Ink(Px(30), top - 1));
  EXPECT_FALSE(Ink(Px(30), top + height - 1));
  EXPECT_TRUE(Ink(Px(30), top + height));

  prn->TextOutAt(80, "ab");
  const int cellRight = Px(80) + Out().textWidth("ab");
  EXPECT_FALSE(Ink(cellRight - 1, top + height - 1));
  EXPECT_TRUE(Ink(cellRight, top));
  EXPECT_TRUE(Ink(Px(80) - 1, top));
}

// A negative x continues where the pen stands; a right-aligned text ends
// where the previous box ended.
TEST_F(TextTest, NegativeXContinues) {
  prn->TextOutput(10, 20, "a");
  const int16_t end = prn->Page().BoxRight;
  prn->TextOutput(-1, 15, "b");
  EXPECT_EQ(prn->Page().BoxLeft, end);
  EXPECT_EQ(prn->Page().BoxRight, end + Px(15));
  const int16_t end2 = prn->Page().BoxRight;
  prn->TextOutput(-5, 0, "zentriert");
  EXPECT_EQ(prn->Page().BoxLeft, end2);
  EXPECT_EQ(prn->Page().BoxRight, end2 + Out().textWidth("zentriert"));
  const int16_t end3 = prn->Page().BoxRight;
  prn->GoXY(0, 30);  // the pen moves, the box end stays
  prn->TextOutput(-1, -10, "r");
  EXPECT_EQ(prn->Page().BoxRight, end3);
  EXPECT_EQ(prn->Page().BoxLeft, end3 - Px(10));
  // "textout" takes a negative x as it stands.
  prn->TextOutAt(-2, "neg");
  EXPECT_EQ(Out().penX(), Px(-2) + Out().textWidth("neg"));
  EXPECT_EQ(Listed().back(), "TO;-2;neg");
}

// A skipped text draws and records nothing but leaves the pen at the box end.
TEST_F(TextTest, SkippedTextMovesThePenOnly) {
  PassOver();
  prn->TextOutput(10, 20, "a");
  EXPECT_EQ(Out().penX(), Px(10) + Px(20));
  prn->TextOutAt(100, "b");
  EXPECT_EQ(Out().penX(), Px(10) + Px(20));
  EXPECT_TRUE(InkBounds().isNull());
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(prn->LastText(), "a");
}

// The canvas font follows the surface: pixels per inch from the vertical
// resolution times the scale, half to even; the size from the job's font.
TEST_F(EngineTest, CanvasFontFollowsResolutionAndScale) {
  struct Case {
    int ppi;
    double scale;
    int fontPpi;
    int height;  // of 10 points
  };
  for (const Case& c : {Case{300, 1.0, 300, -42}, Case{96, 1.0, 96, -13}, Case{96, 0.5, 48, -7},
                        Case{97, 0.5, 48, -7}, Case{99, 0.5, 50, -7}, Case{96, 1.5, 144, -20}}) {
    UsePreview(100, 100, c.ppi, c.scale);
    EXPECT_EQ(Out().font().pixelsPerInch(), c.fontPpi) << c.ppi << " " << c.scale;
    EXPECT_EQ(Out().font().height(), c.height) << c.ppi << " " << c.scale;
  }
}

// The job's font keeps 96 ppi: a size is stored through its height.
TEST_F(EngineTest, JobFontSizeGoesThroughItsHeight) {
  UsePreview();
  prn->ApplyFontSize(14);
  EXPECT_EQ(prn->Page().JobFont->height(), -19);
  EXPECT_EQ(prn->Page().JobFont->size(), 14);
  EXPECT_EQ(Out().font().height(), -58);
  prn->ApplyFontSize(-12);
  EXPECT_EQ(prn->Page().JobFont->size(), 12);
  MarkListed();
  prn->ApplyZoom(0.5, 1.0, false);  // a new zoom: size 0 rescales and records nothing
  prn->ApplyFontSize(0);
  EXPECT_EQ(Out().font().pixelsPerInch(), 150);
  EXPECT_EQ(Out().font().size(), 12);
  EXPECT_TRUE(Listed().empty());
}

// While recording, the printer's canvas measures in the job's font too.
TEST_F(EngineTest, RecordingGivesThePrinterTheFont) {
  UseRecording(300);
  prn->ExecuteCommand("font;Courier New;b;20");
  const peldo::Font& f = prn->MeasureCanvas().font();
  EXPECT_EQ(f.name(), "Courier New");
  EXPECT_TRUE(f.bold());
  EXPECT_EQ(f.size(), 20);
  EXPECT_EQ(prn->MeasureCanvas().textHeight("Xy"), Out().textHeight("Xy"));
  EXPECT_EQ(prn->MeasureCanvas().textWidth("abc"), Out().textWidth("abc"));
}

// Heights and widths come back on the 0.1 mm grid.
TEST_F(TextTest, Measurements) {
  const int h = Out().textHeight("Xy");
  EXPECT_DOUBLE_EQ(prn->LineHeightMm(),
                   RoundAway(static_cast<long double>(prn->PixelToMmY(h)) * 11) / 10.0);
  EXPECT_DOUBLE_EQ(prn->TextWidthMm("PLZ"), prn->PixelToMmX(Out().textWidth("PLZ")));
  prn->TextOutput(10, 50, "Anrede");
  EXPECT_DOUBLE_EQ(prn->LastTextWidthMm(), prn->TextWidthMm("Anrede"));
  EXPECT_DOUBLE_EQ(prn->TextWidthMm(""), 0.0);
}

// Lines left between the position and the bottom margin, truncated.
TEST_F(EngineTest, RemainingLines) {
  UsePreview(1000, 1500);  // 127 mm high at 300 dpi
  const double lh = prn->LineHeightMm();
  ASSERT_DOUBLE_EQ(lh, 4.6);
  prn->GoXY(0, 0);
  EXPECT_EQ(prn->RemainingLines(), 27);  // 127 / 4.6 = 27.6
  prn->ExecuteCommand("rand;6;6;6;6");
  EXPECT_EQ(prn->RemainingLines(), 25);  // 115 / 4.6 = 25.0
  prn->GoXY(0, 120);
  EXPECT_EQ(prn->RemainingLines(), -1);  // 7.0 - 12 = -5 mm: -1.08
}

}  // namespace
