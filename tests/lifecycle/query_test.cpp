// The value queries of an open job: every key, its text and its number.
#include "job_fixture.h"

#include "util/util.h"

#include <cctype>
#include <cmath>

namespace lifecycle_test {
namespace {

struct PositionCase {
  const char* go;       // moves the pen (recording at 300 pixels per inch)
  const char* key;
  const char* text;
  int32_t result;
};

class PositionQuery : public JobTest, public ::testing::WithParamInterface<PositionCase> {};

// 12.4 mm is pixel 147, read back as 12.5 mm; 13.4 mm is pixel 159, 13.5 mm;
// 29.9 mm is pixel 354, 30 mm. A half goes to the even neighbour.
TEST_P(PositionQuery, AnswersTextAndRoundedNumber) {
  const PositionCase& c = GetParam();
  ASSERT_EQ(_PRNCOM("begin"), 0);
  ASSERT_EQ(_PRNCOM(c.go), 0);
  int32_t result = 0;
  EXPECT_EQ(Answer(c.key, &result), c.text);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(_GETPRN(c.key), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PositionQuery,
    ::testing::Values(PositionCase{"go;12.4;13.4", "posx", "12.5", 12},
                      PositionCase{"go;12.4;13.4", "POSY", "13.5", 14},
                      PositionCase{"go;13.4;12.4", "posx", "13.5", 14},
                      PositionCase{"go;12.4;29.9", "pos", "12.5,30", 0},
                      PositionCase{"go;50;100", "pos", "50.1,100.1", 0},
                      PositionCase{"go;0;0", "posy", "0", 0},
                      PositionCase{"go;-12.4;0", "posx", "-12.5", -12}),
    [](const ::testing::TestParamInfo<PositionCase>& info) {
      std::string name = std::string(info.param.key) + "_after_" + info.param.go;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
          ch = '_';
      return name + "_" + std::to_string(info.index);
    });

TEST_F(JobTest, PositionUnderGermanSettingsHoldsThreeCommas) {
  peldo::SetSettings(peldo::FormatSettings::German());
  ASSERT_EQ(_PRNCOM("begin"), 0);
  ASSERT_EQ(_PRNCOM("go;12,4;29,9"), 0);
  EXPECT_EQ(Answer("pos"), "12,5,30");
  EXPECT_EQ(Answer("posx"), "12,5");
}

TEST_F(JobTest, PageAbortAndRemainingLines) {
  ASSERT_EQ(_PRNCOM("begin"), 0);
  int32_t result = 0;
  EXPECT_EQ(Answer("seite", &result), "1");
  EXPECT_EQ(result, 1);
  ASSERT_EQ(_PRNCOM("ff"), 0);
  EXPECT_EQ(_GETPRN("page"), 2);
  EXPECT_EQ(Answer("abbruch", &result), "0");
  EXPECT_EQ(result, 0);

  // The lines left shrink as the position moves down the page.
  const std::string atTop = Answer("zre", &result);
  EXPECT_EQ(atTop, std::to_string(result));
  EXPECT_GT(result, 10);
  ASSERT_EQ(_PRNCOM("lf;10"), 0);
  EXPECT_EQ(_GETPRN("zre"), result - 10);
}

// Asked again at the same position, the lines left follow what they are
// computed from: the margins, the font and the page, never an earlier answer.
TEST_F(JobTest, RemainingLinesAtOnePositionFollowMarginsFontAndPage) {
  ASSERT_EQ(_PRNCOM("begin"), 0);
  const auto at = [](const char* line) {
    EXPECT_EQ(_PRNCOM(line), 0) << line;
    EXPECT_EQ(_PRNCOM("go;20;50"), 0);
    return _GETPRN("zre");
  };
  const int32_t first = at("rand;6;6;6;6");
  EXPECT_GT(first, 10);
  EXPECT_LT(at("rand;6;6;6;60"), first);
  EXPECT_EQ(at("rand;6;6;6;6"), first);
  const int32_t bigger = at("fontsize;30");
  EXPECT_LT(bigger, first);
  EXPECT_EQ(at("ff"), bigger);
  EXPECT_EQ(at("fontsize;10"), first);
}

TEST_F(JobTest, TextMeasuresRoundAwayFromZero) {
  ASSERT_EQ(_PRNCOM("begin"), 0);
  ASSERT_EQ(_PRNCOM("T;20;0;Breite"), 0);
  struct Case {
    const char* key;
    double expectedMm;
  };
  TPrn* w = Window();
  for (const Case& c : {Case{"texth", w->Job.LineHeightMm()}, Case{"textl", w->Job.LastTextWidthMm()},
                        Case{"textls;Breite", w->Job.TextWidthMm("Breite")},
                        // The rest after the key is measured whole, separators included.
                        Case{"textls;PLZ;Ort", w->Job.TextWidthMm("PLZ;Ort")}}) {
    SCOPED_TRACE(c.key);
    int32_t result = 0;
    const std::string text = Answer(c.key, &result);
    EXPECT_EQ(text, peldo::FormatReal(c.expectedMm));
    ASSERT_GT(c.expectedMm, 0);
    EXPECT_EQ(result, static_cast<int32_t>(std::ceil(c.expectedMm)));
  }
  EXPECT_EQ(Answer("textl"), Answer("textls;Breite"));
}

TEST_F(JobTest, UnknownKeyAnswersZeroAndEmptiesTheBuffer) {
  ASSERT_EQ(_PRNCOM("begin"), 0);
  for (const char* key : {"", "unbekannt", " zre", "zre ", "textl2"}) {
    int32_t result = -5;
    EXPECT_EQ(Answer(key, &result), "") << key;
    EXPECT_EQ(result, 0) << key;
  }
}

}  // namespace
}  // namespace lifecycle_test
