// Printing through a real print spooler: the test starts a private CUPS
// daemon on a free localhost port with a PDF-writing queue, prints one page
// through the printer object and waits for the PDF to appear. Every wait is
// bounded; the daemon is stopped whatever happens.
//
// The printing itself runs in a child process of this test program: the
// CUPS client library keeps the first server it reached for the whole
// process, so only a fresh process can be pointed at the private daemon.
#include "platform/Canvas.h"
#include "platform/Failure.h"
#include "printers/Printer.h"
#include "env_guard.h"
#include "free_port.h"
#include "shared_temp_dir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

namespace {

using peldo_test::EnvGuard;
using peldo_test::FreePort;

const char kQueue[] = "peldo16-test";
const char kTitle[] = "CUPS-Test";
const char kText[] = "Gedruckt \xC3\xBC" "ber CUPS";
// Without a configuration file of its own the PDF backend writes to
// /var/spool/cups-pdf/<user>, which keeps the test out of the home folder.
const char kBackendUri[] = "cups-pdf:/peldo16-test";
const char kPpd[] = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// Runs a program to its end, at most timeoutMs; true when it exits with 0.
bool RunProgram(const QString& program, const QStringList& args, int timeoutMs = 15000,
         QString* output = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.setStandardInputFile(QProcess::nullDevice());
  p.start(program, args);
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(2000);
    return false;
  }
  if (output)
    *output = QString::fromLocal8Bit(p.readAll());
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Polls until 'done' holds, at most timeoutMs.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs)
      return false;
    QThread::msleep(100);
  }
  return true;
}

// The private daemon; stopped by the destructor.
class Daemon {
 public:
  ~Daemon() { Stop(); }

  // Empty on success, else why it could not be started.
  QString Start() {
    // Filters run as an unprivileged user and must reach the spool.
    if (!dir_.isValid())
      return QString::fromStdString(dir_.whyNot());
    root_ = dir_.path();
    for (const char* sub : {"etc/ppd", "spool/tmp", "cache", "state", "log"})
      QDir().mkpath(root_ + "/" + sub);
    ::chmod((root_ + "/spool/tmp").toLocal8Bit().constData(), 01777);
    port_ = FreePort();
    if (port_ == 0)
      return "no free port";
    QFile conf(root_ + "/etc/cupsd.conf");
    QFile files(root_ + "/etc/cups-files.conf");
    if (!conf.open(QIODevice::WriteOnly) || !files.open(QIODevice::WriteOnly))
      return "cannot write the configuration";
    conf.write(QString("Listen 127.0.0.1:%1\n"
                       "LogLevel info\nWebInterface No\nBrowsing No\n"
                       "DefaultAuthType None\nDefaultEncryption Never\n"
                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                       "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                       "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n"
                       "  </Limit>\n</Policy>\n")
                   .arg(port_)
                   .toUtf8());
    files.write(QString("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/spool/tmp\n"
                        "CacheDir %1/cache\nStateDir %1/state\nErrorLog %1/log/error_log\n"
                        "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                        "SystemGroup root\n")
                    .arg(root_)
                    .toUtf8());
    conf.close();
    files.close();
    // Job numbers start at the port, so that the PDF of this daemon's job
    // can be told from those of any other test run at the same time.
    QFile jobs(root_ + "/cache/job.cache");
    if (!jobs.open(QIODevice::WriteOnly))
      return "cannot write the job cache";
    jobs.write(QString("NextJobId %1\n").arg(port_).toUtf8());
    jobs.close();

    cupsd_.setProcessChannelMode(QProcess::MergedChannels);
    cupsd_.setStandardInputFile(QProcess::nullDevice());
    cupsd_.setStandardOutputFile(root_ + "/log/stdout");
    cupsd_.start("/usr/sbin/cupsd", {"-f", "-c", root_ + "/etc/cupsd.conf", "-s",
                                     root_ + "/etc/cups-files.conf"});
    if (!cupsd_.waitForStarted(5000))
      return "cupsd does not start";
    const bool up = WaitFor(
        [&] {
          QString out;
          return cupsd_.state() == QProcess::Running &&
                 RunProgram("lpstat", {"-h", Server(), "-r"}, 3000, &out) &&
                 out.contains("scheduler is running");
        },
        15000);
    if (!up)
      return "cupsd does not answer: " + Log();
    return {};
  }

  void Stop() {
    if (cupsd_.state() == QProcess::NotRunning)
      return;
    cupsd_.terminate();
    if (!cupsd_.waitForFinished(10000)) {
      cupsd_.kill();
      cupsd_.waitForFinished(3000);
    }
  }

  QString Server() const { return QString("127.0.0.1:%1").arg(port_); }
  int FirstJob() const { return port_; }
  QString Log() const {
    QFile f(root_ + "/log/error_log");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(3000)) : QString();
  }

 private:
  peldo_test::SharedTempDir dir_;
  QString root_;
  int port_ = 0;
  QProcess cupsd_;
};

