// The printer object: the printer list and the default, the built-in PDF and
// PNG printers, page geometry and the document lifecycle.
#include "platform/Canvas.h"
#include "platform/Failure.h"
#include "printers/Printer.h"
#include "printers/PrinterSpool.h"
#include "env_guard.h"
#include "files.h"
#include "processes.h"
#include "small_tmpfs.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QPainter>

#include <algorithm>
#include <fstream>

#include <sys/stat.h>

using peldo::Orientation;
using peldo::Printer;
using peldo::PrinterKind;

namespace {

using peldo_test::EnvGuard;
using peldo_test::FilesIn;
using peldo_test::RunTool;

// Drives one real Printer per test against a fresh temporary directory, with the environment
// variables it reads pinned by the fixture. A typical test selects a built-in printer, opens a
// document with BeginDoc, draws through GetCanvas, turns pages with NewPage and closes with
// EndDoc. It then examines what was published: the paths from LastOutputFiles, the directory
// listing, pdfinfo and pdftotext output, or the pixels of a PNG. Refusals are read from the shared
// failure record, which the tests clear first so that an older failure cannot pass for the
// expected one.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Both patterns point into the test's own directory, so a listing of it shows leftovers too.
    // %n becomes the document number and %p the page: page 2 of document 1 is page-1-2.png.
    printer.SetPdfOutput(Path("doc-%n.pdf"));
    printer.SetPngOutput(Path("page-%n-%p.png"));
  }
  std::string Path(const std::string& name) const {
    return dir.path().toStdString() + "/" + name;
  }
  // Selects a built-in printer by name.
  void Select(const std::string& name) {
    // The index has to be looked up because CUPS queues come before the built-ins, and their
    // number depends on the machine. The check of the kind keeps a queue that happens to be called
    // "PDF" from being chosen.
    const auto list = printer.Printers();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].kind != PrinterKind::Cups && list[i].name == name) {
        // A fatal assertion here leaves only this helper. The calling test runs on with whatever
        // printer was selected before.
        ASSERT_TRUE(printer.SetPrinterIndex(static_cast<int>(i)));
        return;
      }
    FAIL() << "no built-in printer " << name;
  }

  // Members are built in this order and destroyed in reverse, so the environment is in place
  // before the printer is constructed and until it is gone.
  QTemporaryDir dir;
  // PRINTER and LPDEST are unset so that the default of whoever runs the tests does not leak in.
  // With no PDF resolution set, that printer uses 300 dpi; the PNG printer is pinned to 100, which
  // differs from its fallback of 150.
  EnvGuard env{{"PELDO16_PNG_PRINTER", "1"},
               {"PELDO16_PNG_DPI", "100"},
               {"PELDO16_PDF_DPI", std::nullopt},
               {"PELDO16_PDF_PAPER", std::nullopt},
               {"PRINTER", std::nullopt},
               {"LPDEST", std::nullopt}};
  Printer printer;
};

