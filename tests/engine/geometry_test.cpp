// Millimetre and pixel arithmetic, the position, the drawing size, the
// recording of lines and the output filter.
#include "engine_fixture.h"
#include "case_name.h"

#include "util/util.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace {

struct RoundCase {
  long double v;
  int32_t expected;
};
void PrintTo(const RoundCase& c, std::ostream* os) { *os << static_cast<double>(c.v); }

class RoundAwayTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundAwayTest, RoundsAwayFromZero) {
  EXPECT_EQ(RoundAway(GetParam().v), GetParam().expected) << static_cast<double>(GetParam().v);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RoundAwayTest,
    ::testing::Values(RoundCase{118.11L, 119}, RoundCase{793.70L, 794}, RoundCase{-118.11L, -119},
                      RoundCase{2.0L, 2}, RoundCase{-2.0L, -2}, RoundCase{0.0L, 0},
                      RoundCase{0.001L, 1}, RoundCase{-0.001L, -1},
                      // Out of range saturates instead of being undefined.
                      RoundCase{1e30L, std::numeric_limits<int32_t>::max()},
                      RoundCase{-1e30L, std::numeric_limits<int32_t>::min()},
                      RoundCase{std::numeric_limits<long double>::quiet_NaN(), 0}), peldo_test::PrintedName());

