// Hosts outside the test program, with the world they print in: a script
// host without an event loop on a real display, and a real CUPS server.
#include "job_fixture.h"

#include "private_cups.h"
#include "shared_temp_dir.h"

#include "PELDO16.h"
#include "Prnform2/Prnform2.h"
#include "Prnform2/Prnform2_browse.h"
#include "Prnform2/Prnform2_printdialog.h"
#include "printers/Printer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <memory>

#include <unistd.h>

namespace lifecycle_test {
namespace {

using peldo_test::CupsServer;

const QString kLibrary = QStringLiteral(PELDO_BINARY_DIR "/library/libpeldo16.so");
const QString kHost = QStringLiteral(PELDO_TEST_DATA "/lifecycle/job_host.py");

// The environment for the script host. A sanitized library needs its
// runtime loaded before the interpreter; the interpreter's own leaks at exit
// are not ours to report.
QProcessEnvironment ScriptHostEnvironment(QProcessEnvironment env) {
  QStringList preload;
  const QString deps = QString::fromStdString(RunTool("ldd", {kLibrary}));
  for (const QString& line : deps.split('\n'))
    if (line.contains("libasan") || line.contains("libubsan"))
      preload << line.section("=>", 1).section('(', 0, 0).trimmed();
  if (!preload.isEmpty()) {
    env.insert("LD_PRELOAD", preload.join(':'));
    env.insert("ASAN_OPTIONS", "detect_leaks=0:halt_on_error=1");
  }
  return env;
}

// An X server of our own; the display number is the one it picked. It never
// resets: by default a server resets when its last client leaves, and a
// client connecting meanwhile (the host, while a short-lived xdotool has
// just gone) is dropped, so the host fell back to no display.
class Xvfb {
 public:
  Xvfb() {
    server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                           "-noreset"});
    if (!server_.waitForStarted(10000))
      return;
    QElapsedTimer t;
    t.start();
    while (display_.isEmpty() && t.elapsed() < 10000) {
      server_.waitForReadyRead(500);
      const QByteArray out = server_.readAllStandardOutput().trimmed();
      if (!out.isEmpty())
        display_ = ":" + QString::fromLatin1(out);
    }
  }
  ~Xvfb() {
    server_.terminate();
    if (!server_.waitForFinished(5000))
      server_.kill();
  }
  const QString& display() const { return display_; }

 private:
  QProcess server_;
  QString display_;
};

QString Xdotool(const QString& display, const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  p.setProcessEnvironment(env);
  p.start("xdotool", args);
  p.waitForFinished(10000);
  return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// A host on the test's display, printing to the PDF printer into tmp.
QProcessEnvironment OnDisplay(const QString& display, const QString& tmp, const QString& runtime,
                              const QString& output) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QT_QPA_PLATFORM");
  env.remove("WAYLAND_DISPLAY");
  env.insert("DISPLAY", display);
  env.insert("TMPDIR", tmp);
  env.insert("XDG_RUNTIME_DIR", runtime);
  env.insert("PRINTER", "PDF");
  env.insert("PELDO16_PDF_OUTPUT", tmp + output);
  return env;
}

// On a display, a host without an application object of its own gets the
// progress window only for a print that runs long enough to watch: a short
// job never builds it (nor loads the windows for it).
TEST(HostWithoutEventLoop, OnlyALongPrintGetsAProgressWindow) {
  if (QStandardPaths::findExecutable("Xvfb").isEmpty())
    GTEST_SKIP() << "Xvfb is not installed";
  Xvfb x;
  ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
  struct Case {
    const char* lines;
    bool window;
  };
  // The long print prints for a second, well past the window's delay,
  // however fast the library has become.
  for (const Case& c : {Case{"30", false}, Case{"1000ms", true}}) {
    SCOPED_TRACE(c.lines);
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QProcess host;
    host.setProcessEnvironment(OnDisplay(x.display(), tmp.path(), tmp.path(), "/out.pdf"));
    host.start(QStringLiteral(PELDO_BINARY_DIR "/tests/c_host"), {"lines", c.lines});
    ASSERT_TRUE(host.waitForFinished(100000));
    const QString said = QString::fromUtf8(host.readAllStandardOutput() + host.readAllStandardError());
    ASSERT_EQ(host.exitCode(), 0) << said.toStdString();
    EXPECT_EQ(said.contains("after: libQt6Widgets"), c.window) << said.toStdString();
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + "/out.pdf"));
  }
}