// Only a configured print server is asked for queues: a client.conf whose
// ServerName line names one, the system's or the user's.
TEST(PrintServerConfigured, TakesAServerNameLineOfEitherClientConf) {
  if (QFileInfo::exists("/run/cups/cups.sock") || QFileInfo::exists("/var/run/cups/cups.sock"))
    GTEST_SKIP() << "a local print server's socket answers whatever the files say";
  struct Case {
    const char* system;  // the system's client.conf; null: none
    const char* user;    // the user's
    bool configured;
  };
  // Blanks before the keyword, a tab and a CRLF ending are all tolerated. A keyword with nothing
  // but blanks after it names no server, and neither does a commented-out line.
  const Case cases[] = {
      {nullptr, nullptr, false},
      {"ServerName printhost\n", nullptr, true},
      {"# a comment\n  \tServerName   printhost:631\r\n", nullptr, true},
      {"ServerName\n", nullptr, false},
      {"ServerName  \t\r\n", nullptr, false},
      {"# ServerName printhost\nEncryption Never\n", nullptr, false},
      {"Encryption Never", "ServerName /run/user/cups.sock", true},  // the last line unended
      {"", "", false},
  };
  for (const Case& c : cases) {
    // A null pointer must not reach std::string, so an absent file is shown as "(none)" and stays
    // distinct from an empty one.
    SCOPED_TRACE(std::string(c.system ? c.system : "(none)") + " / " + (c.user ? c.user : "(none)"));
    // New directories for each row, so that a client.conf written for an earlier row cannot decide
    // a later one.
    QTemporaryDir root, home;
    ASSERT_TRUE(root.isValid() && home.isValid());
    const std::string rootDir = root.path().toStdString(), homeDir = home.path().toStdString();
    // Null writes no file at all, while "" creates an empty one. The stream is a temporary, so it
    // is flushed and closed at the end of the statement, before the file is read.
    if (c.system)
      std::ofstream(rootDir + "/client.conf") << c.system;
    if (c.user) {
      // An ofstream does not create directories, so .cups has to exist first.
      ASSERT_EQ(::mkdir((homeDir + "/.cups").c_str(), 0700), 0);
      std::ofstream(homeDir + "/.cups/client.conf") << c.user;
    }
    // CUPS_SERVER would name a server by itself, so it is unset and only the two files can decide.
    // CUPS_SERVERROOT leads to the system's file, HOME to the user's.
    EnvGuard env{{"CUPS_SERVER", std::nullopt}, {"CUPS_SERVERROOT", rootDir}, {"HOME", homeDir}};
    EXPECT_EQ(peldo::PrintServerConfigured(), c.configured);
  }
}

TEST_F(PrinterTest, ListsQueuesByNameThenTheBuiltIns) {
  auto list = printer.Printers();
  // Fatal, because the size is unsigned: with fewer than two entries, size() - 2 below would wrap
  // round to a huge index.
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[list.size() - 2].name, "PDF");
  EXPECT_EQ(list[list.size() - 2].kind, PrinterKind::Pdf);
  EXPECT_EQ(list.back().name, "PNG");
  EXPECT_EQ(list.back().kind, PrinterKind::Png);
  std::vector<std::string> queues;
  // Written as i + 2 < size() rather than with a subtraction, so it cannot wrap. On a machine
  // without queues the loop does not run, and the empty list counts as sorted.
  for (size_t i = 0; i + 2 < list.size(); ++i) {
    EXPECT_EQ(list[i].kind, PrinterKind::Cups);
    queues.push_back(list[i].name);
  }
  EXPECT_TRUE(std::is_sorted(queues.begin(), queues.end()));

  // The PNG printer is there only when asked for.
  for (const char* off : {"", "0"}) {
    // The printer already exists when the variable changes, so the list has to follow the
    // environment at the time of the call, not that at construction.
    EnvGuard noPng{{"PELDO16_PNG_PRINTER", off}};
    list = printer.Printers();
    EXPECT_EQ(list.back().name, "PDF") << "PELDO16_PNG_PRINTER='" << off << "'";
  }
}