// The rounding as first written, with std::trunc: the fast path must give
// the same answer for every value, bit for bit.
int32_t ReferenceRoundAway(long double v) {
  if (std::isnan(v))
    return 0;
  const long double t = std::trunc(v);
  const long double r = t == v ? t : (v >= 0 ? t + 1 : t - 1);
  if (r >= static_cast<long double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<long double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

TEST(RoundAwayEquivalence, EqualsTheTruncatingFormOnRandomAndBoundaryValues) {
  std::mt19937_64 random(1997);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 40);
  for (int i = 0; i < 200000; ++i) {
    const long double v = static_cast<long double>(unit(random)) * std::pow(2.0L, exponent(random));
    ASSERT_EQ(RoundAway(v), ReferenceRoundAway(v)) << static_cast<double>(v);
    // Whole numbers and their nearest neighbours, where the rounding turns.
    const long double whole = std::trunc(v);
    for (long double w : {whole, std::nextafter(whole, 1e300L), std::nextafter(whole, -1e300L)})
      ASSERT_EQ(RoundAway(w), ReferenceRoundAway(w)) << static_cast<double>(w);
  }
  // What the engine computes: millimetres at the resolutions it meets.
  for (int ppi : {72, 96, 100, 150, 300, 600, 1200})
    for (int tenth = -30000; tenth <= 30000; ++tenth) {
      const long double px = ppi * (tenth / 10.0L) / 25.4L;
      ASSERT_EQ(RoundAway(px), ReferenceRoundAway(px)) << ppi << " " << tenth;
      const long double mm = 25.4L * tenth / ppi * 10;
      ASSERT_EQ(RoundAway(mm), ReferenceRoundAway(mm)) << ppi << " " << tenth;
    }
  for (long double edge : {2147483647.0L, 2147483647.5L, 2147483648.0L, -2147483648.0L,
                           -2147483647.5L, -2147483648.5L, 1e19L, -1e19L,
                           std::numeric_limits<long double>::infinity(),
                           -std::numeric_limits<long double>::infinity(),
                           std::numeric_limits<long double>::quiet_NaN(),
                           std::numeric_limits<long double>::denorm_min(), -0.0L})
    EXPECT_EQ(RoundAway(edge), ReferenceRoundAway(edge)) << static_cast<double>(edge);
}

// The conversions as first written, wholly in extended precision: the
// double arithmetic that now decides most values must give the same pixel
// and the same tenth of a millimetre for every input, bit for bit.
int32_t ReferenceMmToPixel(long double mm, int ppi, double scale) {
  return ReferenceRoundAway(ppi * mm / 25.4L * scale);
}

double ReferencePixelToMm(long double px, int ppi, double scale) {
  return static_cast<double>(ReferenceRoundAway(25.4L * px / ppi / scale * 10) / 10.0L);
}

void ExpectSameConversions(double value, int ppi, double scale) {
  ASSERT_EQ(peldo::MmToPixel(value, ppi, scale), ReferenceMmToPixel(value, ppi, scale))
      << value << " mm, " << ppi << " ppi, scale " << scale;
  const double mm = peldo::PixelToMm(value, ppi, scale);
  const double expected = ReferencePixelToMm(value, ppi, scale);
  // Compared as bits: -0.0 and 0.0 would pass an equality test.
  ASSERT_EQ(std::memcmp(&mm, &expected, sizeof mm), 0)
      << value << " px, " << ppi << " ppi, scale " << scale << ": " << mm << " vs " << expected;
}

TEST(ConversionEquivalence, EqualsTheExtendedFormOnGridsRandomAndBoundaryValues) {
  // The resolutions of screens, the built-in printers and CUPS queues, and
  // the preview's zoom factors (also odd ones a window size gives).
  const int ppis[] = {72, 96, 100, 120, 144, 150, 192, 200, 240, 300, 360, 600, 720, 1200};
  const double scales[] = {1.0, 0.25, 0.5, 0.75, 1.25, 1.5, 2.0, 3.0, 4.0, 0.1, 1.0 / 3, 0.6180339887};
  for (int ppi : ppis)
    for (double scale : scales) {
      // Millimetres on the tenth and hundredth grids hosts send, whole
      // pixels up to the 16-bit device range, and one inch and its multiples
      // where the exact value is a whole pixel.
      for (int tenth = -4000; tenth <= 4000; ++tenth) {
        ExpectSameConversions(tenth / 10.0, ppi, scale);
        ExpectSameConversions(tenth / 100.0, ppi, scale);
      }
      for (int px = -40000; px <= 40000; px += 7)
        ExpectSameConversions(px, ppi, scale);
      for (int inches = -20; inches <= 20; ++inches)
        ExpectSameConversions(25.4 * inches, ppi, scale);
    }
  std::mt19937_64 random(20261223);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-40, 40);
  std::uniform_int_distribution<int> ppi(1, 2400);
  std::uniform_int_distribution<int> pick(0, std::size(scales) - 1);
  for (int i = 0; i < 300000; ++i) {
    const double v = std::ldexp(unit(random), exponent(random));
    const double scale = i % 2 ? scales[pick(random)] : std::ldexp(unit(random), exponent(random) / 4);
    ExpectSameConversions(v, ppi(random), scale);
    // The neighbours of a value that lands on a whole pixel or tenth.
    const int p = ppi(random);
    const double onPixel = std::trunc(v) * 25.4 / p;
    for (double w : {onPixel, std::nextafter(onPixel, 1e300), std::nextafter(onPixel, -1e300)})
      ExpectSameConversions(w, p, 1.0);
  }
  // Where the double estimate cannot be trusted: tiny, huge, subnormal and
  // not-a-number inputs, zero scales and resolutions.
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {0.0, -0.0, 1e-310, -1e-310, 1e-300, 1e300, -1e300, 2147483647.0, 2e9, -2e9, inf,
                   -inf, std::numeric_limits<double>::quiet_NaN(), 0x1p-900, 0x1p900})
    for (double scale : {1.0, 0.0, 1e-300, 1e300, -1.0})
      for (int p : {0, -300, 1, 300, 1 << 21})
        ExpectSameConversions(v, p, scale);
}

