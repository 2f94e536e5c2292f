// The PDF writer on its own: documents that the checkers accept, text that
// can be found and copied, fonts embedded as subsets, pages handed out as
// they end, a failed write never passed off as a complete document, and the
// content operators it writes (state set once, a white ground only where it
// hides something).
#include "graphics/PdfPainter.h"
#include "platform/Canvas.h"
#include "platform/FontMetrics.h"
#include "pdf/PdfCanvas.h"
#include "pdf/PdfWriter.h"
#include "platform/Picture.h"

#include "env_guard.h"
#include "files.h"
#include "processes.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <thread>
#include <utility>
#include <set>
#include <string>
#include <vector>

namespace {

using peldo::Canvas;
using peldo::PdfCanvas;
using peldo::PdfWriter;

constexpr double kA4WidthPt = 595;
constexpr double kA4HeightPt = 842;

// A 300-dpi canvas over a writer, as the PDF printer sets it up.
struct Document {
  explicit Document(peldo::ByteSink& sink, const std::string& title = "Prüfung")
      : writer(sink, {title}), pdf(writer, 300, kA4WidthPt, kA4HeightPt), canvas(300, 300) {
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

bool Have(const char* tool) { return !QStandardPaths::findExecutable(tool).isEmpty(); }

// The first page's content stream, inflated.
std::string PageContent(const std::string& pdf) {
  // The first stream whose dictionary says no more than its length and its
  // filter (fonts, images, maps and object streams say what they are).
  const std::string head = "obj\n<< /Length ", tail = " /Filter /FlateDecode >>\nstream\n";
  for (size_t at = pdf.find(head); at != std::string::npos; at = pdf.find(head, at + 1)) {
    size_t end = at + head.size();
    while (end < pdf.size() && std::isdigit(static_cast<unsigned char>(pdf[end])))
      ++end;
    if (pdf.compare(end, tail.size(), tail) != 0)
      continue;
    const size_t n = std::stoul(pdf.substr(at + head.size()));
    QByteArray z = QByteArray::fromStdString(pdf.substr(end + tail.size(), n));
    // qUncompress wants the inflated size in front; an upper bound will do.
    z.prepend(QByteArray("\x00\x10\x00\x00", 4));
    return qUncompress(z).toStdString();
  }
  return {};
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
    ++n;
  return n;
}

TEST(PdfWriterTest, ADocumentPassesTheCheckersAndItsTextCanBeCopied) {
  if (!Have("qpdf") || !Have("pdftotext") || !Have("pdffonts"))
    GTEST_SKIP() << "qpdf and poppler-utils are needed";
  QTemporaryDir dir;
  const std::string path = dir.filePath("doc.pdf").toStdString();
  peldo::StringSink sink;
  {
    Document d(sink, "Größe & Maß");
    d.Font("Arial", 0, 10);
    d.canvas.textRect(300, 300, 1500, 348, 300, 300, "Größe ÄÖÜ äöü ß € 1.234,50");
    d.Font("Times New Roman", peldo::fsBold, 12);
    d.canvas.textOut(300, 400, "Straße (Klammern) \\ Rückstrich");
    d.canvas.moveTo(300, 500);
    d.canvas.lineTo(1500, 500);
    d.canvas.rectangle(300, 600, 800, 900);
    d.canvas.ellipse(900, 600, 1400, 900);
    ASSERT_TRUE(d.pdf.EndPage());
    d.pdf.BeginPage();
    d.Font("Courier New", peldo::fsItalic, 10);
    d.canvas.textOut(300, 300, "Seite zwei");
    ASSERT_TRUE(d.writer.Finish());
    EXPECT_EQ(d.writer.PageCount(), 2);
  }
  ASSERT_TRUE(peldo_test::WriteBytes(path, sink.bytes));

  int exit = 0;
  const std::string check = peldo_test::RunTool("qpdf", {"--check", QString::fromStdString(path)}, &exit);
  EXPECT_EQ(exit, 0) << check;
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;

  const std::string text = peldo_test::RunTool("pdftotext", {QString::fromStdString(path), "-"});
  EXPECT_NE(text.find("Größe ÄÖÜ äöü ß € 1.234,50"), std::string::npos) << text;
  EXPECT_NE(text.find("Straße (Klammern) \\ Rückstrich"), std::string::npos) << text;
  EXPECT_NE(text.find("Seite zwei"), std::string::npos) << text;

  // Three faces, each a subset ("ABCDEF+Name"), embedded, with a Unicode map.
  const std::string fonts = peldo_test::RunTool("pdffonts", {QString::fromStdString(path)});
  EXPECT_EQ(Count(fonts, "CID TrueType"), 3u) << fonts;
  EXPECT_EQ(Count(fonts, "yes yes yes"), 3u) << fonts;
  EXPECT_NE(fonts.find("+LiberationSans "), std::string::npos) << fonts;

  EXPECT_EQ(peldo_test::PdfInfo(path, "Title"), "Größe & Maß");
  EXPECT_EQ(peldo_test::PdfInfo(path, "Creator"), "PELDO16");
  EXPECT_EQ(peldo_test::PdfInfo(path, "Page size"), "595 x 842 pts (A4)");
}

// Faces with CFF outlines (OpenType files that begin "OTTO", as the classic
// Times and Courier often come) are embedded as what they are: a CIDFont of
// type 0 with the OpenType file, not one declared TrueType.
TEST(PdfWriterTest, AFaceWithCffOutlinesIsEmbeddedAsOpenType) {
  if (!Have("qpdf") || !Have("pdftotext") || !Have("pdffonts"))
    GTEST_SKIP() << "qpdf and poppler-utils are needed";
  const char* family = nullptr;
  for (const char* f : {"Nimbus Roman", "Nimbus Mono PS", "Nimbus Sans", "TeX Gyre Termes"}) {
    const std::string file = peldo_test::ReadBytes(peldo::FontFace::Resolve(f, false, false).path());
    if (file.compare(0, 4, "OTTO") == 0) {
      family = f;
      break;
    }
  }
  if (!family)
    GTEST_SKIP() << "no face with CFF outlines installed (fonts-urw-base35 has some)";
  QTemporaryDir dir;
  const std::string path = dir.filePath("cff.pdf").toStdString();
  peldo::StringSink sink;
  {
    Document d(sink);
    d.Font(family, 0, 12);
    d.canvas.textOut(300, 300, "Größe ÄÖÜ ß € (1)");
    d.Font("Arial", 0, 12);
    d.canvas.textOut(300, 400, "Arial daneben");
    ASSERT_TRUE(d.writer.Finish());
  }
  ASSERT_TRUE(peldo_test::WriteBytes(path, sink.bytes));
  int exit = 0;
  const std::string check = peldo_test::RunTool("qpdf", {"--check", QString::fromStdString(path)}, &exit);
  EXPECT_EQ(exit, 0) << check;
  // Poppler says "Mismatch between font type and embedded font file" on
  // standard error when the declared type is wrong.
  const std::string fonts =
      peldo_test::RunTool("sh", {"-c", "pdffonts \"$0\" 2>&1", QString::fromStdString(path)});
  EXPECT_EQ(fonts.find("Mismatch"), std::string::npos) << fonts;
  EXPECT_EQ(Count(fonts, "CID Type 0C (OT)"), 1u) << fonts;
  EXPECT_EQ(Count(fonts, "CID TrueType"), 1u) << fonts;
  EXPECT_EQ(Count(fonts, "yes yes yes"), 2u) << fonts;
  const std::string text = peldo_test::RunTool("pdftotext", {QString::fromStdString(path), "-"});
  EXPECT_NE(text.find("Größe ÄÖÜ ß € (1)"), std::string::npos) << text;
  EXPECT_NE(text.find("Arial daneben"), std::string::npos) << text;
  EXPECT_EQ(peldo_test::PdfInfo(path, "PDF version"), "1.6");
}

// A text costs a byte a character: Western texts keep their own bytes, the
// string's delimiters are escaped, and a face that uses more glyphs than one
// byte can tell goes on in a second font, every code extractable.
TEST(PdfWriterTest, EveryGlyphHasACodeAndEveryCodeItsCharacter) {
  if (!Have("qpdf") || !Have("pdftotext"))
    GTEST_SKIP() << "qpdf and poppler-utils are needed";
  QTemporaryDir dir;
  const std::string path = dir.filePath("codes.pdf").toStdString();
  // Over 400 distinct characters of one face, the Latin ones first.
  std::vector<char32_t> chars;
  for (char32_t c = 0x21; c <= 0x7E; ++c)
    chars.push_back(c);
  for (char32_t c = 0xA1; c <= 0x17F; ++c)
    if (c != 0xAD && c != 0x132 && c != 0x133 && c != 0x149 && c != 0x17F)  // soft hyphen, ligatures
      chars.push_back(c);
  for (char32_t c = 0x410; c <= 0x44F; ++c)
    chars.push_back(c);
  chars.push_back(0x20AC);
  std::vector<std::string> lines;
  for (size_t i = 0; i < chars.size(); i += 50) {
    QString line;
    for (size_t j = i; j < std::min(chars.size(), i + 50); ++j)
      line += QString::fromUcs4(&chars[j], 1);
    lines.push_back(line.toStdString());
  }
  peldo::StringSink sink;
  {
    Document d(sink);
    d.Font("Arial", 0, 10);
    d.canvas.textOut(300, 200, "Klammern (auf) und zu), Rückstrich \\ 5 €");
    for (size_t i = 0; i < lines.size(); ++i)
      d.canvas.textOut(300, 300 + 60 * static_cast<int>(i), lines[i]);
    ASSERT_TRUE(d.writer.Finish());
  }
  const std::string content = PageContent(sink.bytes);
  EXPECT_NE(content.find("(Klammern \\(auf\\) und zu\\), R\xFC" "ckstrich \\\\ 5 \x80) Tj"),
            std::string::npos)
      << content;
  // The glyphs past the first font's 255 codes are in a second one.
  EXPECT_NE(content.find("/F2 42 Tf"), std::string::npos) << content;
  ASSERT_TRUE(peldo_test::WriteBytes(path, sink.bytes));
  int exit = 0;
  const std::string check = peldo_test::RunTool("qpdf", {"--check", QString::fromStdString(path)}, &exit);
  EXPECT_EQ(exit, 0) << check;
  const std::string text = peldo_test::RunTool("pdftotext", {QString::fromStdString(path), "-"});
  EXPECT_NE(text.find("Klammern (auf) und zu), Rückstrich \\ 5 €"), std::string::npos) << text;
  for (const std::string& line : lines)
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// A text whose glyphs all have their codes is written without looking them
// up again: the same string, escapes and all, and a switch of fonts where
// its letters got their codes in different ones.
TEST(PdfWriterTest, ATextShownAgainIsWrittenAsTheFirstTime) {
  if (!Have("pdftotext"))
    GTEST_SKIP() << "poppler-utils are needed";
  QTemporaryDir dir;
  const std::string path = dir.filePath("again.pdf").toStdString();
  // Enough other characters to fill the first font's codes.
  QString filler;
  for (char32_t c = 0xA1; c <= 0x17F; ++c)
    if (c != 0xAD && c != 0x132 && c != 0x133 && c != 0x149 && c != 0x17F)
      filler += QString::fromUcs4(&c, 1);
  for (char32_t c = 0x410; c <= 0x44F; ++c)
    filler += QString::fromUcs4(&c, 1);
  const std::string escaped = "Klammern (auf) und zu), Rueckstrich \\ 5";
  peldo::StringSink sink;
  {
    Document d(sink);
    d.Font("Arial", 0, 10);
    d.canvas.textOut(300, 200, escaped);
    d.canvas.textOut(300, 260, escaped);
    d.canvas.textOut(300, 320, "a");
    d.canvas.textOut(300, 380, filler.toStdString());
    for (int i = 0; i < 3; ++i)
      d.canvas.textOut(300, 440 + 60 * i, "awxy");
    ASSERT_TRUE(d.writer.Finish());
  }
  const std::string content = PageContent(sink.bytes);
  const std::string shown = "(Klammern \\(auf\\) und zu\\), Rueckstrich \\\\ 5) Tj";
  const size_t first = content.find(shown);
  ASSERT_NE(first, std::string::npos) << content;
  EXPECT_NE(content.find(shown, first + 1), std::string::npos) << content;
  // 'a' has its code in the first font, w, x and y theirs in the second.
  const std::string awxy = "/F1 42 Tf\n(a) Tj\n/F2 42 Tf\n(wxy) Tj\n";
  const size_t once = content.find(awxy);
  ASSERT_NE(once, std::string::npos) << content;
  EXPECT_NE(content.find(awxy, once + 1), std::string::npos) << content;
  ASSERT_TRUE(peldo_test::WriteBytes(path, sink.bytes));
  const std::string text = peldo_test::RunTool("pdftotext", {QString::fromStdString(path), "-"});
  size_t at = 0;
  for (int i = 0; i < 3; ++i, ++at) {
    at = text.find("awxy", at);
    ASSERT_NE(at, std::string::npos) << i << "\n" << text;
  }
  EXPECT_NE(text.find(escaped), std::string::npos) << text;
}

TEST(PdfWriterTest, TextLandsWhereTheMetricsPutIt) {
  if (!Have("pdftotext"))
    GTEST_SKIP() << "poppler-utils are needed";
  QTemporaryDir dir;
  const std::string path = dir.filePath("pos.pdf").toStdString();
  peldo::StringSink sink;
  int widthPx = 0;
  {
    Document d(sink);
    d.Font("Arial", 0, 10);
    widthPx = d.canvas.textWidth("Betrag");
    // Right-aligned at 1417 px (120 mm), as the engine does it.
    d.canvas.textRect(1417 - widthPx, 591, 1417, 639, 1417 - widthPx, 591, "Betrag");
    ASSERT_TRUE(d.writer.Finish());
  }
  ASSERT_TRUE(peldo_test::WriteBytes(path, sink.bytes));
  const std::string box = peldo_test::RunTool("pdftotext", {"-bbox", QString::fromStdString(path), "-"});
  const size_t at = box.find(">Betrag<");
  ASSERT_NE(at, std::string::npos) << box;
  const size_t line = box.rfind("<word", at);
  double xMin = 0, xMax = 0;
  ASSERT_EQ(std::sscanf(box.c_str() + line, "<word xMin=\"%lf\" yMin=\"%*lf\" xMax=\"%lf\"", &xMin, &xMax), 2);
  // Points to millimetres; a hundredth of a millimetre is the rounding.
  EXPECT_NEAR(xMax * 25.4 / 72, 1417 * 25.4 / 300, 0.05);
  EXPECT_NEAR((xMax - xMin) * 300 / 72, widthPx, 1.0);
}

TEST(PdfWriterTest, StateIsSetOnceAndTheWhiteGroundOnlyWhereItHidesSomething) {
  peldo::StringSink sink;
  {
    Document d(sink);
    d.Font("Arial", 0, 10);
    // Lines 4.6 mm apart, as 300 dpi rounds them: 55 and 56 pixels, so a
    // box starts 7 or 8 pixels below the text above it.
    for (int i = 0; i < 10; ++i) {
      const int top = 304 + 55 * i + i / 2;
      d.canvas.textRect(300, top, 800, top + 48, 300, top, "Artikel");
    }
    // A rule, and a text over it that must hide it.
    d.canvas.moveTo(1000, 320);
    d.canvas.lineTo(2000, 320);
    d.canvas.textRect(1200, 300, 1700, 348, 1200, 300, "verdeckt");
    ASSERT_TRUE(d.writer.Finish());
  }
  const std::string content = PageContent(sink.bytes);
  // The ten texts share one text object; the rule ends it.
  EXPECT_EQ(Count(content, "BT\n"), 2u) << content;
  EXPECT_EQ(Count(content, ") Tj\n"), 11u) << content;
  EXPECT_EQ(Count(content, " Td\n"), 9u) << content;
  EXPECT_EQ(Count(content, " Tf\n"), 1u) << content;
  EXPECT_EQ(Count(content, "1 g\n"), 1u) << content;  // white, once
  EXPECT_EQ(Count(content, " re\nf\n"), 1u) << content;
  EXPECT_EQ(Count(content, "1 w\n"), 1u) << "a pen one pixel wide, set once\n" << content;
  EXPECT_EQ(Count(content, " W n"), 0u) << "texts that fit their box need no clip\n" << content;
}

// A metafile may scale its drawing far past the page: what it covers is
// marked up to the page's edges, so a text over it still gets its ground.
TEST(PdfWriterTest, AMetafileScaledFarPastThePageMarksThePageItCovers) {
  peldo::StringSink sink;
  {
    Document d(sink);
    d.Font("Arial", 0, 10);
    peldo::Picture metafile;
    ASSERT_TRUE(metafile.Load(peldo_test::DataPath("pictures", "wmf_window_shrunk_past_the_page.wmf")));
    ASSERT_TRUE(metafile.SetSize(600, 400));
    metafile.Draw(d.canvas, 300, 300);
    d.canvas.textRect(1200, 300, 1700, 348, 1200, 300, "verdeckt");
    ASSERT_TRUE(d.writer.Finish());
  }
  const std::string content = PageContent(sink.bytes);
  EXPECT_EQ(Count(content, "1 g\n"), 1u) << "the text's white ground\n" << content;
}

// Hatching covers the sheet, not the whole of a shape scaled far past it.
TEST(PdfWriterTest, AHatchScaledFarPastThePageIsDrawnOverTheSheetOnly) {
  peldo::StringSink sink;
  {
    Document d(sink);
    peldo::Picture metafile;
    ASSERT_TRUE(metafile.Load(peldo_test::DataPath("pictures", "wmf_hatch_scaled_past_the_page.wmf")));
    ASSERT_TRUE(metafile.SetSize(600, 400));
    metafile.Draw(d.canvas, 300, 300);
    ASSERT_TRUE(d.writer.Finish());
  }
  // An A4 sheet at 300 dpi, crossed both ways every eight pixels along
  // its width and height: some 1500 lines each way.
  const size_t lines = Count(PageContent(sink.bytes), " l\n");
  EXPECT_GT(lines, 2000u);
  EXPECT_LT(lines, 4000u);
}

TEST(PdfWriterTest, ATextWiderThanItsBoxIsCut) {
  peldo::StringSink sink;
  {
    Document d(sink);
    d.Font("Arial", 0, 10);
    d.canvas.textRect(354, 300, 709, 348, 354, 300, "mit Längenbegrenzung");
    ASSERT_TRUE(d.writer.Finish());
  }
  const std::string content = PageContent(sink.bytes);
  EXPECT_NE(content.find("q\n354 300 355 48 re\nW n\n"), std::string::npos) << content;
}

TEST(PdfWriterTest, PagesLeaveAsTheyEndAndTheSameImageIsStoredOnce) {
  struct CountingSink : peldo::ByteSink {
    bool Write(const char*, size_t size) override {
      bytes += size;
      return true;
    }
    size_t bytes = 0;
  } sink;
  QImage logo(40, 30, QImage::Format_RGB32);
  logo.fill(qRgb(200, 30, 30));
  Document d(sink);
  d.Font("Arial", 0, 10);
  std::vector<size_t> written;
  for (int page = 0; page < 60; ++page) {
    if (page)
      d.pdf.BeginPage();
    d.canvas.drawImage(100, 100, logo);
    for (int line = 0; line < 50; ++line)
      d.canvas.textRect(300, 300 + 55 * line, 1000, 348 + 55 * line, 300, 300 + 55 * line,
                        "Artikel " + std::to_string(page * 50 + line));
    ASSERT_TRUE(d.pdf.EndPage());
    written.push_back(d.writer.BytesWritten());
  }
  // Each page is in the sink as soon as it ends.
  for (size_t i = 1; i < written.size(); ++i)
    EXPECT_GT(written[i], written[i - 1]);
  EXPECT_EQ(sink.bytes, written.back());
  ASSERT_TRUE(d.writer.Finish());
  EXPECT_EQ(sink.bytes, d.writer.BytesWritten());
  EXPECT_EQ(d.writer.ImageName(peldo::ToPdfImage(logo)), "Im1");
}

// Page dictionaries travel in object streams of a couple of hundred; a
// document of several of them still finds every page and its text.
TEST(PdfWriterTest, EveryPageOfALongDocumentIsFound) {
  if (!Have("qpdf") || !Have("pdftotext") || !Have("pdfinfo"))
    GTEST_SKIP() << "qpdf and poppler-utils are needed";
  QTemporaryDir dir;
  const std::string path = dir.filePath("long.pdf").toStdString();
  peldo::StringSink sink;
  {
    Document d(sink);
    d.Font("Arial", 0, 10);
    for (int page = 1; page <= 450; ++page) {
      if (page > 1)
        d.pdf.BeginPage();
      d.canvas.textOut(300, 300, "Seite " + std::to_string(page));
      ASSERT_TRUE(d.pdf.EndPage());
    }
    ASSERT_TRUE(d.writer.Finish());
  }
  ASSERT_TRUE(peldo_test::WriteBytes(path, sink.bytes));
  int exit = 0;
  const std::string check = peldo_test::RunTool("qpdf", {"--check", QString::fromStdString(path)}, &exit);
  EXPECT_EQ(exit, 0) << check;
  EXPECT_EQ(peldo_test::PdfInfo(path, "Pages"), "450");
  for (const char* page : {"1", "200", "201", "450"}) {
    const std::string text =
        peldo_test::RunTool("pdftotext", {"-f", page, "-l", page, QString::fromStdString(path), "-"});
    EXPECT_EQ(text.substr(0, text.find('\n')), std::string("Seite ") + page);
  }
}

TEST(PdfWriterTest, AFailedWriteFailsTheDocument) {
  struct FullDisk : peldo::ByteSink {
    bool Write(const char*, size_t size) override {
      if (room < size)
        return false;
      room -= size;
      return true;
    }
    size_t room = 20 * 1024;
  } sink;
  Document d(sink);
  d.Font("Arial", 0, 10);
  bool allOk = true;
  for (int page = 0; page < 400; ++page) {
    if (page)
      d.pdf.BeginPage();
    for (int line = 0; line < 50; ++line)
      d.canvas.textOut(300, 300 + 55 * line, "Artikel " + std::to_string(page * 977 + line * 13));
    allOk = d.pdf.EndPage() && allOk;
  }
  EXPECT_FALSE(allOk);
  EXPECT_FALSE(d.writer.Finish());
  EXPECT_FALSE(d.writer.ok());
}

// From the second page on, pages are compressed and written beside the
// engine: the file is byte for byte the one written without the worker,
// with pictures between the pages, a second font and several object
// streams of page dictionaries.
TEST(PdfWriterTest, TheWorkerWritesTheSameBytes) {
  peldo_test::EnvGuard date("SOURCE_DATE_EPOCH", "1766620800");
  QImage logo(40, 30, QImage::Format_RGB32);
  auto write = [&](bool worker) {
    peldo::StringSink sink;
    Document d(sink);
    d.writer.UseWorker(worker);
    d.Font("Arial", 0, 10);
    for (int page = 0; page < 450; ++page) {
      if (page)
        d.pdf.BeginPage();
      if (page % 97 == 5) {
        logo.fill(qRgb(page % 256, 30, 30));
        d.canvas.drawImage(100, 100, logo);
      }
      if (page == 300)
        d.Font("Arial", peldo::fsBold, 12);
      for (int line = 0; line < 50; ++line)
        d.canvas.textOut(300, 300 + 55 * line, "Artikel " + std::to_string(page * 977 + line * 13));
      EXPECT_TRUE(d.pdf.EndPage());
    }
    EXPECT_TRUE(d.writer.Finish());
    return sink.bytes;
  };
  const std::string alone = write(false);
  const std::string beside = write(true);
  EXPECT_EQ(alone.size(), beside.size());
  EXPECT_TRUE(alone == beside);
}

// Sixty pages of fifty lines; whether the last page and the whole document
// were written.
std::pair<bool, bool> WriteSixtyPages(peldo::ByteSink& sink) {
  Document d(sink);
  d.Font("Arial", 0, 10);
  bool lastPage = false;
  for (int page = 0; page < 60; ++page) {
    if (page)
      d.pdf.BeginPage();
    for (int line = 0; line < 50; ++line)
      d.canvas.textOut(300, 300 + 55 * line, "Artikel " + std::to_string(page * 977 + line * 13));
    lastPage = d.pdf.EndPage();
  }
  return {lastPage, d.writer.Finish()};
}

// A write that fails, on whichever thread and wherever in the file, fails
// the document: the pages after it say so, and so does Finish.
TEST(PdfWriterTest, AFailedWriteOnTheWorkerFailsTheDocument) {
  struct FullDisk : peldo::ByteSink {
    explicit FullDisk(size_t r) : room(r) {}
    bool Write(const char*, size_t size) override {
      if (room < size)
        return false;
      room -= size;
      return true;
    }
    size_t room;
  };
  peldo::StringSink whole;
  ASSERT_EQ(WriteSixtyPages(whole), std::make_pair(true, true));
  // Full at the head, at the first pages, among the worker's pages, at the tail.
  const size_t size = whole.bytes.size();
  for (size_t room : {size_t{0}, size_t{3000}, size / 2, size - 10}) {
    SCOPED_TRACE("room " + std::to_string(room) + " of " + std::to_string(size));
    FullDisk sink(room);
    const auto [lastPage, document] = WriteSixtyPages(sink);
    EXPECT_FALSE(document);
    if (room <= size / 2)
      EXPECT_FALSE(lastPage);
  }
}

// The engine runs ahead of the worker by a few pages at most: a slow disk
// holds it back instead of piling pages up in memory. The worker takes none
// of the host's signals.
TEST(PdfWriterTest, AtMostAFewPagesWaitForTheWorker) {
  struct SlowDisk : peldo::ByteSink {
    bool Write(const char*, size_t) override {
      ++writes;
      most = std::max(most, ended.load() - writes);
      if (std::this_thread::get_id() != engine) {
        ++beside;
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        hostSignalsBlocked = hostSignalsBlocked && sigismember(&mask, SIGALRM) == 1 &&
                             sigismember(&mask, SIGUSR1) == 1 && sigismember(&mask, SIGINT) == 1;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      return true;
    }
    std::atomic<int> ended{0};
    int writes = 0, most = 0, beside = 0;
    bool hostSignalsBlocked = true;
    const std::thread::id engine = std::this_thread::get_id();
  } sink;
  {
    Document d(sink);
    d.writer.UseWorker(true);  // whatever CPUs the test may use
    d.Font("Arial", 0, 10);
    for (int page = 0; page < 40; ++page) {
      if (page)
        d.pdf.BeginPage();
      for (int line = 0; line < 50; ++line)
        d.canvas.textOut(300, 300 + 55 * line, "Artikel " + std::to_string(page * 977 + line * 13));
      ASSERT_TRUE(d.pdf.EndPage());
      ++sink.ended;
    }
    ASSERT_TRUE(d.writer.Finish());
  }
  EXPECT_LE(sink.most, static_cast<int>(peldo::PdfOutput::kInFlight));
  EXPECT_GT(sink.beside, 0);
  // The host's signal handlers never run on the worker.
  EXPECT_TRUE(sink.hostSignalsBlocked);
}

// A picture bigger than the room for what waits, after a few small pages
// that were too few to wake the sleeping worker: the worker is woken to
// make room, and the document is written.
TEST(PdfWriterTest, APictureLargerThanTheRoomAfterSmallPagesIsWritten) {
  std::promise<bool> done;
  std::future<bool> written = done.get_future();
  std::thread job([&done] {
    peldo::StringSink sink;
    Document d(sink);
    d.writer.UseWorker(true);
    d.Font("Arial", 0, 10);
    for (int page = 0; page < 3; ++page) {
      if (page)
        d.pdf.BeginPage();
      d.canvas.textOut(300, 300, "Seite " + std::to_string(page + 1));
      d.pdf.EndPage();
      // The worker writes the second page and goes to sleep; the third
      // waits for it without waking it.
      if (page == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    d.pdf.BeginPage();
    // As the writer keeps it, so that no conversion runs on Qt's thread pool.
    QImage big(2000, 1600, QImage::Format_RGB888);  // 9.6 MB of pixels
    big.fill(qRgb(10, 200, 30));
    d.canvas.drawImage(0, 0, big);
    done.set_value(d.writer.Finish() && d.writer.PageCount() == 4);
  });
  if (written.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    job.detach();  // it waits for ever: the fault this test is for
    FAIL() << "the document never finished";
  }
  job.join();
  EXPECT_TRUE(written.get());
}

// A job that may run on one CPU only starts no worker: it would only take
// turns with the engine. Whether a job may use more is asked when it starts.
TEST(PdfWriterTest, OnOneCpuTheEngineWritesItsOwnPages) {
  struct ThreadsSink : peldo::ByteSink {
    bool Write(const char*, size_t) override {
      beside = beside || std::this_thread::get_id() != engine;
      return true;
    }
    bool beside = false;
    const std::thread::id engine = std::this_thread::get_id();
  };
  auto print = [](ThreadsSink& sink) {
    Document d(sink);
    d.Font("Arial", 0, 10);
    for (int page = 0; page < 20; ++page) {
      if (page)
        d.pdf.BeginPage();
      for (int line = 0; line < 50; ++line)
        d.canvas.textOut(300, 300 + 55 * line, "Artikel " + std::to_string(page * 977 + line * 13));
      EXPECT_TRUE(d.pdf.EndPage());
    }
    EXPECT_TRUE(d.writer.Finish());
  };
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  ThreadsSink alone;
  print(alone);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_FALSE(alone.beside);
  if (CPU_COUNT(&before) > 1) {
    ThreadsSink several;
    print(several);
    EXPECT_TRUE(several.beside);
  }
}

TEST(PdfWriterTest, AnEmptyDocumentStillHasAPage) {
  if (!Have("qpdf"))
    GTEST_SKIP() << "qpdf is needed";
  QTemporaryDir dir;
  const std::string path = dir.filePath("empty.pdf").toStdString();
  peldo::StringSink sink;
  PdfWriter writer(sink, {"leer"});
  ASSERT_TRUE(writer.Finish());
  ASSERT_TRUE(peldo_test::WriteBytes(path, sink.bytes));
  int exit = 0;
  const std::string check = peldo_test::RunTool("qpdf", {"--check", QString::fromStdString(path)}, &exit);
  EXPECT_EQ(exit, 0) << check;
  EXPECT_EQ(peldo_test::PdfInfo(path, "Pages"), "1");
}

}  // namespace

namespace {

// Pictures go through the same canvas: a bitmap becomes an image, a
// metafile vector paths (its texts outlines), and both render.
TEST(PdfWriterTest, BitmapsBecomeImagesAndMetafilesVectorPaths) {
  if (!Have("qpdf") || !Have("pdftoppm"))
    GTEST_SKIP() << "qpdf and poppler-utils are needed";
  QTemporaryDir dir;
  const std::string path = dir.filePath("pictures.pdf").toStdString();
  peldo::StringSink sink;
  {
    Document d(sink);
    peldo::Picture bitmap;
    ASSERT_TRUE(bitmap.Load(peldo_test::DataPath("pictures", "bmp_3x2_colours.bmp")));
    bitmap.Draw(d.canvas, 100, 100);
    peldo::Picture metafile;
    ASSERT_TRUE(metafile.Load(peldo_test::DataPath("pictures", "wmf_rect_and_line.wmf")));
    ASSERT_TRUE(metafile.SetSize(600, 400));
    metafile.Draw(d.canvas, 300, 300);
    ASSERT_TRUE(d.writer.Finish());
  }
  const std::string content = PageContent(sink.bytes);
  EXPECT_NE(content.find("/Im1 Do"), std::string::npos) << content;
  EXPECT_NE(content.find(" l\n"), std::string::npos) << content;
  ASSERT_TRUE(peldo_test::WriteBytes(path, sink.bytes));
  int exit = 0;
  const std::string check = peldo_test::RunTool("qpdf", {"--check", QString::fromStdString(path)}, &exit);
  EXPECT_EQ(exit, 0) << check;
  // 300 dpi: the bitmap's first pixel at (100, 100), the metafile's ink inside its frame.
  peldo_test::RunTool("pdftoppm", {"-r", "300", "-png", "-singlefile", QString::fromStdString(path),
                                   dir.filePath("page")});
  const QImage page(dir.filePath("page.png"));
  ASSERT_FALSE(page.isNull());
  EXPECT_NE(page.pixel(100, 100), qRgb(255, 255, 255));
  int inked = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (qGray(page.pixel(x, y)) < 200 && !(x < 110 && y < 110)) {
        ++inked;
        EXPECT_TRUE(x >= 299 && x <= 901 && y >= 299 && y <= 701) << x << "," << y;
        if (inked > 50)
          return;
      }
  EXPECT_GT(inked, 0);
}

}  // namespace

namespace {

// The operators of a content stream, each checked against where it stands:
// only text, colour and general state inside BT ... ET, no text object left
// open or nested, q and Q balanced. Empty when all is well, else the fault.
std::string ContentFault(const std::string& content) {
  static const std::set<std::string> inText = {
      "Tf", "Td", "TD", "Tm", "T*", "Tj", "TJ", "'",  "\"", "Tc", "Tw", "Tz", "TL", "Tr", "Ts",
      "g",  "G",  "rg", "RG", "k",  "K",  "cs", "CS", "sc", "scn", "SC", "SCN", "w", "gs"};
  bool text = false;
  int depth = 0;
  size_t i = 0;
  const size_t n = content.size();
  while (i < n) {
    const char c = content[i];
    if (std::isspace(static_cast<unsigned char>(c)) || c == '[' || c == ']') {
      ++i;
    } else if (c == '(') {
      int nest = 0;
      for (; i < n; ++i) {
        if (content[i] == '\\')
          ++i;
        else if (content[i] == '(')
          ++nest;
        else if (content[i] == ')' && --nest == 0)
          break;
      }
      ++i;
    } else if (c == '/' || c == '<' || c == '-' || c == '+' || c == '.' ||
               std::isdigit(static_cast<unsigned char>(c))) {
      ++i;
      while (i < n && !std::isspace(static_cast<unsigned char>(content[i])) &&
             std::string("/[]()<>").find(content[i]) == std::string::npos)
        ++i;
      if (c == '<')
        ++i;
    } else {
      size_t end = i;
      while (end < n && !std::isspace(static_cast<unsigned char>(content[end])) &&
             std::string("/[]()<>").find(content[end]) == std::string::npos)
        ++end;
      const std::string op = content.substr(i, end - i);
      const std::string where = " at " + std::to_string(i);
      if (op == "BT") {
        if (text)
          return "BT inside a text object" + where;
        text = true;
      } else if (op == "ET") {
        if (!text)
          return "ET outside a text object" + where;
        text = false;
      } else if (text && !inText.count(op)) {
        return op + " inside a text object" + where;
      } else if (!text && op.size() >= 2 && op[0] == 'T') {
        return op + " outside a text object" + where;
      } else if (op == "q") {
        ++depth;
      } else if (op == "Q" && --depth < 0) {
        return "Q without q" + where;
      }
      i = end;
    }
  }
  if (text)
    return "a text object left open";
  if (depth != 0)
    return "q without Q";
  return {};
}

// Texts in one text object, and everything else outside one: a page that
// mixes them all keeps every operator where it belongs.
TEST(PdfWriterTest, TextAndGraphicsOperatorsStayWhereTheyBelong) {
  peldo::StringSink sink;
  {
    Document d(sink);
    QImage logo(40, 30, QImage::Format_RGB32);
    logo.fill(qRgb(200, 30, 30));
    d.Font("Arial", 0, 10);
    d.canvas.textRect(300, 300, 800, 348, 300, 300, "vor der Linie");
    d.canvas.textOut(900, 300, "daneben");
    d.canvas.moveTo(300, 360);
    d.canvas.lineTo(2000, 360);
    d.canvas.textRect(354, 330, 709, 378, 354, 330, "mit Längenbegrenzung über der Linie");
    d.Font("Arial", peldo::fsUnderline | peldo::fsStrikeOut, 10);
    d.canvas.textOut(300, 400, "unterstrichen (und) durchgestrichen");
    d.canvas.textOut(300, 460, "gleich danach");
    d.canvas.rectangle(300, 520, 800, 700);
    d.Font("Times New Roman", peldo::fsBold, 12);
    d.canvas.textRect(320, 540, 780, 600, 320, 540, "im Rechteck");
    d.canvas.drawImage(900, 520, logo);
    d.canvas.textRect(900, 530, 1400, 578, 900, 530, "über dem Bild");
    peldo::Picture metafile;
    ASSERT_TRUE(metafile.Load(peldo_test::DataPath("pictures", "wmf_shapes_text_and_bitmap.wmf")));
    ASSERT_TRUE(metafile.SetSize(600, 400));
    metafile.Draw(d.canvas, 300, 800);
    d.canvas.textRect(300, 900, 1000, 948, 300, 900, "über dem Metafile");
    d.canvas.ellipse(1200, 800, 1600, 1000);
    d.canvas.textOut(1200, 1100, "zuletzt");
    ASSERT_TRUE(d.pdf.EndPage());
    ASSERT_TRUE(d.writer.Finish());
  }
  const std::string content = PageContent(sink.bytes);
  EXPECT_EQ(ContentFault(content), "") << content;
  EXPECT_EQ(Count(content, ") Tj\n"), 9u) << content;
}

// Pages inherit the first page's sheet; a page of another size keeps its own.
TEST(PdfWriterTest, APageOfAnotherSizeKeepsItsOwnSheet) {
  if (!Have("qpdf") || !Have("pdfinfo"))
    GTEST_SKIP() << "qpdf and poppler-utils are needed";
  QTemporaryDir dir;
  const std::string path = dir.filePath("sizes.pdf").toStdString();
  peldo::StringSink sink;
  PdfWriter writer(sink, {"Größen"});
  for (auto [w, h] : {std::pair{595.0, 842.0}, {842.0, 595.0}, {595.0, 842.0}}) {
    writer.BeginPage(w, h);
    writer.Content() += "0 0 m 100 100 l S\n";
    ASSERT_TRUE(writer.EndPage());
  }
  ASSERT_TRUE(writer.Finish());
  ASSERT_TRUE(peldo_test::WriteBytes(path, sink.bytes));
  int exit = 0;
  const std::string check = peldo_test::RunTool("qpdf", {"--check", QString::fromStdString(path)}, &exit);
  EXPECT_EQ(exit, 0) << check;
  const std::string info =
      peldo_test::RunTool("pdfinfo", {"-f", "1", "-l", "3", QString::fromStdString(path)});
  EXPECT_NE(info.find("Page    1 size:  595 x 842"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 size:  842 x 595"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    3 size:  595 x 842"), std::string::npos) << info;
}

}  // namespace

namespace {

// The information dictionary and the XMP packet say the same, in the forms
// archiving tools keep: PDFDocEncoding where the text fits it, UTF-16 where
// it does not; and the file's identifier follows from its content.
TEST(PdfWriterTest, MetadataSaysTheSameInTheInformationAndTheXmp) {
  int exit = 0;
  peldo_test::RunTool("/usr/bin/python3", {"-c", "import pikepdf"}, &exit);
  if (exit != 0)
    GTEST_SKIP() << "python3-pikepdf is needed";
  const char* script =
      "import sys, pikepdf\n"
      "pdf = pikepdf.open(sys.argv[1])\n"
      "info = pdf.docinfo\n"
      "with pdf.open_metadata() as m:\n"
      "    print(bytes(info.Title).hex())\n"
      "    print(str(info.Title) == m['dc:title'], str(info.Creator) == m['xmp:CreatorTool'],\n"
      "          str(info.Producer) == m['pdf:Producer'], m['pdf:Producer'])\n"
      "    print(str(info.CreationDate) == str(info.ModDate), m['xmp:CreateDate'], str(info.CreationDate))\n"
      "    print(bytes(pdf.trailer.ID[0]).hex())\n";
  struct Case {
    const char* title;
    const char* encoded;  // how the title is written
  };
  const Case cases[] = {
      {"Größe & Maß (2) – „Ende“ €", "4772f6df652026204d61df202832292085208c456e64658d20a0"},
      {"Ωmega", "feff03a9006d006500670061"},
  };
  std::set<std::string> ids;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    QTemporaryDir dir;
    const std::string path = dir.filePath("meta.pdf").toStdString();
    peldo::StringSink sink;
    {
      qputenv("SOURCE_DATE_EPOCH", "1700000000");
      Document d(sink, c.title);
      qunsetenv("SOURCE_DATE_EPOCH");
      d.Font("Arial", 0, 10);
      d.canvas.textOut(300, 300, c.title);
      ASSERT_TRUE(d.writer.Finish());
    }
    ASSERT_TRUE(peldo_test::WriteBytes(path, sink.bytes));
    const std::string out = peldo_test::RunTool("/usr/bin/python3", {"-c", script, QString::fromStdString(path)});
    EXPECT_NE(out.find(std::string(c.encoded) + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("True True True PELDO16 " PELDO_VERSION "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("True 2023-11-14T22:13:20Z D:20231114221320Z\n"), std::string::npos) << out;
    ids.insert(out.substr(out.rfind('\n', out.size() - 2) + 1));
  }
  EXPECT_EQ(ids.size(), 2u) << "documents that differ have different identifiers";
}

}  // namespace

namespace {

// A page with a picture's alpha mask is a transparency group in the
// colours of the rest; a page without one is none.
TEST(PdfWriterTest, APageWithAlphaIsATransparencyGroup) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("alpha.pdf").toStdString();
  peldo::StringSink sink;
  {
    Document d(sink);
    QImage alpha(40, 30, QImage::Format_ARGB32);
    alpha.fill(qRgba(200, 30, 30, 100));
    d.canvas.drawImage(100, 100, alpha);
    ASSERT_TRUE(d.pdf.EndPage());
    d.pdf.BeginPage();
    d.Font("Arial", 0, 10);
    d.canvas.textOut(300, 300, "ohne Bild");
    ASSERT_TRUE(d.pdf.EndPage());
    d.pdf.BeginPage();
    d.canvas.drawImage(100, 100, alpha);  // the same picture again
    ASSERT_TRUE(d.writer.Finish());
  }
  ASSERT_TRUE(peldo_test::WriteBytes(path, sink.bytes));
  int exit = 0;
  peldo_test::RunTool("/usr/bin/python3", {"-c", "import pikepdf"}, &exit);
  if (exit != 0)
    GTEST_SKIP() << "python3-pikepdf is needed";
  const std::string groups = peldo_test::RunTool(
      "/usr/bin/python3",
      {"-c",
       "import sys, pikepdf\n"
       "pdf = pikepdf.open(sys.argv[1])\n"
       "groups = [p.obj.get('/Group', pikepdf.Dictionary()) for p in pdf.pages]\n"
       "print(' '.join(str(g.get('/S', '-')) + str(g.get('/CS', '')) for g in groups))\n",
       QString::fromStdString(path)});
  EXPECT_EQ(groups, "/Transparency/DeviceRGB - /Transparency/DeviceRGB\n");
}

}  // namespace