TEST_F(PrinterTest, DefaultPrinterFollowsPrinterAndLpdest) {
  struct Case {
    std::optional<std::string> printerVar, lpdest, pngEnabled;
    std::string expected;
  };
  const Case cases[] = {
      {"PDF", std::nullopt, "1", "PDF"},
      {"PNG", std::nullopt, "1", "PNG"},
      {std::nullopt, "PNG", "1", "PNG"},
      {"PNG", "PDF", "1", "PDF"},  // LPDEST comes first, as in CUPS
      {"PNG", "", "1", "PNG"},     // an empty LPDEST counts as unset
  };
  for (const Case& c : cases) {
    EnvGuard e{{"PRINTER", c.printerVar}, {"LPDEST", c.lpdest}, {"PELDO16_PNG_PRINTER", c.pngEnabled}};
    // -1 selects "the default". PrinterIndex() goes on reporting -1, while Selected() resolves it
    // to an actual name through the environment.
    ASSERT_TRUE(printer.SetPrinterIndex(-1));
    EXPECT_EQ(printer.PrinterIndex(), -1);
    EXPECT_EQ(printer.Selected().name, c.expected)
        << "PRINTER=" << c.printerVar.value_or("-") << " LPDEST=" << c.lpdest.value_or("-");
  }
  // A disabled PNG printer or a queue that does not exist stays the default,
  // and printing on it fails with its name: the job never goes quietly to
  // another printer.
  for (const char* name : {"PNG", "no-such-queue"}) {
    // LPDEST is still unset by the fixture, so PRINTER alone decides here.
    EnvGuard e{{"PRINTER", name}, {"PELDO16_PNG_PRINTER", "0"}};
    ASSERT_TRUE(printer.SetPrinterIndex(-1));
    EXPECT_EQ(printer.Selected().name, name);
    EXPECT_FALSE(printer.Selected().exists);
    peldo::ClearFailures();
    EXPECT_FALSE(printer.BeginDoc());
    EXPECT_FALSE(printer.Printing());
    EXPECT_EQ(peldo::LastFailure().code, peldo::FailureCode::PrinterNotFound);
    // Where no print server answers, the reason says that too.
    EXPECT_EQ(peldo::LastFailure().reason.rfind(std::string("printer '") + name + "' not found", 0), 0u)
        << peldo::LastFailure().reason;
    EXPECT_TRUE(FilesIn(dir.path()).empty());
  }
}

TEST_F(PrinterTest, RefusesIndexOutOfRangeAndKeepsTheSelection) {
  Select("PNG");
  const int png = printer.PrinterIndex();
  const int count = static_cast<int>(printer.Printers().size());
  // count is one past the last valid index. Among the negatives, -1 is valid and means the
  // default, so the refused ones start at -2.
  for (int bad : {count, count + 5, -2, -1000}) {
    EXPECT_FALSE(printer.SetPrinterIndex(bad)) << bad;
    EXPECT_EQ(printer.PrinterIndex(), png);
    EXPECT_EQ(printer.Selected().name, "PNG");
  }
}

TEST_F(PrinterTest, PdfPrinterWritesOneTitledFilePerDocument) {
  Select("PDF");
  // The umlauts are spelled out as UTF-8 bytes, and the same bytes must come back from pdfinfo
  // below.
  printer.SetTitle("Zwei Seiten \xC3\xA4\xC3\xB6\xC3\xBC");
  ASSERT_TRUE(printer.BeginDoc());
  EXPECT_TRUE(printer.Printing());
  peldo::Canvas& c = printer.GetCanvas();
  EXPECT_TRUE(c.drawsSomething());
  EXPECT_EQ(c.pixPerInchX(), 300);
  c.textOut(300, 300, "Erste Seite");
  ASSERT_TRUE(printer.NewPage());
  c.textOut(300, 300, "Zweite Seite");
  EXPECT_EQ(&printer.GetCanvas(), &c);  // one canvas for the whole document
  ASSERT_TRUE(printer.EndDoc());
  EXPECT_FALSE(printer.Printing());

  const std::string pdf = Path("doc-1.pdf");
  ASSERT_EQ(printer.LastOutputFiles(), std::vector<std::string>{pdf});
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"doc-1.pdf"});  // no temporary left
  const std::string info = RunTool("pdfinfo", {QString::fromStdString(pdf)});
  // The blanks are pdfinfo's own column padding and are part of the match.
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           Zwei Seiten \xC3\xA4\xC3\xB6\xC3\xBC"), std::string::npos) << info;
  EXPECT_NE(info.find("Creator:         PELDO16"), std::string::npos) << info;
  EXPECT_NE(info.find("Producer:        PELDO16"), std::string::npos) << "our own writer\n" << info;
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
  const std::string text = RunTool("pdftotext", {QString::fromStdString(pdf), "-"});
  const size_t first = text.find("Erste Seite");
  const size_t second = text.find("Zweite Seite");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  // pdftotext ends each page with a form feed. The first one after "Erste Seite" must therefore
  // come before "Zweite Seite".
  EXPECT_NE(text.find('\f', first), std::string::npos);  // on separate pages
  EXPECT_LT(text.find('\f', first), second);
}