// A tenth of a millimetre back as a double: dividing in double gives the
// same bits as dividing in extended precision and rounding once more. This
// holds for every 32-bit count of tenths (checked once over all of them);
// here over the range positions take and a random sample of the rest.
TEST(ConversionEquivalence, TenthsDivideAlikeInDoubleAndExtended) {
  auto same = [](int32_t k) {
    const double a = static_cast<double>(k / 10.0L);
    const double b = k / 10.0;
    return std::memcmp(&a, &b, sizeof a) == 0;
  };
  for (int32_t k = -(1 << 22); k <= (1 << 22); ++k)
    ASSERT_TRUE(same(k)) << k;
  std::mt19937 random(7);
  for (int i = 0; i < 1000000; ++i) {
    const auto k = static_cast<int32_t>(random());
    ASSERT_TRUE(same(k)) << k;
  }
  for (int32_t k : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
    ASSERT_TRUE(same(k)) << k;
}

// The memo of a job's conversions answers what the conversion itself gives,
// bit for bit: for positions that repeat (so that slots are hit and shared by
// colliding inputs), for zero of either sign and for not-a-number, and across
// changes of resolution and scale, which no slot may survive.
TEST(ConversionEquivalence, TheMemoAnswersAsTheConversion) {
  peldo::ConversionMemo<int32_t> toPixel;
  peldo::ConversionMemo<double> toMm;
  std::mt19937_64 random(31337);
  const int resolutions[] = {300, 96, 600};
  const double scales[] = {1.0, 0.5, -0.0, 0.0, 1.25};
  std::vector<double> positions = {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(), 1e300, -7.5};
  std::uniform_int_distribution<int> tenths(-20000, 20000);
  for (int i = 0; i < 300; ++i)
    positions.push_back(tenths(random) / 10.0);
  for (int round = 0; round < 200000; ++round) {
    const int ppi = resolutions[round / 20000 % 3];
    const double scale = scales[round / 7000 % 5];
    const double v = positions[random() % positions.size()];
    const int32_t px = toPixel.Get(v, ppi, scale, peldo::MmToPixel);
    ASSERT_EQ(px, peldo::MmToPixel(v, ppi, scale)) << v << " " << ppi << " " << scale;
    const double mm = toMm.Get(v, ppi, scale, peldo::PixelToMm);
    const double expected = peldo::PixelToMm(v, ppi, scale);
    ASSERT_EQ(std::memcmp(&mm, &expected, sizeof mm), 0) << v << " " << ppi << " " << scale;
  }
}

// The value asked last is answered again without its slot: only while the
// resolution and the scale (of either sign of zero) stay, and only for the
// same bits (0 and -0 differ).
TEST(ConversionEquivalence, TheLastValueIsAnsweredAgainOnlyAtItsResolution) {
  struct Ask {
    double v;
    int ppi;
    double scale;
  };
  const Ask asks[] = {{12.5, 300, 1.0}, {12.5, 300, 1.0},  {12.5, 96, 1.0},   {12.5, 96, 1.0},
                      {12.5, 96, 0.5},  {12.5, 96, 0.0},   {12.5, 96, -0.0},  {12.5, 96, -0.0},
                      {0.0, 96, 1.0},   {-0.0, 96, 1.0},   {-0.0, 96, 1.0},   {0.0, 96, 1.0},
                      {7.5, 600, 1.0},  {12.5, 600, 1.0},  {7.5, 600, 1.0},   {7.5, 300, 1.0}};
  peldo::ConversionMemo<int32_t> toPixel;
  peldo::ConversionMemo<double> toMm;
  for (const Ask& a : asks) {
    EXPECT_EQ(toPixel.Get(a.v, a.ppi, a.scale, peldo::MmToPixel), peldo::MmToPixel(a.v, a.ppi, a.scale))
        << a.v << " " << a.ppi << " " << a.scale;
    const double mm = toMm.Get(a.v, a.ppi, a.scale, peldo::PixelToMm);
    const double expected = peldo::PixelToMm(a.v, a.ppi, a.scale);
    EXPECT_EQ(std::memcmp(&mm, &expected, sizeof mm), 0) << a.v << " " << a.ppi << " " << a.scale;
  }
}

// The lines left on a page as first written, wholly in extended precision.
int16_t ReferenceWholeLines(double space, int top, int bottom, double height) {
  const long double lines = std::trunc((static_cast<long double>(space) - top - bottom) / height);
  if (std::isnan(lines))
    return -32768;
  if (lines > 32767)
    return 32767;
  if (lines < -32768)
    return -32768;
  return static_cast<int16_t>(lines);
}

TEST(ConversionEquivalence, WholeLinesEqualTheExtendedForm) {
  // Spaces on the tenth grid the page position gives, the margins "rand"
  // takes, line heights on the tenth grid; where a space is a whole number
  // of lines the quotient is exact and the rounding of each step decides.
  for (int height = 1; height <= 300; height += 7)
    for (int top : {0, 6, 25, -5, 32767})
      for (int bottom : {0, 6, -32768})
        for (int space = -3000; space <= 30000; space += 37) {
          const double h = height / 10.0;
          const double mm = space / 10.0;
          ASSERT_EQ(peldo::WholeLines(mm, top, bottom, h), ReferenceWholeLines(mm, top, bottom, h))
              << mm << " " << top << " " << bottom << " " << h;
          // A space of exactly n lines and its neighbours.
          const double exact = (space % 200) * h + top + bottom;
          for (double e : {exact, std::nextafter(exact, 1e300), std::nextafter(exact, -1e300)})
            ASSERT_EQ(peldo::WholeLines(e, top, bottom, h), ReferenceWholeLines(e, top, bottom, h))
                << e << " " << top << " " << bottom << " " << h;
        }
  std::mt19937_64 random(4711);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-30, 50);
  std::uniform_int_distribution<int> margin(-40000, 40000);
  for (int i = 0; i < 300000; ++i) {
    const double space = std::ldexp(unit(random), exponent(random));
    const double h = std::fabs(std::ldexp(unit(random), exponent(random) / 3)) + 0x1p-40;
    const int top = margin(random);
    const int bottom = margin(random) / 4;
    ASSERT_EQ(peldo::WholeLines(space, top, bottom, h), ReferenceWholeLines(space, top, bottom, h))
        << space << " " << top << " " << bottom << " " << h;
  }
  const double inf = std::numeric_limits<double>::infinity();
  for (double space : {inf, -inf, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(), 0.0, -0.0})
    for (double h : {1e-300, 0.1, 4.2, 1e300})
      EXPECT_EQ(peldo::WholeLines(space, 6, 6, h), ReferenceWholeLines(space, 6, 6, h)) << space << " " << h;
  // Where the quotient is no number the answer is still one: the bottom of
  // the range, as it always was.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct NoNumber {
    double space, h;
  };
  for (const NoNumber& c : {NoNumber{nan, 4.2}, NoNumber{12.0, nan}, NoNumber{12.0, 0.0},
                            NoNumber{inf, inf}, NoNumber{-inf, inf}})
    EXPECT_EQ(peldo::WholeLines(c.space, 6, 6, c.h), -32768) << c.space << " " << c.h;
}