TEST(HostWithoutEventLoop, EndShowsThePreviewUntilTheUserClosesIt) {
  for (const char* tool : {"Xvfb", "xdotool", "python3"})
    if (QStandardPaths::findExecutable(tool).isEmpty())
      GTEST_SKIP() << tool << " is not installed";
  if (!QFileInfo::exists(kLibrary))
    GTEST_SKIP() << "the shared library is not built";
  Xvfb x;
  ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";

  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  QProcessEnvironment env = OnDisplay(x.display(), tmp.path(), tmp.path() + "/run", "/out-%n.pdf");
  QDir(tmp.path()).mkdir("run");
  QProcess host;
  host.setProcessEnvironment(ScriptHostEnvironment(env));
  host.start("python3", {kHost, kLibrary, "titel;Ohne Ereignisschleife", "begin", "go;0;30",
                         "T;20;100;Seite eins", "ff", "T;20;100;Seite zwei", "end"});
  ASSERT_TRUE(host.waitForStarted(10000));

  // The preview comes up, and the host is still inside "end".
  QString window;
  QByteArray out;
  QElapsedTimer t;
  t.start();
  while (window.isEmpty() && t.elapsed() < 30000 && host.state() == QProcess::Running) {
    host.waitForReadyRead(200);
    out += host.readAllStandardOutput();
    window = Xdotool(x.display(), {"search", "--onlyvisible", "--name", "^Seitenansicht$"})
                 .section('\n', 0, 0);
  }
  ASSERT_FALSE(window.isEmpty()) << "no preview window; host said: " << out.toStdString()
                                 << host.readAllStandardError().toStdString();
  host.waitForReadyRead(500);
  out += host.readAllStandardOutput();
  EXPECT_TRUE(out.contains("done: T;20;100;Seite zwei"));
  EXPECT_FALSE(out.contains("done: end")) << "end returned while the preview was open";
  EXPECT_EQ(host.state(), QProcess::Running);

  // Esc closes the preview; "end" returns with the job released.
  Xdotool(x.display(), {"windowfocus", "--sync", window});
  Xdotool(x.display(), {"key", "Escape"});
  ASSERT_TRUE(host.waitForFinished(30000)) << "end did not return after the preview closed";
  out += host.readAllStandardOutput();
  EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
  EXPECT_TRUE(out.contains("done: end\nseite: -1")) << out.toStdString();
  EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty())
      << QDir(tmp.path()).entryList(QDir::Files).join(' ').toStdString();
}

// A private CUPS server with one capturing queue, "Testqueue", in a
// temporary folder of the test's own.
class Cups : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"/usr/sbin/cupsd", "lpadmin", "lpstat", "pdfinfo", "pdftotext"})
      if (QStandardPaths::findExecutable(tool).isEmpty() && !QFileInfo::exists(tool))
        GTEST_SKIP() << tool << " is not installed";
    if (::geteuid() != 0)
      GTEST_SKIP() << "a private CUPS server needs root";
    // The queue's backend runs as "lp" and must reach its directory.
    ASSERT_TRUE(tmp.isValid()) << tmp.whyNot();
    server_ = std::make_unique<CupsServer>(tmp.path() + "/cups");
    ASSERT_TRUE(server_->running()) << server_->errorLog().toStdString();
    const QString refused = server_->AddCaptureQueue("Testqueue");
    ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
  }

  peldo_test::SharedTempDir tmp;
  std::unique_ptr<CupsServer> server_;
};

// A print to a queue loads the spooler's library, and still no widgets.
TEST_F(Cups, APrintToAQueueLoadsTheSpoolerButNoWidgets) {
  QProcess host;
  QProcessEnvironment env = server_->environment();
  env.insert("PRINTER", "Testqueue");
  env.insert("TMPDIR", tmp.path());
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  host.setProcessEnvironment(env);
  host.start(QStringLiteral(PELDO_BINARY_DIR "/tests/c_host"), {"queue"});
  ASSERT_TRUE(host.waitForFinished(60000));
  const QString said = QString::fromUtf8(host.readAllStandardOutput() + host.readAllStandardError());
  ASSERT_EQ(host.exitCode(), 0) << said.toStdString();
  EXPECT_TRUE(said.contains("queue: libcups")) << said.toStdString();
  EXPECT_FALSE(said.contains("queue: libQt6Widgets")) << said.toStdString();
  EXPECT_EQ(server_->WaitForJobs().size(), 1) << server_->errorLog().toStdString();
}