TEST_F(PrinterTest, PdfNumberIsTheFirstFreeOne) {
  Select("PDF");
  // Empty files are enough to take a number. With 1 and 3 taken, the first document gets 2; then 1
  // to 3 are taken and the next gets 4.
  for (const char* taken : {"doc-1.pdf", "doc-3.pdf"})
    std::fclose(std::fopen(Path(taken).c_str(), "w"));
  for (const char* expected : {"doc-2.pdf", "doc-4.pdf"}) {
    // Nothing is drawn, yet a document without content still publishes its file.
    ASSERT_TRUE(printer.BeginDoc());
    ASSERT_TRUE(printer.EndDoc());
    EXPECT_EQ(printer.LastOutputFiles(), std::vector<std::string>{Path(expected)});
  }
  // A pattern without a number names one file, written anew each time.
  printer.SetPdfOutput(Path("fixed.pdf"));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(printer.BeginDoc());
    ASSERT_TRUE(printer.EndDoc());
  }
  EXPECT_EQ(printer.LastOutputFiles(), std::vector<std::string>{Path("fixed.pdf")});
  // doc-1 to doc-4 and fixed.pdf: the second writing of fixed.pdf replaced the first, and no
  // temporary file was left beside them.
  EXPECT_EQ(FilesIn(dir.path()).size(), 5u);
}

TEST_F(PrinterTest, PdfOutputMakesMissingDirectoriesAndFailsCleanly) {
  Select("PDF");
  printer.SetPdfOutput(Path("sub/dir/doc-%n.pdf"));
  ASSERT_TRUE(printer.BeginDoc());
  ASSERT_TRUE(printer.EndDoc());
  EXPECT_EQ(printer.LastOutputFiles(), std::vector<std::string>{Path("sub/dir/doc-1.pdf")});

  // Directories cannot be created under /proc, not even by root, so BeginDoc itself has to fail.
  printer.SetPdfOutput("/proc/no-such-dir/doc-%n.pdf");
  EXPECT_FALSE(printer.BeginDoc());
  EXPECT_FALSE(printer.Printing());
  EXPECT_FALSE(printer.NewPage());
  EXPECT_FALSE(printer.EndDoc());
  // The earlier success must not show through: doc-1.pdf was listed before this failed attempt and
  // is no longer.
  EXPECT_TRUE(printer.LastOutputFiles().empty());
  EXPECT_FALSE(printer.GetCanvas().drawsSomething());
}

TEST_F(PrinterTest, AbortedDocumentsLeaveNoFiles) {
  for (const char* name : {"PDF", "PNG"}) {
    Select(name);
    ASSERT_TRUE(printer.BeginDoc()) << name;
    printer.GetCanvas().textOut(10, 10, "weg");
    // Turning the page first means that page 1 is already finished when the document is aborted,
    // and it has to vanish as well.
    ASSERT_TRUE(printer.NewPage());
    printer.AbortDoc();
    EXPECT_FALSE(printer.Printing());
    EXPECT_TRUE(printer.LastOutputFiles().empty());
    EXPECT_TRUE(FilesIn(dir.path()).empty()) << name;
    EXPECT_FALSE(printer.EndDoc());  // nothing left to end
  }
}