TEST(ConversionEquivalence, TruncationOfADoubleEqualsTheExtendedForm) {
  auto reference = [](double v) { return peldo::ClampToInt32(std::trunc(static_cast<long double>(v))); };
  std::mt19937_64 random(99);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-10, 40);
  for (int i = 0; i < 200000; ++i) {
    const double v = std::ldexp(unit(random), exponent(random));
    ASSERT_EQ(peldo::TruncToInt32(v), reference(v)) << v;
  }
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {2147483647.0, 2147483647.5, 2147483648.0, -2147483648.0, -2147483648.5,
                   -2147483649.0, 0.999, -0.999, -0.0, inf, -inf,
                   std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300})
    EXPECT_EQ(peldo::TruncToInt32(v), reference(v)) << v;
}

struct MmCase {
  int ppi;
  double scale;
  long double mm;
  int32_t px;
};
void PrintTo(const MmCase& c, std::ostream* os) {
  *os << static_cast<double>(c.mm) << " mm at " << c.ppi << " ppi x " << c.scale;
}

class MmToPixelTest : public EngineTest, public ::testing::WithParamInterface<MmCase> {};

TEST_P(MmToPixelTest, BothAxes) {
  const MmCase c = GetParam();
  UsePreview(100, 100, c.ppi, c.scale);
  ASSERT_EQ(prn->Page().PixPerInchX, c.ppi);
  ASSERT_EQ(prn->ScaleX(), c.scale);
  EXPECT_EQ(prn->MmToPixelX(c.mm), c.px);
  EXPECT_EQ(prn->MmToPixelY(c.mm), c.px);
}

INSTANTIATE_TEST_SUITE_P(
    Values, MmToPixelTest,
    ::testing::Values(MmCase{300, 1.0, 10, 119}, MmCase{300, 1.0, -10, -119},
                      MmCase{96, 1.0, 210, 794}, MmCase{96, 1.0, 297, 1123},
                      MmCase{300, 1.0, 0, 0}, MmCase{300, 1.0, 50, 591},
                      MmCase{300, 1.0, 0.4L, 5},
                      // 25.4 mm is exactly one inch: no rounding up.
                      MmCase{300, 1.0, 25.4L, 300}, MmCase{96, 1.5, 297, 1684},
                      MmCase{96, 0.25, 297, 281}), peldo_test::PrintedName());

