// What the readers people use make of our files: poppler, ghostscript,
// MuPDF and pypdf each extract exactly the text the host sent (a cut text:
// what shows; a character no face has: U+FFFD), with no warning; and a
// glyph taken from another face shows in the PDF where the preview and the
// PNG printer (Qt) show it.
#include "graphics/RasterCanvas.h"
#include "platform/Canvas.h"
#include "platform/FontMetrics.h"
#include "pdf/PdfCanvas.h"
#include "pdf/PdfWriter.h"

#include "files.h"
#include "processes.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using peldo::Canvas;
using peldo::PdfCanvas;
using peldo::PdfWriter;

bool Have(const char* tool) { return !QStandardPaths::findExecutable(tool).isEmpty(); }

// A 300-dpi canvas over a writer, as the PDF printer sets it up.
struct Document {
  Document(peldo::ByteSink& sink, double widthPt, double heightPt)
      : writer(sink, {"Leser"}), pdf(writer, 300, widthPt, heightPt), canvas(300, 300) {
    canvas.setBackend(&pdf);
    pdf.BeginPage();
  }
  void Font(const char* face, int styles, int points) {
    peldo::Font f;
    f.setName(face);
    f.setStyles(styles);
    f.setPixelsPerInch(300);
    f.setSize(points);
    canvas.setFont(f);
  }
  PdfWriter writer;
  PdfCanvas pdf;
  Canvas canvas;
};

// The characters of a text but its blanks, sorted: readers differ in where
// they break lines and put spaces, never in the characters.
std::u32string Ink(const std::string& utf8) {
  std::u32string out;
  peldo::ForEachCodePoint(utf8, [&](char32_t c) {
    if (c > 0x20 && c != 0xA0)
      out += c;
  });
  std::sort(out.begin(), out.end());
  return out;
}

std::string Utf8(const std::u32string& s) {
  return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size())).toStdString();
}

struct Reader {
  const char* name;
  const char* tool;  // must be installed
  const char* command;  // sh: $0 the PDF, $1 where its text goes
  // Ghostscript's text device turns a character beyond the BMP (a
  // surrogate pair in the ToUnicode map) into others, whoever wrote the
  // file: those are left out of its comparison.
  bool bmpOnly = false;
};

// Each reader's text and what it said on standard error. MuPDF's Debian
// build says "ICC support is not available" for every file it opens.
const Reader kReaders[] = {
    {"poppler", "pdftotext", "pdftotext -enc UTF-8 \"$0\" \"$1\""},
    {"ghostscript", "gs", "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=txtwrite -sOutputFile=\"$1\" \"$0\"", true},
    {"mupdf", "mutool", "mutool draw -q -F text -o \"$1\" \"$0\" 2>&1 | grep -v '^warning: ICC support is not available$' >&2"},
    {"pypdf", "/usr/bin/python3",
     "/usr/bin/python3 -W always -c 'import sys, pypdf\n"
     "r = pypdf.PdfReader(sys.argv[1], strict=True)\n"
     "with open(sys.argv[2], \"w\", encoding=\"utf-8\") as f: f.write(\"\\n\".join(p.extract_text() for p in r.pages))' "
     "\"$0\" \"$1\""},
};

bool HavePypdf() {
  int exit = 0;
  peldo_test::RunTool("/usr/bin/python3", {"-c", "import pypdf"}, &exit);
  return exit == 0;
}

// Every installed reader extracts 'expected' (compared as Ink) from the file
// and warns of nothing.
void ExpectEveryReaderReads(const std::string& path, const std::string& expected) {
  int readers = 0;
  for (const Reader& r : kReaders) {
    if (!Have(r.tool) || (std::string(r.name) == "pypdf" && !HavePypdf()))
      continue;
    SCOPED_TRACE(r.name);
    ++readers;
    const std::string out = path + "." + r.name + ".txt";
    const std::string err = peldo_test::RunTool(
        "sh", {"-c", QString::fromStdString(std::string(r.command) + " 2>&1 >/dev/null"),
               QString::fromStdString(path), QString::fromStdString(out)});
    EXPECT_EQ(err, "") << "warnings";
    std::u32string got = Ink(peldo_test::ReadBytes(out));
    std::u32string want = Ink(expected);
    if (r.bmpOnly) {
      const size_t beyond = static_cast<size_t>(std::count_if(want.begin(), want.end(), [](char32_t c) { return c >= 0x10000; }));
      want.erase(std::remove_if(want.begin(), want.end(), [](char32_t c) { return c >= 0x10000; }), want.end());
      // What it made of them is left out too, a few characters each.
      std::u32string kept;
      std::map<char32_t, size_t> wanted;
      for (char32_t c : want)
        ++wanted[c];
      for (char32_t c : got)
        if (wanted[c] > 0 ? (--wanted[c], true) : false)
          kept += c;
      EXPECT_LE(got.size() - kept.size(), 4 * beyond) << "more than the characters beyond the BMP went astray";
      got = kept;
    }
    if (got != want) {
      std::u32string missing, extra;
      std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
      std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
      ADD_FAILURE() << "missing: " << Utf8(missing) << "\nextra: " << Utf8(extra);
    }
  }
  if (readers == 0)
    GTEST_SKIP() << "no reader installed (poppler-utils, ghostscript, mupdf-tools, python3-pypdf)";
}