std::string UserName() {
  const passwd* pw = ::getpwuid(::geteuid());
  return pw ? pw->pw_name : "";
}

// The PDFs of one job of this test's title in the backend's output folder.
QStringList JobOutputs(const QString& dir, int job) {
  return QDir(dir).entryList({QString("%1*job_%2.pdf").arg(kTitle).arg(job)}, QDir::Files, QDir::Name);
}

// The printing side, in the child process: the private daemon is the only
// server this process has ever asked.
void PrintInChild() {
  const std::string queue = kQueue;
  peldo::Printer printer;
  const auto list = printer.Printers();
  int index = -1;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].name == queue && list[i].kind == peldo::PrinterKind::Cups)
      index = static_cast<int>(i);
  ASSERT_GE(index, 0) << "the queue is not in the printer list";
  EXPECT_EQ(list[index + 1].name, "PDF");  // queues come first

  // PRINTER names the default queue for "printer;-1".
  {
    EnvGuard env{{"PRINTER", queue}};
    ASSERT_TRUE(printer.SetPrinterIndex(-1));
    EXPECT_EQ(printer.Selected().name, queue);
  }
  ASSERT_TRUE(printer.SetPrinterIndex(index));
  int dpiX = 0, dpiY = 0, w = 0, h = 0, ox = -1, oy = -1;
  ASSERT_TRUE(printer.PixPerInch(dpiX, dpiY));
  EXPECT_GT(dpiX, 0);
  EXPECT_LE(dpiX, 600);
  ASSERT_TRUE(printer.PageSizePx(w, h));
  EXPECT_LT(std::max(w, h), 32767);
  ASSERT_TRUE(printer.PrintingOffset(ox, oy));
  EXPECT_GE(ox, 0);
  EXPECT_GE(oy, 0);

  // An aborted document never reaches the queue.
  printer.SetTitle("CUPS-Abgebrochen");
  ASSERT_TRUE(printer.BeginDoc());
  printer.GetCanvas().textOut(100, 100, "weg");
  printer.AbortDoc();

  printer.SetTitle(kTitle);
  ASSERT_TRUE(printer.BeginDoc());
  int pw = 0, ph = 0;
  ASSERT_TRUE(printer.PageSizePx(pw, ph));
  EXPECT_EQ(pw, w);  // measured alike with and without a document
  EXPECT_EQ(ph, h);
  peldo::Canvas& c = printer.GetCanvas();
  peldo::Font f;
  f.setPixelsPerInch(dpiY);
  f.setSize(14);
  c.setFont(f);
  c.textOut(dpiX, dpiY, kText);
  c.moveTo(dpiX, 2 * dpiY);
  c.lineTo(3 * dpiX, 2 * dpiY);
  ASSERT_TRUE(printer.EndDoc());
  EXPECT_TRUE(printer.LastOutputFiles().empty());  // nothing is written here
}

// A queue that rejects jobs: the document is not printed, and the reason
// names the queue and what the spooler said.
void RejectedInChild() {
  peldo::Printer printer;
  EnvGuard env{{"PRINTER", kQueue}};
  ASSERT_TRUE(printer.SetPrinterIndex(-1));
  ASSERT_TRUE(printer.Selected().exists);
  peldo::ClearFailures();
  ASSERT_TRUE(printer.BeginDoc());
  printer.GetCanvas().textOut(100, 100, "abgewiesen");
  EXPECT_FALSE(printer.EndDoc());
  EXPECT_TRUE(printer.LastDestination().empty());
  const peldo::Failure f = peldo::LastFailure();
  EXPECT_EQ(f.code, peldo::FailureCode::Spooler);
  EXPECT_EQ(f.reason.rfind(std::string("printer '") + kQueue + "' did not take the job: ", 0), 0u)
      << f.reason;
  EXPECT_NE(f.reason.find("not accepting"), std::string::npos) << f.reason;
}

// LPDEST naming a queue the server does not have, or any queue of a server
// that does not answer: a failure with the name, never a quiet PDF.
void MissingInChild() {
  peldo::Printer printer;
  const std::string wanted = std::getenv("LPDEST");
  ASSERT_TRUE(printer.SetPrinterIndex(-1));
  EXPECT_EQ(printer.Selected().name, wanted);
  EXPECT_FALSE(printer.Selected().exists);
  peldo::ClearFailures();
  EXPECT_FALSE(printer.BeginDoc());
  const peldo::Failure f = peldo::LastFailure();
  EXPECT_EQ(f.code, peldo::FailureCode::PrinterNotFound);
  EXPECT_EQ(f.reason.rfind("printer '" + wanted + "' not found", 0), 0u) << f.reason;
  if (std::getenv("PELDO_CUPS_DEAD"))
    EXPECT_NE(f.reason.find("does not answer"), std::string::npos) << f.reason;
  else
    EXPECT_EQ(f.reason, "printer '" + wanted + "' not found");
}

