// Jobs printed for real onto the built-in PDF printer, directly and from the
// preview, and checked in the PDF: pages, title, where the texts are.
#include "job_fixture.h"

#include <QRegularExpression>

#include <cmath>
#include <functional>

namespace lifecycle_test {
namespace {

// One word of pdftotext -bbox, its box in millimetres from the page's corner.
struct Word {
  int page;
  std::string text;
  double xMm, yMm;
};

std::vector<Word> PdfWords(const std::string& pdf) {
  const std::string html = RunTool("pdftotext", {"-bbox", QString::fromStdString(pdf), "-"});
  std::vector<Word> words;
  int page = 0;
  static const QRegularExpression wordRe(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>)re");
  for (const QString& line : QString::fromStdString(html).split('\n')) {
    if (line.contains("<page "))
      ++page;
    const QRegularExpressionMatch m = wordRe.match(line);
    if (m.hasMatch())
      words.push_back({page, m.captured(3).toStdString(), m.captured(1).toDouble() * 25.4 / 72,
                       m.captured(2).toDouble() * 25.4 / 72});
  }
  return words;
}

const Word* Find(const std::vector<Word>& words, const std::string& text) {
  for (const Word& w : words)
    if (w.text == text)
      return &w;
  return nullptr;
}

// Counts how often a window is shown.
// Counts the shows of any preview window while it lives.
class ShowCounter : public QObject {
 public:
  ShowCounter() { qApp->installEventFilter(this); }
  ~ShowCounter() override { qApp->removeEventFilter(this); }
  int shows = 0;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && dynamic_cast<TPrn*>(o))
      ++shows;
    return false;
  }
};

// The open job, which a direct print has without any window.
peldo::PrintJob* OpenJob() { return peldo::Lib().Job.get(); }

class PrintTest : public JobTest {
 protected:
  // The three-page job of these tests: one text per page at a known place.
  static void SendThreePages() {
    Send({"go;0;40", "T;20;100;Erste", "ff", "go;0;60", "T;50;100;Zweite", "ff", "go;0;80",
          "T;80;100;Dritte"});
  }
  static std::vector<std::string> Output() {
    return peldo::Printer::Global().LastOutputFiles();
  }
  // Each text on its page, within a millimetre of where the job put it (the
  // text box's top-left corner; the glyphs start a little inside it).
  static void ExpectThreePages(const std::string& pdf) {
    EXPECT_EQ(PdfInfo(pdf, "Pages"), "3");
    const std::vector<Word> words = PdfWords(pdf);
    struct Where {
      const char* text;
      int page;
      double xMm, yMm;
    };
    for (const Where& e : {Where{"Erste", 1, 20, 40}, Where{"Zweite", 2, 50, 60},
                           Where{"Dritte", 3, 80, 80}}) {
      SCOPED_TRACE(e.text);
      const Word* w = Find(words, e.text);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->page, e.page);
      EXPECT_NEAR(w->xMm, e.xMm, 1.0);
      EXPECT_NEAR(w->yMm, e.yMm, 1.5);
    }
  }
};

TEST_F(PrintTest, DirectPrintWritesThePagesAndNeverShowsTheWindow) {
  ASSERT_EQ(_PRNCOM("titel;Direktdruck Test"), 0);
  ShowCounter shows;
  ASSERT_EQ(_PRNCOM("begin;1"), 0);
  // A direct print makes no preview window.
  EXPECT_EQ(Window(), nullptr);
  ASSERT_NE(OpenJob(), nullptr);
  ASSERT_TRUE(OpenJob()->Printing());
  SendThreePages();
  EXPECT_EQ(_GETPRN("seite"), 3);
  ASSERT_EQ(_PRNCOM("end"), 0);

  EXPECT_EQ(JobState(), 1);
  EXPECT_EQ(_GETPRN("seite"), -1);
  EXPECT_EQ(shows.shows, 0);
  EXPECT_TRUE(peldo::Lib().JobFileName.empty());
  EXPECT_TRUE(Files("peldo16-*").isEmpty()) << "a transcript was written";
  peldo::ProcessPendingEvents();
  EXPECT_EQ(Window(), nullptr);  // released

  ASSERT_EQ(Output().size(), 1u);
  const std::string pdf = Output().front();
  EXPECT_EQ(PdfInfo(pdf, "Title"), "Direktdruck Test");
  ExpectThreePages(pdf);
}

