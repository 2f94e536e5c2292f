// Lines, shapes, pictures and margins in pixels at 300 dpi.
#include "engine_fixture.h"
#include "case_name.h"
#include "../util/printable.h"

#include <QPainter>

namespace {

class DrawTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    UsePreview(1500, 1500);
  }
  // 100, 60, 120 and 80 mm at 300 dpi.
  static constexpr int L = 1182, T = 709, R = 1418, B = 945;

  // Dark pixels of one row or column between two coordinates (inclusive).
  int InkInRow(int y, int x1, int x2) {
    int n = 0;
    for (int x = x1; x <= x2; ++x)
      n += Ink(x, y);
    return n;
  }
  int InkInColumn(int x, int y1, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      n += Ink(x, y);
    return n;
  }
};

// A box is four lines from corner to corner, each without its end point.
TEST_F(DrawTest, BoxIsItsOutline) {
  prn->ExecuteCommand("draw;box;100;60;120;80");
  EXPECT_EQ(InkBounds(), QRect(QPoint(L, T), QPoint(R, B)));
  EXPECT_EQ(InkInRow(T, L, R), R - L + 1);
  EXPECT_EQ(InkInRow(B, L, R), R - L + 1);
  EXPECT_EQ(InkInColumn(L, T, B), B - T + 1);
  EXPECT_EQ(InkInColumn(R, T, B), B - T + 1);
  EXPECT_EQ(InkInRow((T + B) / 2, L + 1, R - 1), 0);
}

// A filled rectangle covers its left and top edge, not its right and bottom.
TEST_F(DrawTest, RectangleStaysInsideItsRight) {
  prn->ExecuteCommand("draw;rect;100;60;120;80");
  EXPECT_EQ(InkBounds(), QRect(QPoint(L, T), QPoint(R - 1, B - 1)));
  EXPECT_EQ(InkInRow((T + B) / 2, L + 1, R - 2), 0);
}

// So does an ellipse, inscribed in the same rectangle.
TEST_F(DrawTest, EllipseStaysInsideItsRight) {
  prn->ExecuteCommand("draw;E;100;60;120;80");
  EXPECT_EQ(InkBounds(), QRect(QPoint(L, T), QPoint(R - 1, B - 1)));
  // Inscribed: the corners stay white, the middle of each side is outlined.
  EXPECT_FALSE(Ink(L + 5, T + 5));
  EXPECT_TRUE(Ink(L, (T + B) / 2));
  EXPECT_TRUE(Ink((L + R) / 2, T));
  EXPECT_EQ(InkInRow((T + B) / 2, L + 2, R - 3), 0);
}

// Both diagonals from the first corner to the second; a circle of 20 mm in
// a 20 mm square with its diagonals.
TEST_F(DrawTest, LinesRunFromTheFirstCornerToTheSecond) {
  Run({"draw;l;100;60;120;80", "draw;L;120;60;100;80"});
  EXPECT_TRUE(Ink(L, T));
  EXPECT_TRUE(Ink(L + 100, T + 100));
  EXPECT_FALSE(Ink(R, B));  // the end point is left out
  EXPECT_TRUE(Ink(R, T));
  EXPECT_TRUE(Ink(R - 100, T + 100));
  EXPECT_FALSE(Ink(L, B));
}

// The eight kind words in any case; "ellipse" with two l and other words
// draw nothing. The pen stays where it was.
struct KindCase {
  std::string kind;
  bool draws;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << Printable(c.kind); }

class DrawKindTest : public DrawTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(DrawKindTest, DrawsOrNotAndLeavesThePen) {
  const KindCase& c = GetParam();
  prn->GoXY(10, 10);
  prn->DrawShape(c.kind, 100, 60, 120, 80);
  EXPECT_EQ(!InkBounds().isNull(), c.draws);
  EXPECT_EQ(Out().penX(), prn->MmToPixelX(10));
  EXPECT_EQ(Out().penY(), prn->MmToPixelY(10));
}

INSTANTIATE_TEST_SUITE_P(
    KindWords, DrawKindTest,
    ::testing::Values(KindCase{"line", true}, KindCase{"L", true}, KindCase{"elipse", true}, KindCase{"e", true},
                      KindCase{"RECT", true}, KindCase{"r", true}, KindCase{"Box", true}, KindCase{"b", true},
                      KindCase{"ellipse", false}, KindCase{"circle", false}, KindCase{"", false}), peldo_test::PrintedName());

// A filled shape hides a text beneath it; an outline does not.
TEST_F(DrawTest, RectHidesTextBeneath) {
  Run({"go;100;65", "T;101;18;Text", "draw;rect;100;60;120;80"});
  EXPECT_EQ(InkInRow(prn->MmToPixelY(65) + 20, L + 1, R - 2), 0);
}

TEST_F(DrawTest, BoxLeavesTextBeneathVisible) {
  Run({"go;100;65", "T;101;18;Text", "draw;box;100;60;120;80"});
  EXPECT_GT(InkInRow(prn->MmToPixelY(65) + 20, L + 1, R - 1), 0);
}

// Rules tied to the text line at 43 mm, whose cell is 48 px high: the
// middle, a percentage of the cell height (the product in 16 bits), a
// vertical line down; the pen stays.
class TextLineRuleTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    ASSERT_EQ(Out().textHeight("X"), 48);
    prn->GoXY(100, 43);
  }
  int top() const { return prn->MmToPixelY(43); }
};