TEST_F(PrinterTest, PngPrinterWritesExactPixelsAtItsResolution) {
  Select("PNG");
  int dpiX = 0, dpiY = 0, w = 0, h = 0;
  ASSERT_TRUE(printer.PixPerInch(dpiX, dpiY));
  EXPECT_EQ(dpiX, 100);
  EXPECT_EQ(dpiY, 100);
  ASSERT_TRUE(printer.PageSizePx(w, h));
  // 595 * 100 / 72 = 826.4 and 842 * 100 / 72 = 1169.4, in whole pixels.
  EXPECT_EQ(w, 826);  // A4 (595 x 842 points) at 100 dpi
  EXPECT_EQ(h, 1169);

  ASSERT_TRUE(printer.BeginDoc());
  peldo::Canvas& c = printer.GetCanvas();
  c.moveTo(10, 20);
  c.lineTo(110, 20);
  ASSERT_TRUE(printer.NewPage());
  printer.SetViewportOrigin(5, 7);  // page 2: the same line, shifted
  c.moveTo(10, 20);
  c.lineTo(110, 20);
  ASSERT_TRUE(printer.EndDoc());

  const auto files = printer.LastOutputFiles();
  // The extra parentheses keep the macro from taking the comma inside the braces as the start of
  // another argument.
  ASSERT_EQ(files, (std::vector<std::string>{Path("page-1-1.png"), Path("page-1-2.png")}));
  struct Expect {
    int dx, dy;
  };
  const Expect shifts[] = {{0, 0}, {5, 7}};
  for (size_t i = 0; i < files.size(); ++i) {
    QImage page(QString::fromStdString(files[i]));
    ASSERT_EQ(page.size(), QSize(826, 1169));
    // 100 dots per inch over 0.0254 metres per inch gives 3937 dots per metre.
    EXPECT_EQ(page.dotsPerMeterX(), 3937);
    const int dx = shifts[i].dx, dy = shifts[i].dy;
    for (int x = 10; x < 110; ++x)
      ASSERT_EQ(page.pixel(x + dx, 20 + dy), qRgb(0, 0, 0)) << "page " << i + 1 << " x " << x;
    // The line from x = 10 to 110 covers pixels 10 to 109. The white neighbours at both ends and
    // in the rows above and below show that it is one pixel thick and not blurred.
    EXPECT_EQ(page.pixel(109 + dx + 1, 20 + dy), qRgb(255, 255, 255));  // end point left out
    EXPECT_EQ(page.pixel(9 + dx, 20 + dy), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(50 + dx, 19 + dy), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(50 + dx, 21 + dy), qRgb(255, 255, 255));
  }
  // A second document gets the next number; each page starts white.
  ASSERT_TRUE(printer.BeginDoc());
  ASSERT_TRUE(printer.EndDoc());
  ASSERT_EQ(printer.LastOutputFiles(), std::vector<std::string>{Path("page-2-1.png")});
  QImage blank(QString::fromStdString(printer.LastOutputFiles()[0]));
  // This is where the shifted line began on page 2 of the last document (10 + 5, 20 + 7), so a
  // page buffer carried over would show black here.
  EXPECT_EQ(blank.pixel(15, 27), qRgb(255, 255, 255));
}

// The built-in printers' paper is A4 unless PELDO16_PDF_PAPER names Letter;
// any other word leaves A4.
TEST_F(PrinterTest, TheBuiltInPaperIsA4OrLetter) {
  EnvGuard dpi{{"PELDO16_PDF_DPI", "300"}};
  struct Case {
    const char* paper;
    Orientation orientation;
    int width, height;
    const char* pdfPageSize;  // as pdfinfo gives it
  };
  // The word is matched without regard to case. Letter is 612 x 792 points, so at 300 dpi it is
  // 612 * 300 / 72 = 2550 by 3300 pixels; landscape swaps the two.
  const Case cases[] = {
      {"letter", Orientation::Portrait, 2550, 3300, "612 x 792 pts (letter)"},
      {"LETTER", Orientation::Landscape, 3300, 2550, "792 x 612 pts (letter)"},
      {"a4", Orientation::Portrait, 2479, 3508, "595 x 842 pts (A4)"},
      {"legal", Orientation::Portrait, 2479, 3508, "595 x 842 pts (A4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    EnvGuard paper{{"PELDO16_PDF_PAPER", c.paper}};
    Select("PDF");
    ASSERT_TRUE(printer.SetOrientation(c.orientation));
    int w = 0, h = 0;
    ASSERT_TRUE(printer.PageSizePx(w, h));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    ASSERT_TRUE(printer.BeginDoc());
    ASSERT_TRUE(printer.EndDoc());
    ASSERT_EQ(printer.LastOutputFiles().size(), 1u);
    QProcess info;
    info.start("pdfinfo", {QString::fromStdString(printer.LastOutputFiles()[0])});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(c.pdfPageSize));
  }
}

