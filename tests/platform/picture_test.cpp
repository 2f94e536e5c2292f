// Pictures: bitmaps at one pixel per device pixel, icons that refuse a size,
// metafiles scaled into their rectangle, and files that must draw nothing.
#include "graphics/RasterCanvas.h"
#include "platform/Canvas.h"
#include "platform/Picture.h"
#include "files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <cstring>
#include <string>

namespace {

const QRgb kGrey = qRgb(128, 128, 128);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

std::string Fixture(const std::string& name) { return peldo_test::DataPath("pictures", name); }

// A grey sheet, so that what a picture paints white can be told from what
// it leaves alone.
struct Sheet {
  explicit Sheet(int w = 300, int h = 200) : image(w, h, QImage::Format_RGB32) {
    image.fill(kGrey);
  }
  QImage& Draw(peldo::Picture& p, int x, int y) {
    peldo::ImageCanvas canvas(&image, 300, 300);
    p.Draw(canvas, x, y);
    canvas.flush();
    return image;
  }
  QImage image;
};

TEST(PictureBitmap, DrawsOnePixelPerDevicePixelAndWhiteBeyond) {
  peldo::Picture p;
  ASSERT_TRUE(p.Load(Fixture("bmp_3x2_colours.bmp")));
  EXPECT_FALSE(p.Empty());
  ASSERT_TRUE(p.SetSize(5, 4));  // larger than the bitmap: extended, not scaled
  Sheet sheet;
  const QImage& img = sheet.Draw(p, 2, 3);
  const QRgb expected[4][5] = {
      {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), kWhite, kWhite},
      {kBlack, qRgb(255, 255, 0), qRgb(0, 0, 255), kWhite, kWhite},
      {kWhite, kWhite, kWhite, kWhite, kWhite},
      {kWhite, kWhite, kWhite, kWhite, kWhite},
  };
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(img.pixel(2 + x, 3 + y), expected[y][x]) << x << "," << y;
  // Nothing outside the given size.
  for (auto [x, y] : {std::pair{1, 3}, {7, 3}, {2, 2}, {2, 7}})
    EXPECT_EQ(img.pixel(x, y), kGrey) << x << "," << y;
}

TEST(PictureBitmap, CutToASmallerSize) {
  peldo::Picture p;
  ASSERT_TRUE(p.Load(Fixture("bmp_3x2_colours.bmp")));
  ASSERT_TRUE(p.SetSize(2, 1));
  Sheet sheet;
  const QImage& img = sheet.Draw(p, 0, 0);
  EXPECT_EQ(img.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(1, 0), qRgb(0, 255, 0));
  EXPECT_EQ(img.pixel(2, 0), kGrey);
  EXPECT_EQ(img.pixel(0, 1), kGrey);
}

TEST(PictureBitmap, ExtensionChoosesTheFormatInAnyCase) {
  QTemporaryDir dir;
  const QString upper = dir.path() + "/BILD.BMP";
  const QString other = dir.path() + "/bild.png";
  ASSERT_TRUE(QFile::copy(QString::fromStdString(Fixture("bmp_3x2_colours.bmp")), upper));
  ASSERT_TRUE(QFile::copy(QString::fromStdString(Fixture("bmp_3x2_colours.bmp")), other));
  peldo::Picture p;
  EXPECT_TRUE(p.Load(upper.toStdString()));
  EXPECT_FALSE(p.Load(other.toStdString()));  // not one of the three formats
  EXPECT_TRUE(p.Empty());
  // A bitmap's bytes under a metafile's name are no metafile.
  const QString wmfName = dir.path() + "/bild.wmf";
  ASSERT_TRUE(QFile::copy(QString::fromStdString(Fixture("bmp_3x2_colours.bmp")), wmfName));
  EXPECT_FALSE(p.Load(wmfName.toStdString()));
}

TEST(PictureSize, RefusesSizesNotPositiveOrAbsurd) {
  const std::pair<int, int> bad[] = {{0, 5}, {5, 0}, {-3, 5}, {5, -1},
                                     {40000, 10}, {10, 40000}, {10000, 10000}};
  for (const char* file : {"bmp_3x2_colours.bmp", "wmf_rect_and_line.wmf"}) {
    peldo::Picture p;
    ASSERT_TRUE(p.Load(Fixture(file)));
    for (auto [w, h] : bad)
      EXPECT_FALSE(p.SetSize(w, h)) << file << " " << w << "x" << h;
    EXPECT_TRUE(p.SetSize(8000, 8000)) << file;  // a big page at 600 dpi
  }
}