TEST_F(Cups, DirectPrintReachesTheQueueWithTheJobTitle) {
  if (QStandardPaths::findExecutable("python3").isEmpty())
    GTEST_SKIP() << "python3 is not installed";
  if (!QFileInfo::exists(kLibrary))
    GTEST_SKIP() << "the shared library is not built";
  CupsServer& cups = *server_;

  // The host selects the queue by its index: the only CUPS queue comes first.
  QProcess host;
  QProcessEnvironment env = cups.environment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("TMPDIR", tmp.path());
  host.setProcessEnvironment(ScriptHostEnvironment(env));
  host.start("python3", {kHost, kLibrary, "printer;0", "titel;Druck über CUPS", "begin;1",
                         "go;0;40", "T;20;100;Erste", "ff", "go;0;60", "T;50;100;Zweite", "end"});
  ASSERT_TRUE(host.waitForFinished(60000));
  const QString said = QString::fromUtf8(host.readAllStandardOutput() + host.readAllStandardError());
  ASSERT_EQ(host.exitCode(), 0) << said.toStdString();
  EXPECT_TRUE(said.contains("done: end\nseite: -1")) << said.toStdString();

  const QStringList jobs = cups.WaitForJobs();
  ASSERT_EQ(jobs.size(), 1) << cups.errorLog().toStdString();
  const QString pdf = cups.outDir() + "/" + jobs.front();
  QFile title(QString(pdf).replace(".pdf", ".title"));
  ASSERT_TRUE(title.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(title.readAll()), "Druck über CUPS");
  EXPECT_EQ(PdfInfo(pdf.toStdString(), "Pages"), "2");
  const std::string text = RunTool("pdftotext", {pdf, "-"});
  EXPECT_NE(text.find("Erste"), std::string::npos) << text;
  EXPECT_NE(text.find("Zweite"), std::string::npos) << text;
  EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
}

// The preview's own print of a page range, with copies, on a CUPS queue: the
// queue gets one job of just those pages, and the copies as the job's own.
TEST_F(Cups, PreviewPrintsARangeWithCopiesOnAQueue) {
  CupsServer& cups = *server_;

  // This test's process talks to nothing but the private server.
  peldo_test::EnvGuard env({{"CUPS_SERVER", cups.address().toStdString()},
                            {"PRINTER", "PDF"},
                            {"LPDEST", std::nullopt},
                            {"TMPDIR", tmp.path().toStdString()}});
  peldo::Printer::Global().ResetForTests();
  int queue = -1;
  const std::vector<peldo::PrinterEntry> printers = peldo::Printer::Global().Printers();
  for (size_t i = 0; i < printers.size(); ++i)
    if (printers[i].kind == peldo::PrinterKind::Cups && printers[i].name == "Testqueue")
      queue = static_cast<int>(i);
  ASSERT_GE(queue, 0);

  _PRNSEP(";");
  ASSERT_EQ(_PRNCOM("printer;-1"), 0);
  ASSERT_EQ(_PRNCOM("titel;Bereich"), 0);
  ASSERT_EQ(_PRNCOM("begin"), 0);
  for (const char* line : {"T;20;100;Seite eins", "ff", "T;20;100;Seite zwei", "ff",
                           "T;20;100;Seite drei"})
    ASSERT_EQ(_PRNCOM(line), 0) << line;
  ASSERT_EQ(_PRNCOM("end"), 0);
  TPrn* w = peldo_test::JobWindow();
  ASSERT_TRUE(w && w->Job.Previewing());
  // The window's browsing helper is a plain QObject child (no meta-object of
  // its own), so it is told apart by its C++ type.
  peldo::PreviewBrowsing* browsing = nullptr;
  for (QObject* child : w->children())
    if (auto* b = dynamic_cast<peldo::PreviewBrowsing*>(child))
      browsing = b;
  ASSERT_NE(browsing, nullptr);
  peldo::PrintRequest request;
  request.printerIndex = queue;
  request.firstPage = 2;
  request.lastPage = 3;
  request.copies = 3;
  browsing->PrintRange(request);
  char reason[256] = "";
  EXPECT_EQ(_GETPRNS("fehler", reason), 0) << reason;
  EXPECT_TRUE(w->isVisible());  // the window stays open after a print from its menu

  const QStringList jobs = cups.WaitForJobs();
  ASSERT_EQ(jobs.size(), 1) << reason;
  const QString pdf = cups.outDir() + "/" + jobs.front();
  QFile copies(QString(pdf).replace(".pdf", ".copies"));
  ASSERT_TRUE(copies.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(copies.readAll()), "3");
  EXPECT_EQ(PdfInfo(pdf.toStdString(), "Pages"), "2");
  const std::string text = RunTool("pdftotext", {pdf, "-"});
  EXPECT_NE(text.find("Seite zwei"), std::string::npos) << text;
  EXPECT_NE(text.find("Seite drei"), std::string::npos) << text;
  EXPECT_EQ(text.find("Seite eins"), std::string::npos) << text;
  WEP(0);
  peldo::ProcessPendingEvents();
}

}  // namespace
}  // namespace lifecycle_test