TEST_F(PrintTest, PrintFromThePreviewReproducesEveryPage) {
  ASSERT_EQ(_PRNCOM("titel;Aus der Vorschau"), 0);
  ASSERT_EQ(_PRNCOM("begin"), 0);
  SendThreePages();
  ASSERT_EQ(_PRNCOM("end"), 0);
  const std::string transcript = peldo::Lib().JobFileName;
  ASSERT_TRUE(Window()->isVisible());
  EXPECT_TRUE(Output().empty());  // recording prints nothing

  QPointer<TPrn> guard = Window();
  PrintFromPreview();
  EXPECT_EQ(JobState(), 1);
  EXPECT_TRUE(guard.isNull() || !guard->isVisible());
  EXPECT_TRUE(peldo::Lib().JobFileName.empty());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(transcript)));

  ASSERT_EQ(Output().size(), 1u);
  const std::string pdf = Output().front();
  EXPECT_EQ(PdfInfo(pdf, "Title"), "Aus der Vorschau");
  ExpectThreePages(pdf);  // pages 2 and 3 were never shown
}

TEST_F(PrintTest, OrientationIsTheSelectedPrinters) {
  struct Case {
    const char* orientation;
    const char* size;
  };
  for (const Case& c : {Case{"quer", "842 x 595"}, Case{"hoch", "595 x 842"}}) {
    SCOPED_TRACE(c.orientation);
    ASSERT_EQ(_PRNCOM(c.orientation), 0);
    ASSERT_EQ(_PRNCOM("begin;1"), 0);
    Send({"T;10;0;x"});
    ASSERT_EQ(_PRNCOM("end"), 0);
    ASSERT_EQ(Output().size(), 1u);
    EXPECT_NE(PdfInfo(Output().front(), "Page size").find(c.size), std::string::npos)
        << PdfInfo(Output().front(), "Page size");
  }
}

TEST_F(PrintTest, PrinterThatCannotBeginGoesOnWithoutOutput) {
  // A directory that cannot be made: a plain file stands in its place.
  ASSERT_TRUE(peldo_test::WriteBytes(Path("not-a-dir"), "x"));
  peldo::Printer::Global().SetPdfOutput(Path("not-a-dir/out.pdf"));
  ShowCounter shows;
  ASSERT_EQ(_PRNCOM("begin;1"), 0);
  EXPECT_EQ(Window(), nullptr);
  ASSERT_NE(OpenJob(), nullptr);
  EXPECT_FALSE(OpenJob()->Printing());
  Send({"T;10;0;verloren", "ff", "T;10;0;auch"});
  // "end" tells that nothing was printed, and "fehler" why.
  ASSERT_EQ(_PRNCOM("end"), -1);
  int32_t code = 0;
  EXPECT_EQ(Answer("fehler", &code), "cannot write '" + Path("not-a-dir/out.pdf") + "': Not a directory");
  EXPECT_EQ(code, 1);
  // The job stays open and answers; nothing was written or shown.
  EXPECT_EQ(JobState(), 2);
  EXPECT_EQ(_GETPRN("seite"), 2);
  EXPECT_EQ(shows.shows, 0);
  EXPECT_TRUE(Output().empty());
  EXPECT_EQ(Files(), QStringList{"not-a-dir"});
  // The next job starts normally.
  peldo::Printer::Global().SetPdfOutput(Path("out-%n.pdf"));
  ASSERT_EQ(_PRNCOM("begin;1"), 0);
  EXPECT_TRUE(OpenJob()->Printing());
  ASSERT_EQ(_PRNCOM("end"), 0);
  EXPECT_EQ(Output().size(), 1u);
}