// Over 400 distinct characters of one face, more than one font's 256 codes.
std::vector<std::string> ManyGlyphs() {
  std::vector<char32_t> chars;
  for (char32_t c = 0x21; c <= 0x7E; ++c)
    chars.push_back(c);
  for (char32_t c = 0xA1; c <= 0x17F; ++c)
    if (c != 0xAD && c != 0x132 && c != 0x133 && c != 0x149 && c != 0x17F)  // soft hyphen, ligatures
      chars.push_back(c);
  for (char32_t c = 0x391; c <= 0x3A9; ++c)
    if (c != 0x3A2)
      chars.push_back(c);
  for (char32_t c = 0x410; c <= 0x44F; ++c)
    chars.push_back(c);
  std::vector<std::string> lines;
  for (size_t i = 0; i < chars.size(); i += 50) {
    const size_t n = std::min<size_t>(50, chars.size() - i);
    lines.push_back(QString::fromUcs4(&chars[i], static_cast<qsizetype>(n)).toStdString());
  }
  return lines;
}

struct Line {
  const char* face;
  int styles;
  const char* text;
  const char* extracted;  // null: the text itself
};

const Line kLines[] = {
    {"Arial", 0, "Größe ÄÖÜ äöü ß ẞ € 1.234,50 „Zitat“ – — … (Klammern) \\", nullptr},
    {"Arial", peldo::fsBold, "Fett: Straße 12, 34 % & 5 $", nullptr},
    {"Arial", peldo::fsItalic, "Kursiv: Ελληνικά und Кириллица", nullptr},
    {"Arial", peldo::fsBold | peldo::fsItalic, "Fett kursiv: 0123456789 !\"#'*+-./:;<=>?@", nullptr},
    {"Times New Roman", 0, "Times: Größe ẞ € – — … 😀", nullptr},
    {"Times New Roman", peldo::fsBold, "Times fett: „Ärger“", nullptr},
    {"Times New Roman", peldo::fsItalic, "Times kursiv: Øre Œuvre", nullptr},
    {"Times New Roman", peldo::fsBold | peldo::fsItalic, "Times fett kursiv: ÿ ž š", nullptr},
    {"Courier New", 0, "Courier: 1.234,50 €", nullptr},
    {"Courier New", peldo::fsBold, "Courier fett: [x] {y}", nullptr},
    {"Courier New", peldo::fsItalic, "Courier kursiv: ~ ^ `", nullptr},
    {"Courier New", peldo::fsBold | peldo::fsItalic, "Courier fett kursiv: | _", nullptr},
    {"Nimbus Roman", 0, "CFF: Größe € (1)", nullptr},
    {"Arial", 0, "Emoji: 😀 und 😀 fett", nullptr},
    {"Arial", peldo::fsBold, "Fett 😀", nullptr},
    // U+0378 is no character at all, U+E000 one of private use: no face
    // has either, and both copy as the replacement character they show.
    {"Arial", 0, "keins: \u0378 \uE000 Ende", "keins: \uFFFD \uFFFD Ende"},
};

TEST(PdfReadersTest, EveryReaderExtractsWhatTheHostSent) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("readers.pdf").toStdString();
  std::string expected;
  peldo::StringSink sink;
  {
    Document d(sink, 595, 842);
    int y = 150;
    for (const Line& line : kLines) {
      d.Font(line.face, line.styles, 10);
      d.canvas.textOut(150, y, line.text);
      expected += line.extracted ? line.extracted : line.text;
      y += 60;
    }
    d.Font("Arial", 0, 9);
    for (const std::string& line : ManyGlyphs()) {
      d.canvas.textOut(150, y, line);
      expected += line;
      y += 55;
    }
    // A text cut at its box on both sides: only "sichtbar" shows.
    d.Font("Arial", 0, 10);
    const int x = 150;
    const int left = x + d.canvas.textWidth("weg ");
    const int right = left + d.canvas.textWidth("sichtbar ") + 1;
    d.canvas.textRect(left, y, right, y + 48, x, y, "weg sichtbar abgeschnitten");
    expected += "sichtbar";
    // Rules, boxes, an ellipse and a picture with alpha around the texts.
    d.canvas.moveTo(150, y + 80);
    d.canvas.lineTo(2000, y + 80);
    d.canvas.rectangle(150, y + 100, 900, y + 300);
    d.canvas.ellipse(1000, y + 100, 1500, y + 300);
    QImage alpha(60, 40, QImage::Format_ARGB32);
    alpha.fill(qRgba(200, 30, 30, 120));
    d.canvas.drawImage(1600, y + 100, alpha);
    d.canvas.textRect(170, y + 150, 880, y + 198, 170, y + 150, "im Kasten");
    expected += "im Kasten";
    ASSERT_TRUE(d.writer.Finish());
  }
  ASSERT_TRUE(peldo_test::WriteBytes(path, sink.bytes));
  ExpectEveryReaderReads(path, expected);
}