TEST_F(PrinterTest, PageGeometryOfTheBuiltIns) {
  EnvGuard dpi{{"PELDO16_PDF_DPI", "300"}};
  struct Case {
    const char* name;
    Orientation orientation;
    int dpi, width, height;
  };
  const Case cases[] = {
      {"PDF", Orientation::Portrait, 300, 2479, 3508},
      {"PDF", Orientation::Landscape, 300, 3508, 2479},
      {"PNG", Orientation::Portrait, 100, 826, 1169},
      {"PNG", Orientation::Landscape, 100, 1169, 826},
  };
  for (const Case& c : cases) {
    Select(c.name);
    ASSERT_TRUE(printer.SetOrientation(c.orientation));
    // The same answers with and without a document: the recording pass
    // measures before the print pass draws.
    for (bool printing : {false, true}) {
      if (printing)
        ASSERT_TRUE(printer.BeginDoc());
      // The offsets start at -1 so that the expected 0 must have been written by PrintingOffset
      // and is not just the initial value.
      int x = 0, y = 0, w = 0, h = 0, ox = -1, oy = -1;
      ASSERT_TRUE(printer.PixPerInch(x, y));
      ASSERT_TRUE(printer.PageSizePx(w, h));
      ASSERT_TRUE(printer.PrintingOffset(ox, oy));
      EXPECT_EQ(x, c.dpi) << c.name;
      EXPECT_EQ(y, c.dpi);
      EXPECT_EQ(w, c.width) << c.name << (printing ? " printing" : "");
      EXPECT_EQ(h, c.height);
      EXPECT_EQ(ox, 0);
      EXPECT_EQ(oy, 0);
      EXPECT_EQ(printer.GetCanvas().pixPerInchX(), c.dpi);
    }
    // Neither the orientation nor the printer changes under a document.
    EXPECT_FALSE(printer.SetOrientation(Orientation::Portrait));
    EXPECT_FALSE(printer.SetOrientation(Orientation::Landscape));
    EXPECT_EQ(printer.GetOrientation(), c.orientation);
    EXPECT_FALSE(printer.SetPrinterIndex(-1));
    EXPECT_FALSE(printer.BeginDoc());  // one document at a time
    // The refused calls above must leave the open document intact, so it still ends normally.
    ASSERT_TRUE(printer.EndDoc());
  }
  // A landscape PDF has landscape pages.
  ASSERT_FALSE(printer.LastOutputFiles().empty());
  // The table ended on the PNG printer, so the PDF one has to be selected again.
  Select("PDF");
  ASSERT_TRUE(printer.SetOrientation(Orientation::Landscape));
  ASSERT_TRUE(printer.BeginDoc());
  ASSERT_TRUE(printer.EndDoc());
  const std::string info = RunTool("pdfinfo", {QString::fromStdString(printer.LastOutputFiles()[0])});
  EXPECT_NE(info.find("842 x 595 pts"), std::string::npos) << info;
}

TEST_F(PrinterTest, ResolutionSettingsOutOfRangeFallBack) {
  Select("PDF");
  // Zero, negative, not a number, a number with text after it, and too large. "300dpi" read
  // leniently would give 300, which the PDF check cannot tell from its fallback; the PNG check,
  // expecting 150, can.
  for (const char* bad : {"0", "-5", "abc", "300dpi", "100000"}) {
    EnvGuard e{{"PELDO16_PDF_DPI", bad}, {"PELDO16_PNG_DPI", bad}};
    int x = 0, y = 0;
    Select("PDF");
    ASSERT_TRUE(printer.PixPerInch(x, y));
    EXPECT_EQ(x, 300) << bad;
    Select("PNG");
    ASSERT_TRUE(printer.PixPerInch(x, y));
    EXPECT_EQ(x, 150) << bad;
  }
}