TEST(PictureIcon, LoadsButCannotTakeASize) {
  peldo::Picture p;
  ASSERT_TRUE(p.Load(Fixture("ico_16x16_blue.ico")));
  EXPECT_FALSE(p.Empty());
  EXPECT_FALSE(p.SetSize(16, 16));
  EXPECT_FALSE(p.SetSize(32, 32));
  // An icon is no bitmap: the wrong extension does not load it either.
  QTemporaryDir dir;
  const QString asBmp = dir.path() + "/icon.bmp";
  ASSERT_TRUE(QFile::copy(QString::fromStdString(Fixture("ico_16x16_blue.ico")), asBmp));
  EXPECT_FALSE(p.Load(asBmp.toStdString()));
}

TEST(PictureFiles, BrokenOrHostileFilesLoadNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.bmp"));
  ASSERT_TRUE(QFile::link("/dev/zero", dir.path() + "/zero.bmp"));
  ASSERT_TRUE(QFile::link("/dev/zero", dir.path() + "/zero.wmf"));
  const std::string cases[] = {
      Fixture("no_such_file.bmp"),
      dir.path().toStdString() + "/folder.bmp",
      Fixture("not_a_bitmap.bmp"),
      Fixture("bmp_absurd_dimensions.bmp"),
      Fixture("bmp_truncated.bmp"),
      Fixture("not_a_metafile.wmf"),
      Fixture("wmf_truncated.wmf"),
      Fixture("wmf_record_size_past_end.wmf"),
      Fixture("wmf_record_size_zero.wmf"),
      Fixture("wmf_polygon_count_past_record.wmf"),
      Fixture("wmf_polypolygon_counts_past_record.wmf"),
      Fixture("wmf_text_longer_than_record.wmf"),
      Fixture("wmf_bitmap_absurd_dimensions.wmf"),
      Fixture("make_fixtures.py"),
      dir.path().toStdString() + "/zero.bmp",  // a device: endless bytes
      dir.path().toStdString() + "/zero.wmf",
      "",
  };
  for (const std::string& file : cases) {
    peldo::Picture p;
    EXPECT_FALSE(p.Load(file)) << file;
    EXPECT_TRUE(p.Empty()) << file;
    EXPECT_FALSE(p.SetSize(100, 100)) << file;
    Sheet sheet;
    const QImage before = sheet.image;
    EXPECT_EQ(sheet.Draw(p, 0, 0), before) << file;
  }
  // A failed load also drops the picture loaded before it.
  peldo::Picture p;
  ASSERT_TRUE(p.Load(Fixture("bmp_3x2_colours.bmp")));
  EXPECT_FALSE(p.Load(Fixture("wmf_truncated.wmf")));
  EXPECT_TRUE(p.Empty());
}

TEST(PictureMetafile, IsScaledIntoItsRectangle) {
  // Logical 1000 x 1000: a black square over the top-left quarter, a line
  // across the right half at three quarters of the height.
  for (const char* file : {"wmf_rect_and_line.wmf", "wmf_rect_and_line_no_placeable_header.wmf"}) {
    peldo::Picture p;
    ASSERT_TRUE(p.Load(Fixture(file))) << file;
    ASSERT_TRUE(p.SetSize(200, 100));
    Sheet sheet;
    const QImage& img = sheet.Draw(p, 10, 20);
    for (auto [x, y] : {std::pair{10, 20}, {109, 20}, {10, 69}, {109, 69}, {60, 45}})
      EXPECT_EQ(img.pixel(x, y), kBlack) << file << " square at " << x << "," << y;
    for (auto [x, y] : {std::pair{110, 20}, {10, 70}, {150, 45}})
      EXPECT_EQ(img.pixel(x, y), kGrey) << file << " outside the square at " << x << "," << y;
    for (int x : {111, 150, 208})
      EXPECT_EQ(img.pixel(x, 95), kBlack) << file << " line at " << x;
    EXPECT_EQ(img.pixel(150, 94), kGrey);
    EXPECT_EQ(img.pixel(150, 96), kGrey);
    EXPECT_EQ(img.pixel(215, 95), kGrey);  // clipped to the rectangle

    // Twice the size, twice as large.
    ASSERT_TRUE(p.SetSize(400, 200));
    Sheet big(500, 300);
    const QImage& img2 = big.Draw(p, 0, 0);
    EXPECT_EQ(img2.pixel(199, 99), kBlack);
    EXPECT_EQ(img2.pixel(201, 99), kGrey);
    EXPECT_EQ(img2.pixel(300, 150), kBlack);
  }
}