TEST_F(PrintTest, PrintFromThePreviewWithoutPrinterStillClosesTheJob) {
  ASSERT_EQ(_PRNCOM("begin"), 0);
  SendThreePages();
  ASSERT_EQ(_PRNCOM("end"), 0);
  const std::string transcript = peldo::Lib().JobFileName;
  ASSERT_TRUE(peldo_test::WriteBytes(Path("not-a-dir"), "x"));
  peldo::Printer::Global().SetPdfOutput(Path("not-a-dir/out.pdf"));
  PrintFromPreview();
  EXPECT_EQ(JobState(), 1);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(transcript)));
  EXPECT_TRUE(Output().empty());
  EXPECT_EQ(Files(), QStringList{"not-a-dir"});
}

TEST_F(PrintTest, CancelledDirectPrintAbortsTheDocument) {
  // The click arrives while "begin" opens the progress window.
  CancelWhen cancel;
  ASSERT_EQ(_PRNCOM("begin;1"), 0);
  ASSERT_TRUE(cancel.clicked());
  ASSERT_TRUE(Gauge()->Cancelled);
  Send({"T;10;0;nie", "ff", "T;10;0;gedruckt"});
  EXPECT_EQ(_GETPRN("abbruch"), 1);
  EXPECT_EQ(_GETPRN("seite"), 1);
  ASSERT_EQ(_PRNCOM("end"), -1);  // not printed
  EXPECT_EQ(Answer("fehler"), "cancelled");
  EXPECT_EQ(_GETPRN("fehler"), 5);
  EXPECT_EQ(JobState(), 1);
  EXPECT_TRUE(Output().empty());
  EXPECT_TRUE(Files("*.pdf").isEmpty()) << Files().join(' ').toStdString();
}

TEST_F(PrintTest, CancelDuringPrintFromThePreviewStopsTheReplay) {
  ASSERT_EQ(_PRNCOM("begin"), 0);
  SendThreePages();
  ASSERT_EQ(_PRNCOM("end"), 0);
  // Clicked while the replay, inside the one print call, prepares page 2.
  CancelWhen cancel("Seite 2 von 3 wird aufbereitet");
  PrintFromPreview();
  EXPECT_TRUE(cancel.clicked());
  // The cancelled print leaves the preview with its job.
  EXPECT_EQ(JobState(), 2);
  EXPECT_TRUE(peldo_test::JobWindow() && peldo_test::JobWindow()->isVisible());
  EXPECT_TRUE(Output().empty());
  EXPECT_TRUE(Files().isEmpty()) << Files().join(' ').toStdString();
}

// The host runs its own event loop and sends a direct print's commands from
// it. Its quit during a command aborts the print and comes back once the
// command has returned; a quit between two commands is the host's alone and
// ends its loop at once, the print going on.
TEST_F(PrintTest, HostQuitDuringADirectPrintCommandAbortsItAndComesBack) {
  auto runHostLoop = [](const std::function<void()>& body) {
    QTimer::singleShot(0, body);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(20000);
    return QCoreApplication::exec();
  };

  ASSERT_EQ(_PRNCOM("begin;1"), 0);
  int16_t during = -1;
  int32_t abortedAfter = -1;
  int rc = runHostLoop([&] {
    // Comes while the bar's step lets events through inside the command.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    during = _PRNCOM("go;0;150");
    abortedAfter = _GETPRN("abbruch");
  });
  EXPECT_EQ(rc, 0) << "the host's loop did not end by its quit";
  EXPECT_EQ(during, 0);
  EXPECT_EQ(abortedAfter, 1);
  EXPECT_EQ(_PRNCOM("end"), -1);  // not printed
  EXPECT_EQ(JobState(), 1);
  EXPECT_TRUE(Files("*.pdf").isEmpty()) << Files().join(' ').toStdString();

  ASSERT_EQ(_PRNCOM("begin;1"), 0);
  Send({"T;10;10;gedruckt"});
  rc = runHostLoop([] { QCoreApplication::quit(); });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(_GETPRN("abbruch"), 0);
  Send({"go;0;150", "T;10;0;weiter"});
  EXPECT_EQ(_PRNCOM("end"), 0);
  EXPECT_EQ(Output().size(), 1u);
}

}  // namespace
}  // namespace lifecycle_test