TEST_F(PrinterTest, MeasureCanvasOutsideADocument) {
  Select("PNG");
  // Outside a document GetCanvas hands out a canvas that draws nothing but already has the
  // selected printer's resolution, so text can be measured before BeginDoc.
  peldo::Canvas& m = printer.GetCanvas();
  EXPECT_FALSE(m.drawsSomething());
  EXPECT_EQ(m.pixPerInchX(), 100);
  // The font the engine gives it goes on into the document.
  peldo::Font f;
  f.setPixelsPerInch(100);
  f.setSize(24);
  m.setFont(f);
  ASSERT_TRUE(printer.BeginDoc());
  EXPECT_EQ(printer.GetCanvas().font().height(), f.height());
  printer.AbortDoc();
  // Once the document is gone the same measuring canvas comes back, not a new one, so the
  // reference m is still the current canvas.
  EXPECT_EQ(&printer.GetCanvas(), &m);
}

TEST_F(PrinterTest, ResetForTestsRestoresTheDefaults) {
  Select("PNG");
  ASSERT_TRUE(printer.SetOrientation(Orientation::Landscape));
  printer.SetTitle("t");
  // The reset happens with a document open and each setting moved off its default, so it has to
  // discard the document's files as well as restore the values.
  ASSERT_TRUE(printer.BeginDoc());
  printer.ResetForTests();
  EXPECT_FALSE(printer.Printing());
  EXPECT_EQ(printer.PrinterIndex(), -1);
  EXPECT_EQ(printer.GetOrientation(), Orientation::Portrait);
  EXPECT_EQ(printer.Title(), "");
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

// A document that cannot be completed on a full disk publishes nothing,
// keeps the older file of its name and says why; the next one on a disk
// with room is whole.
TEST_F(PrinterTest, FullDiskPublishesNothingAndKeepsTheOlderFile) {
  SmallTmpfs fs(48 * 1024);
  // Mounting a file system may not be possible where the tests run; then the test is skipped, not
  // failed.
  SKIP_UNLESS_MOUNTED(fs);
  struct Case {
    const char* printer;
    std::string pattern, older;
  };
  const Case cases[] = {
      {"PDF", fs.File("fixed.pdf"), fs.File("fixed.pdf")},
      {"PDF", fs.File("doc-%n.pdf"), ""},
      {"PNG", fs.File("page-%p.png"), fs.File("page-1.png")},
  };
  for (const Case& c : cases) {
    Select(c.printer);
    // Both patterns are set, but only the selected printer's is used for the document.
    printer.SetPdfOutput(c.pattern);
    printer.SetPngOutput(c.pattern);
    if (!c.older.empty()) {
      std::FILE* older = std::fopen(c.older.c_str(), "w");
      ASSERT_NE(older, nullptr);
      ASSERT_EQ(std::fputs("older", older), 1);
      ASSERT_EQ(std::fclose(older), 0);
    }
    peldo::ClearFailures();
    // The disk still has room at this point, so beginning must succeed; the failure has to surface
    // later.
    ASSERT_TRUE(printer.BeginDoc()) << c.pattern;
    peldo::Canvas& canvas = printer.GetCanvas();
    // Enough pages of noise to fill the disk many times over.
    for (int page = 0; page < 12; ++page) {
      for (int i = 0; i < 2000; ++i)
        canvas.textOut((i * 37) % 2000, (i * 53) % 3000, std::to_string(i * 7919 + page));
      // The result is deliberately left unchecked: a page may already fail once the disk is full.
      // What counts is that EndDoc reports the failure.
      printer.NewPage();
    }
    EXPECT_FALSE(printer.EndDoc()) << c.pattern;
    EXPECT_TRUE(printer.LastOutputFiles().empty());
    EXPECT_TRUE(printer.LastDestination().empty());
    const peldo::Failure f = peldo::LastFailure();
    EXPECT_EQ(f.code, peldo::FailureCode::OutputFile);
    EXPECT_NE(f.reason.find("No space left on device"), std::string::npos) << f.reason;
    // Only the directory part of the path is matched, so the check does not depend on which file
    // in it the message names.
    EXPECT_NE(f.reason.find("cannot write '" + fs.Path() + "/"), std::string::npos) << f.reason;
    const std::vector<std::string> left = FilesIn(QString::fromStdString(fs.Path()));
    if (c.older.empty()) {
      EXPECT_TRUE(left.empty()) << c.pattern;
    } else {
      std::FILE* in = std::fopen(c.older.c_str(), "r");
      // Zeroed and larger than the five bytes expected, so the buffer stays terminated for the
      // string comparison below.
      char buf[16] = {0};
      ASSERT_NE(in, nullptr);
      EXPECT_EQ(std::fread(buf, 1, sizeof buf, in), 5u);
      std::fclose(in);
      EXPECT_STREQ(buf, "older");
      // One file means the old one alone: no partial page or temporary remains beside it.
      EXPECT_EQ(left.size(), 1u) << c.pattern;
      // Clears the disk so that the next row starts from an empty one.
      std::remove(c.older.c_str());
    }
  }
  // A small document fits: the same printer publishes it whole.
  Select("PDF");
  printer.SetPdfOutput(fs.File("small-%n.pdf"));
  ASSERT_TRUE(printer.BeginDoc());
  printer.GetCanvas().textOut(100, 100, "klein");
  ASSERT_TRUE(printer.EndDoc());
  EXPECT_EQ(printer.LastDestination(), fs.File("small-1.pdf"));
  const std::string info = RunTool("pdfinfo", {QString::fromStdString(fs.File("small-1.pdf"))});
  // The line end is part of the match, so a count such as 10 would not pass for 1.
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
}

// Only a regular file is replaced; a device, a FIFO or a symbolic link at the
// output name refuses the document before anything is drawn.
TEST_F(PrinterTest, RefusesToReplaceWhatIsNotARegularFile) {
  // Opening a FIFO for writing blocks until a reader comes, so a printer that simply opened its
  // output would hang here.
  ASSERT_EQ(::mkfifo(Path("fifo.pdf").c_str(), 0600), 0);
  // The link's target does not exist. The refusal must rest on the link itself, and the listing at
  // the end shows that elsewhere.pdf was not created through it.
  ASSERT_EQ(::symlink(Path("elsewhere.pdf").c_str(), Path("link.pdf").c_str()), 0);
  struct Case {
    const char* printer;
    std::string output, reason;
  };
  const Case cases[] = {
      {"PDF", "/dev/full", "cannot write '/dev/full': it is a device, not a regular file"},
      {"PDF", Path("fifo.pdf"), "cannot write '" + Path("fifo.pdf") + "': it is a FIFO, not a regular file"},
      {"PDF", Path("link.pdf"),
       "cannot write '" + Path("link.pdf") + "': it is a symbolic link; name the file it points to instead"},
      {"PNG", Path("fifo.pdf"), "cannot write '" + Path("fifo-1.pdf") + "'"},  // the page code goes in
      {"PDF", "/etc/hostname/x.pdf", "cannot write '/etc/hostname/x.pdf': Not a directory"},
  };
  for (const Case& c : cases) {
    Select(c.printer);
    printer.SetPdfOutput(c.output);
    printer.SetPngOutput(c.output);
    peldo::ClearFailures();
    const bool begun = printer.BeginDoc();
    if (std::string(c.printer) == "PNG") {
      // fifo-1.pdf is free: that document may print.
      ASSERT_TRUE(begun);
      ASSERT_TRUE(printer.EndDoc());
      // Removed so that the final listing holds only the two special files made above.
      std::remove(Path("fifo-1.pdf").c_str());
      continue;
    }
    EXPECT_FALSE(begun) << c.output;
    EXPECT_FALSE(printer.Printing());
    EXPECT_EQ(peldo::LastFailure().code, peldo::FailureCode::OutputFile);
    EXPECT_EQ(peldo::LastFailure().reason, c.reason);
  }
  struct stat st;
  // Replacing the output by a rename could have put a regular file in the device's place, so the
  // test checks that it is still a character device.
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"fifo.pdf", "link.pdf"}));
}

}  // namespace