TEST(PictureMetafile, PlaysEveryKnownRecordAndStretchesItsBitmap) {
  peldo::Picture p;
  ASSERT_TRUE(p.Load(Fixture("wmf_shapes_text_and_bitmap.wmf")));
  ASSERT_TRUE(p.SetSize(400, 400));
  Sheet sheet(400, 400);
  const QImage& img = sheet.Draw(p, 0, 0);
  // The 2 x 2 bitmap stretched over the bottom-right quarter.
  EXPECT_EQ(img.pixel(250, 250), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(350, 250), qRgb(0, 255, 0));
  EXPECT_EQ(img.pixel(250, 350), qRgb(0, 0, 255));
  EXPECT_EQ(img.pixel(350, 350), kWhite);
  // Shapes in red and blue, and red text, in the other quarters.
  int red = 0, blue = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x) {
      const QRgb c = img.pixel(x, y);
      red += qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
      blue += qBlue(c) > 200 && qRed(c) < 80 && qGreen(c) < 80;
    }
  EXPECT_GT(red, 100);
  EXPECT_GT(blue, 20);
}

TEST(PictureMetafile, BadObjectIndexesAndAFullTableDrawWithWhatThereIs) {
  {
    peldo::Picture p;
    ASSERT_TRUE(p.Load(Fixture("wmf_object_index_out_of_range.wmf")));
    ASSERT_TRUE(p.SetSize(100, 100));
    Sheet sheet;
    EXPECT_EQ(sheet.Draw(p, 0, 0).pixel(25, 25), kBlack);  // the valid selection holds
  }
  {
    peldo::Picture p;
    ASSERT_TRUE(p.Load(Fixture("wmf_object_table_overflow.wmf")));
    ASSERT_TRUE(p.SetSize(100, 100));
    Sheet sheet;
    const QImage& img = sheet.Draw(p, 0, 0);
    // The brush found no place: the square keeps the white default brush.
    EXPECT_EQ(img.pixel(25, 25), kWhite);
    EXPECT_EQ(img.pixel(0, 25), kBlack);
  }
}

TEST(PictureDraw, NothingOnACanvasThatDrawsNothing) {
  for (const char* file : {"bmp_3x2_colours.bmp", "wmf_rect_and_line.wmf", "ico_16x16_blue.ico"}) {
    peldo::Picture p;
    ASSERT_TRUE(p.Load(Fixture(file)));
    p.SetSize(50, 50);
    peldo::Canvas measure(300, 300);
    p.Draw(measure, 0, 0);  // must neither draw nor crash
  }
  // A metafile without a size has nothing to play at.
  peldo::Picture p;
  ASSERT_TRUE(p.Load(Fixture("wmf_rect_and_line.wmf")));
  Sheet sheet;
  const QImage before = sheet.image;
  EXPECT_EQ(sheet.Draw(p, 0, 0), before);
}

}  // namespace

namespace {

// Damaged copies of the good files (bytes changed, cut off, record sizes
// rewritten) must load or fail, and draw, without reading out of bounds; the
// sanitizer build is what catches a fault here.
TEST(PictureFiles, DamagedCopiesNeverReadOutOfBounds) {
  QTemporaryDir dir;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (const char* name : {"wmf_shapes_text_and_bitmap.wmf", "wmf_rect_and_line.wmf",
                           "bmp_3x2_colours.bmp", "ico_16x16_blue.ico"}) {
    QFile f(QString::fromStdString(Fixture(name)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    const QString ext = QFileInfo(f.fileName()).suffix();
    for (int i = 0; i < 300; ++i) {
      QByteArray bad = good;
      switch (i % 3) {
        case 0:  // a few bytes changed
          for (int k = 0; k < 1 + static_cast<int>(next() % 4); ++k)
            bad[next() % bad.size()] = static_cast<char>(next());
          break;
        case 1:  // cut off
          bad.truncate(next() % bad.size());
          break;
        case 2: {  // a 32-bit size or count rewritten at an even offset
          const int at = static_cast<int>(next() % (bad.size() - 4)) & ~1;
          const uint32_t v = (next() & 1) ? next() : next() % 64;
          std::memcpy(bad.data() + at, &v, 4);
          break;
        }
      }
      const QString path = dir.path() + QString("/damaged-%1.").arg(i) + ext;
      QFile out(path);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(bad);
      out.close();
      peldo::Picture p;
      if (p.Load(path.toStdString()) && p.SetSize(60, 40)) {
        Sheet sheet(80, 60);
        sheet.Draw(p, 5, 5);
      }
    }
  }
}

}  // namespace
