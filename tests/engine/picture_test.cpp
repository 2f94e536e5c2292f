// "bild": bitmaps placed pixel for pixel, metafiles scaled into the
// rectangle, icons and bad files left out without a trace.
#include "engine_fixture.h"
#include "case_name.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

std::string Fixture(const std::string& name) { return peldo_test::DataPath("pictures", name); }

class PictureTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    UsePreview(800, 800, 300);
    MarkListed();
    Blacken(0, 0, 800, 800);
  }
  bool Red(int x, int y) {
    const QRgb c = Image().pixel(x, y);
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
  }
  bool White(int x, int y) { return Image().pixel(x, y) == qRgb(255, 255, 255); }
  bool Black(int x, int y) { return Image().pixel(x, y) == qRgb(0, 0, 0); }
  bool Untouched() {
    const QImage& im = Image();
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x)
        if (im.pixel(x, y) != qRgb(0, 0, 0))
          return false;
    return true;
  }
};

// One bitmap pixel per device pixel from the corner; the rest of the
// rectangle is white, nothing outside it changes.
TEST_F(PictureTest, BitmapIsCutOrExtendedNotScaled) {
  const std::string file = Fixture("bmp_8x6_red.bmp");
  prn->GoXY(5, 5);
  MarkListed();
  prn->ExecuteCommand("bild;10;10;30;30;" + file);
  const int x = prn->MmToPixelX(10), size = prn->MmToPixelX(20);  // 119, 237
  EXPECT_TRUE(Red(x, x));
  EXPECT_TRUE(Red(x + 7, x + 5));
  EXPECT_TRUE(White(x + 8, x));
  EXPECT_TRUE(White(x, x + 6));
  EXPECT_TRUE(White(x + size - 1, x + size - 1));
  EXPECT_TRUE(Black(x + size, x));
  EXPECT_TRUE(Black(x, x + size));
  EXPECT_TRUE(Black(x - 1, x));
  EXPECT_EQ(Out().penX(), prn->MmToPixelX(5));  // the pen goes back
  EXPECT_EQ(Listed(), (std::vector<std::string>{"Bild;10;10;30;30;" + file}));

  // On the screen 1 mm is 4 px: the rectangle cuts the bitmap, which keeps
  // its pixel size.
  UsePreview(800, 800, 96);
  Blacken(0, 0, 800, 800);
  prn->DrawPicture(0, 0, 1, 1, file);
  EXPECT_TRUE(Red(0, 0));
  EXPECT_TRUE(Red(3, 3));
  EXPECT_TRUE(Black(4, 0));
  EXPECT_TRUE(Black(0, 4));
  UsePreview(800, 800, 96);
  Blacken(0, 0, 800, 800);
  prn->DrawPicture(0, 0, 10, 10, file);
  EXPECT_TRUE(Red(7, 5));
  EXPECT_TRUE(White(8, 5));
  EXPECT_TRUE(White(7, 6));
}

// A metafile plays at the rectangle's size.
TEST_F(PictureTest, MetafileIsScaledIntoTheRectangle) {
  const std::string file = Fixture("wmf_black_frame.wmf");
  Whiten();
  prn->ExecuteCommand("bild;10;10;30;30;" + file);
  QRect ink = InkBounds();
  EXPECT_NEAR(ink.left(), 119, 1);
  EXPECT_NEAR(ink.top(), 119, 1);
  EXPECT_NEAR(ink.width(), 237, 2);
  EXPECT_NEAR(ink.height(), 237, 2);
  Whiten();
  prn->ExecuteCommand("bild;10;10;50;20;" + file);
  ink = InkBounds();
  EXPECT_NEAR(ink.width(), 473, 2);
  EXPECT_NEAR(ink.height(), 119, 2);
  EXPECT_EQ(Listed().size(), 2u);
}

// Files that cannot be shown draw nothing, record nothing and never crash.
class BadPictureTest : public PictureTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(BadPictureTest, LeavesNoTrace) {
  prn->ExecuteCommand("bild;10;10;30;30;" + Fixture(GetParam()));
  EXPECT_TRUE(Untouched());
  EXPECT_TRUE(Listed().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, BadPictureTest,
                         ::testing::Values("ico_16x16_blue.ico", "missing.bmp", "bmp_empty.bmp", "not_a_picture.png",
                                           "bmp_absurd_dimensions.bmp", "bmp_truncated.bmp", "bmp_negative_width.bmp",
                                           "bmp_header_only.bmp", "wmf_record_size_past_end.wmf",
                                           "wmf_record_size_zero.wmf", "wmf_truncated.wmf"), peldo_test::PrintedName());

// Nor do a folder and an empty name.
TEST_F(PictureTest, FolderAndNoNameLeaveNoTrace) {
  prn->ExecuteCommand("bild;10;10;30;30;" + std::string(PELDO_TEST_DATA) + "/pictures");
  prn->ExecuteCommand("bild;10;10;30;30;");
  EXPECT_TRUE(Untouched());
  EXPECT_TRUE(Listed().empty());
}

// The extension chooses the format in any case.
TEST_F(PictureTest, ExtensionInCapitals) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString upper = dir.filePath("RED.BMP");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(Fixture("bmp_8x6_red.bmp")), upper));
  prn->DrawPicture(0, 0, 10, 10, upper.toStdString());
  EXPECT_TRUE(Red(0, 0));
}

// On a page passed over nothing is loaded; after a cancel the line is
// recorded without loading the file.
TEST_F(PictureTest, SkippedPictures) {
  PassOver();
  Blacken(0, 0, 800, 800);
  prn->DrawPicture(0, 0, 10, 10, Fixture("bmp_8x6_red.bmp"));
  EXPECT_TRUE(Untouched());
  EXPECT_TRUE(Listed().empty());

  UseRecording();
  prn->Abort();
  prn->ExecuteCommand("bild;1;2;3;4;/nonexistent/missing.bmp");
  EXPECT_EQ(Transcript(), (std::vector<std::string>{"Bild;1;2;3;4;/nonexistent/missing.bmp"}));
}

}  // namespace
