// Text metrics from the font files: they must measure what Qt measured for
// the same unhinted, unkerned fonts (so that texts keep their positions),
// and every surface must lay a text out as the printer does.
#include "graphics/RasterCanvas.h"
#include "platform/Canvas.h"
#include "platform/FontMetrics.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

struct FaceCase {
  const char* family;
  int styles;
};

const FaceCase kFaces[] = {
    {"Arial", 0},
    {"Arial", peldo::fsBold},
    {"Arial", peldo::fsItalic},
    {"Arial", peldo::fsBold | peldo::fsItalic},
    {"Times New Roman", 0},
    {"Times New Roman", peldo::fsBold},
    {"Courier New", 0},
    {"Courier New", peldo::fsItalic},
};

const char* const kTexts[] = {
    "",
    "Artikel 1234",
    "mit Längenbegrenzung",
    "ÄÖÜ äöü ß € 1.234,50",
    "WAVE AVAYA Tee",
    "iiiiiiiiiiIIIIIIIIII",
    "Datum: 23.12.2026",
};

QFont QtFont(const FaceCase& f, int pixelSize) {
  peldo::Font font;
  font.setName(f.family);
  font.setStyles(f.styles);
  font.setHeight(-pixelSize);
  return peldo::ToQFont(font);
}

TEST(FontMetricsTest, WidthsAndCellsAreThoseQtMeasures) {
  // Every face the demonstration uses, at the sizes of screen, PNG printer,
  // PDF printer and a zoomed preview.
  for (const FaceCase& f : kFaces) {
    for (int px : {7, 9, 13, 17, 21, 29, 42, 50, 58, 83, 100, 125, 167, 250}) {
      const QFont qf = QtFont(f, px);
      const QFontMetrics qm(qf);
      const QFontMetricsF qmf(qf);
      const peldo::FontMetrics& m = peldo::FontMetrics::Get(f.family, f.styles, px);
      SCOPED_TRACE(std::string(f.family) + " styles " + std::to_string(f.styles) + " px " +
                   std::to_string(px));
      EXPECT_EQ(m.ascentPx(), static_cast<int>(std::ceil(qmf.ascent() - 1e-6)));
      EXPECT_EQ(m.descentPx(), static_cast<int>(std::ceil(qmf.descent() - 1e-6)));
      for (const char* t : kTexts)
        EXPECT_EQ(m.textWidthPx(t), qm.horizontalAdvance(QString::fromUtf8(t))) << t;
    }
  }
}

TEST(FontMetricsTest, RandomTextsMeasureAsQtDoes) {
  // Letters, digits, punctuation and the German letters in random strings.
  const std::u32string alphabet =
      U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-+/()%&§$€äöüÄÖÜß'\"!?";
  std::mt19937 random(4711);
  std::uniform_int_distribution<size_t> letter(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(1, 40);
  for (const FaceCase& f : kFaces) {
    for (int px : {13, 42, 63}) {
      const QFontMetrics qm(QtFont(f, px));
      const peldo::FontMetrics& m = peldo::FontMetrics::Get(f.family, f.styles, px);
      for (int i = 0; i < 200; ++i) {
        std::u32string s;
        for (int n = length(random); n > 0; --n)
          s += alphabet[letter(random)];
        const QString q = QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size()));
        const std::string utf8 = q.toStdString();
        ASSERT_EQ(m.textWidthPx(utf8), qm.horizontalAdvance(q)) << f.family << " " << px << " " << utf8;
      }
    }
  }
}

// The kept bits say what the bearings say, asked in any order and again;
// the italic faces have characters whose ink leaves the advance.
TEST(FontMetricsTest, InkBitsOfAsciiAreThoseOfTheBearings) {
  std::mt19937 random(7);
  int outside = 0;
  for (const FaceCase& f : kFaces) {
    const peldo::FontFace& face =
        peldo::FontFace::Resolve(f.family, f.styles & peldo::fsBold, f.styles & peldo::fsItalic);
    std::vector<int> codes(256);
    for (int i = 0; i < 256; ++i)
      codes[i] = i % 128;
    std::shuffle(codes.begin(), codes.end(), random);
    for (int c : codes) {
      int left = 0, right = 0;
      face.bearings(face.glyph(static_cast<char32_t>(c)), left, right);
      const auto ascii = static_cast<unsigned char>(c);
      ASSERT_EQ(face.inkStartsWithin(ascii), left >= 0) << f.family << " " << f.styles << " " << c;
      ASSERT_EQ(face.inkEndsWithin(ascii), right >= 0) << f.family << " " << f.styles << " " << c;
      outside += left < 0 || right < 0;
    }
  }
  EXPECT_GT(outside, 0);
}