TEST(PdfReadersTest, ALandscapeDocumentOfManyPagesReadsTheSame) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("quer.pdf").toStdString();
  std::string expected;
  peldo::StringSink sink;
  {
    Document d(sink, 842, 595);
    d.Font("Arial", 0, 10);
    for (int page = 1; page <= 3; ++page) {
      if (page > 1)
        d.pdf.BeginPage();
      for (int line = 0; line < 30; ++line) {
        const std::string text = "Seite " + std::to_string(page) + " Zeile " + std::to_string(line) + " Straße 12,50 €";
        d.canvas.textRect(150, 150 + 55 * line, 2000, 198 + 55 * line, 150, 150 + 55 * line, text);
        expected += text;
      }
      ASSERT_TRUE(d.pdf.EndPage());
    }
    ASSERT_TRUE(d.writer.Finish());
  }
  ASSERT_TRUE(peldo_test::WriteBytes(path, sink.bytes));
  ExpectEveryReaderReads(path, expected);
}

// ---- Preview = print ---------------------------------------------------------

// The box around the ink of an image (darker than mid-grey), in pixels.
QRect InkBox(const QImage& image) {
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A glyph another face shows, and one no face has, land in the PDF where Qt
// draws them on the preview and the PNG printer, at the same size.
TEST(PdfReadersTest, AGlyphFromAnotherFaceShowsWhereThePreviewShowsIt) {
  if (!Have("pdftoppm"))
    GTEST_SKIP() << "poppler-utils are needed";
  struct Case {
    const char* face;
    int styles;
    const char* text;
  };
  const Case cases[] = {
      {"Arial", 0, "😀"},
      {"Times New Roman", 0, "😀"},
      {"Arial", peldo::fsBold, "😀"},
      {"Arial", 0, "ẞ"},
      {"Times New Roman", 0, "ẞ"},
      {"Arial", 0, "\u0378"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " " + c.text);
    QTemporaryDir dir;
    const std::string path = dir.filePath("glyph.pdf").toStdString();
    // Drawn after a text of the face, as a host's line has it.
    const std::string text = std::string("H") + c.text;
    const double widthPt = 72, heightPt = 36;  // 300 x 150 pixels
    peldo::StringSink sink;
    int prefixPx = 0;
    {
      Document d(sink, widthPt, heightPt);
      d.Font(c.face, c.styles, 20);
      prefixPx = d.canvas.textWidth("H");
      d.canvas.textOut(20, 20, text);
      ASSERT_TRUE(d.writer.Finish());
    }
    ASSERT_TRUE(peldo_test::WriteBytes(path, sink.bytes));
    peldo_test::RunTool("pdftoppm", {"-r", "300", "-png", "-singlefile", QString::fromStdString(path),
                                     dir.filePath("pdf")});
    const QImage pdf = QImage(dir.filePath("pdf.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(pdf.size(), QSize(300, 150));

    QImage preview(300, 150, QImage::Format_RGB32);
    preview.fill(Qt::white);
    {
      peldo::ImageCanvas canvas(&preview, 300, 300);
      peldo::Font f;
      f.setName(c.face);
      f.setStyles(c.styles);
      f.setPixelsPerInch(300);
      f.setSize(20);
      canvas.setFont(f);
      canvas.textOut(20, 20, text);
      canvas.flush();
    }
    // Only the glyph after the H.
    const QRect glyph(20 + prefixPx, 0, 300 - 20 - prefixPx, 150);
    const QRect a = InkBox(pdf.copy(glyph)), b = InkBox(preview.copy(glyph));
    ASSERT_FALSE(b.isNull());
    ASSERT_FALSE(a.isNull());
    EXPECT_LE(std::abs(a.left() - b.left()), 2) << a.left() << " " << b.left();
    EXPECT_LE(std::abs(a.right() - b.right()), 2) << a.right() << " " << b.right();
    EXPECT_LE(std::abs(a.top() - b.top()), 2) << a.top() << " " << b.top();
    EXPECT_LE(std::abs(a.bottom() - b.bottom()), 2) << a.bottom() << " " << b.bottom();
  }
}

}  // namespace