struct PxCase {
  int ppi;
  double scale;
  long double px;
  double mm;
};
void PrintTo(const PxCase& c, std::ostream* os) {
  *os << static_cast<double>(c.px) << " px at " << c.ppi << " ppi x " << c.scale;
}

class PixelToMmTest : public EngineTest, public ::testing::WithParamInterface<PxCase> {};

TEST_P(PixelToMmTest, OnATenthGridRoundedAway) {
  const PxCase c = GetParam();
  UsePreview(100, 100, c.ppi, c.scale);
  ASSERT_EQ(prn->Page().PixPerInchX, c.ppi);
  ASSERT_EQ(prn->ScaleX(), c.scale);
  EXPECT_DOUBLE_EQ(prn->PixelToMmX(c.px), c.mm);
  EXPECT_DOUBLE_EQ(prn->PixelToMmY(c.px), c.mm);
}

INSTANTIATE_TEST_SUITE_P(
    Values, PixelToMmTest,
    ::testing::Values(PxCase{96, 1.0, 794, 210.1}, PxCase{300, 1.0, 119, 10.1},
                      PxCase{300, 1.0, 591, 50.1}, PxCase{300, 1.0, 300, 25.4},
                      PxCase{300, 1.0, 0, 0}, PxCase{300, 1.0, -119, -10.1},
                      PxCase{300, 1.0, 1, 0.1}, PxCase{96, 2.0, 96, 12.7}), peldo_test::PrintedName());

// "go;50;100" reads back as 50.1 and 100.1 on the printer and on the screen.
TEST_F(EngineTest, PositionReadsBackOnTheGrid) {
  for (int ppi : {300, 96}) {
    UseRecording(ppi);
    prn->ExecuteCommand("go;50;100");
    prn->ReadPosition();
    EXPECT_DOUBLE_EQ(prn->Page().PosX, 50.1) << ppi;
    EXPECT_DOUBLE_EQ(prn->Page().PosY, 100.1) << ppi;
    EXPECT_EQ(prn->Page().BoxLeft, prn->MmToPixelX(50));
    EXPECT_EQ(prn->Page().BoxTop, prn->MmToPixelY(100));
  }
}

// Each relative move is rounded on its own, so small steps drift.
TEST_F(EngineTest, RelativeMovesRoundEachStep) {
  UseRecording(300);
  prn->ExecuteCommand("go;0;0");
  prn->ExecuteCommand("gorel;0;0.4");
  EXPECT_EQ(Out().penY(), 5);
  prn->ExecuteCommand("gorel;0;0.4");
  prn->ExecuteCommand("gorel;0;0.4");
  EXPECT_EQ(Out().penY(), 15);  // 1.2 mm given at once is 15 px as well
  prn->ExecuteCommand("gorel;-0.1;0");
  EXPECT_EQ(Out().penX(), -2);
}

// Device coordinates are 16 bits: 3000 mm at 300 dpi (35434 px) wraps.
TEST_F(EngineTest, DeviceCoordinatesKeepTheLow16Bits) {
  UseRecording(300);
  prn->GoXY(3000, -3000);
  EXPECT_EQ(Out().penX(), peldo::Narrow16(35434));
  EXPECT_EQ(Out().penY(), peldo::Narrow16(-35434));
}

// Moving is never skipped: a page passed over still leaves its position.
TEST_F(EngineTest, MovesHappenOnPagesPassedOver) {
  UsePreview();
  PassOver();
  prn->GoXY(10, 10);
  prn->GoRel(10, 0);
  EXPECT_EQ(Out().penX(), 238);  // two 10 mm steps of 119 px (20 mm at once is 237)
  EXPECT_TRUE(Listed().empty());
}

TEST_F(EngineTest, DrawSizeOfTheSurface) {
  UsePreview(700, 900);
  prn->ReadDrawSize();
  EXPECT_EQ(prn->Page().DrawWidth, 700);
  EXPECT_EQ(prn->Page().DrawHeight, 900);

  // Outside the preview the printer's page, or a 100 mm square when the
  // printer cannot say.
  for (const bool known : {true, false}) {
    NewJob(300, QSize(70000, 1234));
    printer->pageKnown = known;
    prn->ReadDrawSize();
    if (known) {
      EXPECT_EQ(prn->Page().DrawWidth, peldo::Narrow16(70000));
      EXPECT_EQ(prn->Page().DrawHeight, peldo::Narrow16(1234));
    } else {
      EXPECT_EQ(prn->Page().DrawWidth, prn->MmToPixelX(100));
      EXPECT_EQ(prn->Page().DrawHeight, prn->MmToPixelY(100));
    }
  }
}