TEST(FontMetricsTest, FamiliesResolveToTheirMetricCompatibleFaces) {
  EXPECT_NE(peldo::FontFace::Resolve("Arial", false, false).path().find("LiberationSans-Regular"),
            std::string::npos);
  EXPECT_NE(peldo::FontFace::Resolve("times new roman", true, false).path().find("LiberationSerif-Bold"),
            std::string::npos);
  EXPECT_NE(peldo::FontFace::Resolve("Courier New", false, true).path().find("LiberationMono-Italic"),
            std::string::npos);
  // A family nobody has still measures: the system's default face.
  const peldo::FontMetrics& unknown = peldo::FontMetrics::Get("keine solche Schrift", 0, 42);
  EXPECT_GT(unknown.textWidthPx("abc"), 0);
  EXPECT_GT(unknown.heightPx(), 0);
}

TEST(FontMetricsTest, BadUtf8CountsAsOneReplacementCharacterPerByte) {
  const peldo::FontMetrics& m = peldo::FontMetrics::Get("Arial", 0, 42);
  const int64_t replacement = m.charAdvance64(0xFFFD);
  EXPECT_EQ(m.textWidth64("a\xff" "b"), m.charAdvance64('a') + replacement + m.charAdvance64('b'));
  // A sequence cut short, and an overlong encoding of '/'.
  EXPECT_EQ(m.textWidth64("\xc3"), replacement);
  EXPECT_EQ(m.textWidth64("\xc0\xaf"), 2 * replacement);
}

// The preview lays texts out at the printer's resolution: the same text is
// as wide, relative to the page, on the screen as on paper, so a box cuts it
// at the same letter.
TEST(FontMetricsTest, APreviewCanvasMeasuresAsThePrinterScaledToTheScreen) {
  peldo::Canvas printer(300, 300);
  peldo::Font f;
  f.setPixelsPerInch(300);
  f.setSize(10);
  printer.setFont(f);

  QImage image(800, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  peldo::ImageCanvas screen(&image, 96, 96);
  peldo::Font s;
  s.setPixelsPerInch(96);
  s.setSize(10);
  screen.setFont(s);
  screen.setLayoutResolution(300);

  for (const char* t : {"mit Längenbegrenzung", "Artikel 1234", "WWWWWWWWWW"}) {
    const int onPaper = printer.textWidth(t);
    EXPECT_EQ(screen.textWidth(t), static_cast<int>(std::lround(onPaper * 96.0 / 300))) << t;
  }
  EXPECT_EQ(screen.textHeight("Xy"), static_cast<int>(std::lround(printer.textHeight("Xy") * 96.0 / 300)));

  // Without a layout resolution the screen measures its own, smaller font.
  peldo::Canvas own(96, 96);
  own.setFont(s);
  EXPECT_LT(own.textWidth("mit Längenbegrenzung"), screen.textWidth("mit Längenbegrenzung"));

  // And it draws: ink lands within the measured box.
  screen.textRect(10, 10, 10 + screen.textWidth("Artikel"), 10 + screen.textHeight("Artikel"), 10, 10,
                  "Artikel");
  screen.flush();
  int inked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        ++inked;
        EXPECT_GE(x, 10);
        EXPECT_LT(x, 10 + screen.textWidth("Artikel") + 1);
      }
  EXPECT_GT(inked, 20);
}

// The edges a search marks a part of a text by are the widths of the text's
// prefixes, in UTF-16 units (a character beyond the BMP has two at one
// place), on a canvas that lays out at its own resolution and on one that
// lays out at the printer's.
TEST(FontMetricsTest, TextEdgesAreThePrefixWidths) {
  for (const int layoutPpi : {0, 300}) {
    SCOPED_TRACE(layoutPpi);
    peldo::Canvas canvas(96, 96);
    peldo::Font f;
    f.setSize(11);
    canvas.setFont(f);
    canvas.setLayoutResolution(layoutPpi);
    const std::string text = "Grüße \xF0\x9D\x84\x9E aus Köln \xff!";
    QString units;
    std::vector<int> edges;
    canvas.textEdges(text, units, edges);
    EXPECT_EQ(units, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    ASSERT_EQ(edges.size(), static_cast<size_t>(units.size()) + 1);
    EXPECT_EQ(edges.back(), canvas.textWidth(text));
    for (qsizetype i = 0; i < units.size(); ++i) {
      if (units[i].isLowSurrogate()) {
        EXPECT_EQ(edges[i], edges[i - 1]);
        continue;
      }
      const QByteArray prefix = units.left(i).toUtf8();
      EXPECT_EQ(edges[i], canvas.textWidth({prefix.data(), static_cast<size_t>(prefix.size())})) << i;
    }
  }
}

}  // namespace