// Runs this test program again with the given environment, so that the
// CUPS client in it has asked no server yet; the child's output on failure.
std::string RunChild(const QString& server, const std::map<QString, QString>& vars) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("CUPS_SERVER", server);
  env.remove("PRINTER");
  env.remove("LPDEST");
  for (const auto& [name, value] : vars)
    env.insert(name, value);
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.setStandardInputFile(QProcess::nullDevice());
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=CupsPrinting.PrintsOnePageThroughAPrivateDaemon"});
  const bool finished = child.waitForFinished(45000);
  if (!finished) {
    child.kill();
    child.waitForFinished(3000);
  }
  const std::string output = child.readAll().toStdString();
  if (!finished)
    return "the child did not finish\n" + output;
  if (child.exitCode() != 0 || output.find("[  PASSED  ] 1 test") == std::string::npos)
    return output.empty() ? "the child failed" : output;
  return {};
}

TEST(CupsPrinting, PrintsOnePageThroughAPrivateDaemon) {
  if (const char* mode = std::getenv("PELDO_CUPS_CHILD")) {
    if (std::string(mode) == "rejected")
      RejectedInChild();
    else if (std::string(mode) == "missing")
      MissingInChild();
    else
      PrintInChild();
    return;
  }
  if (::geteuid() != 0)
    GTEST_SKIP() << "the PDF backend of CUPS runs only for a daemon started as root";
  for (const char* needed : {"/usr/sbin/cupsd", "/usr/lib/cups/backend/cups-pdf", kPpd,
                             "/usr/sbin/lpadmin", "/usr/bin/lp", "/usr/bin/lpstat"})
    if (!QFileInfo::exists(needed))
      GTEST_SKIP() << "not installed: " << needed << " (packages cups, cups-client, printer-driver-cups-pdf)";

  Daemon daemon;
  const QString failure = daemon.Start();
  ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
  QString out;
  ASSERT_TRUE(RunProgram("lpadmin", {"-h", daemon.Server(), "-p", kQueue, "-E", "-v", kBackendUri, "-P", kPpd},
                  15000, &out))
      << out.toStdString();

  const QString outputDir = QString("/var/spool/cups-pdf/") + QString::fromStdString(UserName());
  // A file left by an earlier run whose daemon had the same port.
  for (const QString& stale : JobOutputs(outputDir, daemon.FirstJob()))
    QFile::remove(outputDir + "/" + stale);

  const std::string printed = RunChild(daemon.Server(), {{"PELDO_CUPS_CHILD", "1"}});
  ASSERT_TRUE(printed.empty()) << printed;

  // The job is done when its PDF is complete.
  QString pdf;
  const bool written = WaitFor(
      [&] {
        for (const QString& name : JobOutputs(outputDir, daemon.FirstJob())) {
          const QString path = outputDir + "/" + name;
          QString info;
          if (RunProgram("pdfinfo", {path}, 5000, &info) && info.contains("Pages:")) {
            pdf = path;
            return true;
          }
        }
        return false;
      },
      30000);
  ASSERT_TRUE(written) << "no PDF in " << outputDir.toStdString() << "\n" << daemon.Log().toStdString();
  QString info, jobs;
  RunProgram("pdfinfo", {pdf}, 5000, &info);
  // The backend turns the page into PostScript and back, which loses the
  // text's character codes: look at the rendered page instead.
  QTemporaryDir render;
  ASSERT_TRUE(RunProgram("pdftoppm", {"-r", "30", "-gray", "-singlefile", pdf, render.path() + "/page"},
                         15000));
  QFile::remove(pdf);
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
  const QImage page(render.path() + "/page.pgm");
  ASSERT_FALSE(page.isNull());
  int dark = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      dark += qGray(page.pixel(x, y)) < 128;
  EXPECT_GT(dark, 30) << "the page is blank";  // the text and the 2-inch line
  // Only the finished document became a job.
  ASSERT_TRUE(RunProgram("lpstat", {"-h", daemon.Server(), "-W", "all", "-o", kQueue}, 5000, &jobs));
  EXPECT_EQ(jobs.count('\n'), 1) << jobs.toStdString();

  // The failures, against the same daemon and against one that is gone.
  const std::string missing =
      RunChild(daemon.Server(), {{"PELDO_CUPS_CHILD", "missing"}, {"LPDEST", "NoSuch"}});
  EXPECT_TRUE(missing.empty()) << missing;
  ASSERT_TRUE(RunProgram("cupsreject", {"-h", daemon.Server(), kQueue}, 15000, &out)) << out.toStdString();
  const std::string rejected = RunChild(daemon.Server(), {{"PELDO_CUPS_CHILD", "rejected"}});
  EXPECT_TRUE(rejected.empty()) << rejected;
  const std::string dead =
      RunChild(QString("127.0.0.1:%1").arg(FreePort()),
               {{"PELDO_CUPS_CHILD", "missing"}, {"PELDO_CUPS_DEAD", "1"}, {"LPDEST", kQueue}});
  EXPECT_TRUE(dead.empty()) << dead;
}

}  // namespace