struct RuleCase {
  std::string line;
  int belowTopPx;  // where the rule lies, from the top of the line's cell
};
void PrintTo(const RuleCase& c, std::ostream* os) { *os << Printable(c.line); }

class HorizontalRuleTest : public TextLineRuleTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(HorizontalRuleTest, LiesInTheCellAndLeavesThePen) {
  prn->ExecuteCommand(GetParam().line);
  const int y = top() + GetParam().belowTopPx;
  EXPECT_EQ(InkBounds(), QRect(QPoint(L, y), QPoint(R - 1, y)));
  EXPECT_EQ(Out().penX(), L);
  EXPECT_EQ(Out().penY(), top());
}

INSTANTIATE_TEST_SUITE_P(
    RulesOfTheTextLine, HorizontalRuleTest,
    ::testing::Values(RuleCase{"l;100;120", 24}, RuleCase{"hline;100;120;50", 24}, RuleCase{"hline;100;120;0", 0},
                      RuleCase{"hline;100;120;100", 48}, RuleCase{"hline;100;120;250", 120},
                      RuleCase{"hline;100;120;-50", -24},
                      // 1000 * 48 = 48000 wraps to -17536 in 16 bits.
                      RuleCase{"hline;100;120;1000", -175}), peldo_test::PrintedName());

TEST_F(TextLineRuleTest, VerticalLineRunsDownTheCell) {
  prn->ExecuteCommand("vline;110;100");
  EXPECT_EQ(InkBounds(), QRect(QPoint(1300, top()), QPoint(1300, top() + 47)));
}

// A second rule 0.4 mm lower makes a double rule.
TEST_F(TextLineRuleTest, SecondRuleLowerMakesADoubleRule) {
  Run({"l;100;120", "gorel;0;0.4", "l;100;120"});
  EXPECT_EQ(InkInColumn(1200, top(), top() + 60), 2);
  EXPECT_TRUE(Ink(1200, top() + 24 + 5));
}

// "bline" rules the line n line heights above the bottom margin and leaves
// the position at its start, wherever the position was.
TEST_F(DrawTest, BottomLineAboveTheMargin) {
  // 1500 px are 127 mm; 127 - 6 - 6 - 2 * 4.6 = 105.8, truncated to 105.
  Run({"rand;6;6;6;6", "go;50;10", "bline;20;80;2"});
  const int y = prn->MmToPixelY(105);
  EXPECT_EQ(Out().penX(), 0);
  EXPECT_EQ(Out().penY(), y);
  EXPECT_EQ(InkBounds(), QRect(QPoint(prn->MmToPixelX(20), y + 24), QPoint(prn->MmToPixelX(80) - 1, y + 24)));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Go;50;10", "Go;0;105", "L;20;80"}));
}

// The house: lines from the pen chain, each offset rounded on its own.
TEST_F(DrawTest, LinesFromThePenChain) {
  Run({"go;50;100", "lr;-40;0", "lr;20;-20", "lr;20;20", "lr;0;20", "lr;-40;0", "lr;0;-20"});
  // 50 mm is 591 px, 40 mm 473, 20 mm 237: the roof ends one pixel right.
  EXPECT_EQ(Out().penX(), 119);
  EXPECT_EQ(Out().penY(), 1182);
  EXPECT_TRUE(Ink(591, 1182));
  EXPECT_FALSE(Ink(590, 1170));
  EXPECT_TRUE(Ink(355, 945));                        // the ridge
  EXPECT_EQ(InkInRow(1182, 119, 591), 591 - 119 + 1);  // under the roof
  EXPECT_EQ(InkInColumn(592, 1182, 1418), 1418 - 1182 + 1);  // right wall
  EXPECT_EQ(InkInRow(1419, 119, 592), 592 - 119 + 1);         // ground
  EXPECT_EQ(InkInColumn(119, 1183, 1419), 1419 - 1183 + 1);   // left wall
}

// Lines to points: each from where the last one ended.
TEST_F(DrawTest, LinesToPointsFromThePenChain) {
  Run({"go;0;0", "lt;10;10", "lt;20;0"});
  EXPECT_EQ(Out().penX(), 237);
  EXPECT_TRUE(Ink(0, 0));
  EXPECT_TRUE(Ink(119, 119));
  EXPECT_FALSE(Ink(237, 0));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Go;0;0", "LT;10;10", "LT;20;0"}));
}

// Nothing is drawn on a page passed over or after a cancel.
TEST_F(DrawTest, SkippedDrawingDrawsAndRecordsNothing) {
  MarkListed();
  prn->Abort();
  Run({"l;1;50", "hline;1;50;50", "vline;10;100", "lt;50;50", "lr;10;10", "draw;rect;1;1;50;50",
       "TO;10;x", "T;10;10;x"});
  EXPECT_TRUE(InkBounds().isNull());
  EXPECT_TRUE(Listed().empty());
}

// The preview is never shifted by the margins.
TEST_F(DrawTest, MarginsLeaveThePreviewUnshifted) {
  Run({"rand;6;6;6;6", "go;0;0", "lt;10;0"});
  EXPECT_EQ(InkBounds(), QRect(QPoint(0, 0), QPoint(118, 0)));
}

}  // namespace