// The first recorded line creates the transcript (private to the user);
// every line ends in CR LF and is kept whole, however long.
TEST_F(EngineTest, RecordingCreatesTheTranscriptAndKeepsLinesWhole) {
  ASSERT_TRUE(transcriptName.empty());
  UseRecording();
  const std::string longLine = "T;0;0;" + std::string(300, 'x');
  ASSERT_FALSE(transcriptName.empty());
  struct stat st {};
  ASSERT_EQ(stat(transcriptName.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  prn->RecordCommand(longLine);
  // A line break in a host's text must not split the line into two commands.
  prn->RecordCommand("T;1;2;a\nff\r\nb");
  // The recording pass has no shown page.
  EXPECT_TRUE(prn->ShownPageLines().empty());
  prn->ExecuteCommand("begin;1");
  ASSERT_TRUE(prn->Printing());
  prn->RecordCommand("not while printing");
  EXPECT_EQ(WholeTranscript(), (std::vector<std::string>{"Go;0;0", "Font;Arial;;10", longLine, "T;1;2;a ff  b"}));
}

// The break is found wherever it stands: the line is looked at eight bytes
// at a time, then byte by byte.
TEST_F(EngineTest, ALineBreakAnywhereInARecordedLineBecomesABlank) {
  UseRecording();
  std::vector<std::string> expected = WholeTranscript();
  for (const char lineBreak : {'\n', '\r'})
    for (size_t at = 0; at < 19; ++at) {
      std::string line = "T;0;0;" + std::string(13, 'x');
      line[at] = lineBreak;
      prn->RecordCommand(line);
      line[at] = ' ';
      expected.push_back(line);
    }
  EXPECT_EQ(WholeTranscript(), expected);
}

TEST_F(EngineTest, ShownPageListTakesTheLinesOfTheShownPageOnly) {
  UsePreview();
  const std::vector<std::string> recorded = WholeTranscript();
  prn->RecordCommand("a");
  prn->ExecuteCommand("ff");
  ASSERT_EQ(prn->Page().CurPage, 2);
  prn->RecordCommand("b");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(WholeTranscript(), recorded);  // the preview writes no transcript
}

TEST_F(EngineTest, OutputFilter) {
  UseRecording();
  EXPECT_FALSE(prn->SkipOutput());
  UsePreview();
  EXPECT_FALSE(prn->SkipOutput());
  PassOver();
  EXPECT_TRUE(prn->SkipOutput());
  prn->ExecuteCommand("ff");
  ASSERT_EQ(prn->Page().CurPage, 2);
  EXPECT_FALSE(prn->SkipOutput());

  // A cancel in the progress window aborts a recording or printing pass.
  FakeProgress gauge;
  prn->SetProgress(&gauge);
  gauge.cancelled = true;
  EXPECT_FALSE(prn->SkipOutput());  // the preview does not listen to it
  EXPECT_FALSE(prn->Aborted());
  prn->ExecuteCommand("begin");
  ASSERT_TRUE(prn->Recording());
  EXPECT_TRUE(prn->SkipOutput());
  EXPECT_TRUE(prn->Aborted());
  gauge.cancelled = false;
  EXPECT_TRUE(prn->SkipOutput());  // aborted stays aborted
  prn->SetProgress(nullptr);
}

// The progress bar follows the whole millimetres of y while it is shown.
TEST_F(EngineTest, GoMovesTheProgressBar) {
  UseRecording();
  FakeProgress gauge;
  prn->SetProgress(&gauge);
  gauge.Open("Ausgabe: ", 297, true);
  prn->GoXY(0, 120.9);
  EXPECT_EQ(gauge.position, 120);
  prn->GoRel(0, 50);  // relative moves leave the bar
  EXPECT_EQ(gauge.position, 120);
  gauge.Close();
  prn->GoXY(0, 10);
  EXPECT_EQ(gauge.position, 120);
  prn->SetProgress(nullptr);
}

}  // namespace
