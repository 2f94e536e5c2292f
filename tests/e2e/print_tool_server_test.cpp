// The command-line host against print servers: one that does not answer or
// hangs up (on any machine), and a private CUPS server (root only) whose
// queues are named in any case, have Letter paper, go quiet or refuse jobs.
#include "e2e.h"
#include "free_port.h"
#include "private_cups.h"
#include "shared_temp_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>

using namespace e2e;

namespace {

QString tool() { return BinaryDir() + "/tools/peldo-print"; }
std::string show(const Outcome& r) { return (r.out + r.err).toStdString(); }

const QByteArray kJob = "printer;-1\nbegin;1\nT;20;20;Hallo\nend\n";

// A "print server" that takes each connection, reads the request and hangs
// up without a word.
class HangUpServer {
 public:
  HangUpServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0)
          return;  // the listening socket was shut down
        char buffer[65536];
        (void)::recv(c, buffer, sizeof buffer, 0);
        ::close(c);
      }
    });
  }
  ~HangUpServer() {
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable())
      thread_.join();
    ::close(fd_);
  }
  QString address() const { return QString("127.0.0.1:%1").arg(port_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A configured print server that cannot be asked: --list-printers says so
// and exits 1, as lpstat does, and a job fails with the reason (not a stale
// system error's text) instead of going to a PDF file.
TEST(PrintToolServer, AServerThatCannotBeAskedIsToldAndNothingPrints) {
  HangUpServer hangUp;
  ASSERT_NE(hangUp.port(), 0);
  const QString silent = QString("127.0.0.1:%1").arg(peldo_test::FreePort());
  const QString hungUp = "the print server '" + hangUp.address() + "' broke off the connection";
  struct Case {
    QString server;
    QStringList args;
    QByteArray job;
    QString says;  // the end of standard error
  };
  const Case cases[] = {
      {silent, {"--list-printers"}, {}, "the print server '" + silent + "' does not answer\n"},
      {hangUp.address(), {"--list-printers"}, {}, hungUp + "\n"},
      {hangUp.address(), {}, kJob, "no default printer: " + hungUp + "\n"},
      {hangUp.address(), {"-d", "office"}, kJob, "printer 'office' not found (" + hungUp + ")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.server + " " + c.args.join(' ')).toStdString());
    QTemporaryDir dir;
    const Outcome run = RunProgram(tool(), c.args,
                                   {"CUPS_SERVER=" + c.server, "PRINTER=", "LPDEST=",
                                    "PELDO16_PDF_OUTPUT=" + dir.filePath("x-%n.pdf")},
                                   c.job);
    EXPECT_EQ(run.exitCode, 1) << show(run);
    EXPECT_TRUE(run.out.isEmpty()) << show(run);
    const QString line = "peldo-print: " + c.says;
    EXPECT_EQ(run.err.right(line.size()).toStdString(), line.toStdString());
    EXPECT_FALSE(run.err.contains("Success")) << show(run);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }
}

// A private print server with two raw queues: "Office" (A4, as a raw queue
// states no paper) and "Letter" (Letter paper by default).
class PrivateServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "a private CUPS server needs root (its backend runs as lp)";
    for (const char* program : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/lpstat"})
      if (!QFileInfo::exists(program))
        GTEST_SKIP() << program << " is not installed (packages cups, cups-client)";
    ASSERT_TRUE(tmp_.isValid()) << tmp_.whyNot();
    server_ = std::make_unique<peldo_test::CupsServer>(tmp_.path() + "/cups", ExtraConf());
    ASSERT_TRUE(server_->running()) << server_->errorLog().toStdString();
    for (const auto& [name, options] : Queues()) {
      const QString refused = server_->AddCaptureQueue(name, options);
      ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
    }
  }
  virtual QString ExtraConf() const { return {}; }
  virtual std::vector<std::pair<QString, QStringList>> Queues() const {
    return {{"Office", {}}, {"Letter", {"-o", "media-default=na_letter_8.5x11in"}}};
  }

  // peldo-print with this server and no default printer of the machine's.
  Outcome Print(const QStringList& args, QStringList env, const QByteArray& job = kJob) const {
    env << "CUPS_SERVER=" + server_->address() << "TMPDIR=" + tmp_.path();
    if (!env.join('\n').contains("PRINTER="))
      env << "PRINTER=";
    if (!env.join('\n').contains("LPDEST="))
      env << "LPDEST=";
    return RunProgram(tool(), args, env, job, 90000);
  }

  peldo_test::SharedTempDir tmp_;
  std::unique_ptr<peldo_test::CupsServer> server_;
};

// CUPS matches queue names in any case; so does the one choice of the
// library that "printer;-1", peldo-print and Python's Job() share.
TEST_F(PrivateServer, QueueNamesMatchInAnyCaseEverywhere) {
  const Outcome list = Print({"--list-printers"}, {"PRINTER=OFFICE"}, {});
  EXPECT_EQ(list.exitCode, 0) << show(list);
  EXPECT_TRUE(list.out.contains(QRegularExpression("\\n0 +Letter +CUPS queue\\n1 +Office +CUPS queue, the default\\n")))
      << show(list);
  EXPECT_TRUE(list.out.contains("default (printer;-1): Office (named by PRINTER)")) << show(list);

  int printed = 0;
  for (const QStringList& how : {QStringList{"PRINTER=OFFICE"}, QStringList{"LPDEST=oFFice"}}) {
    SCOPED_TRACE(how.join(' ').toStdString());
    const Outcome run = Print({}, how);
    EXPECT_EQ(run.exitCode, 0) << show(run);
    EXPECT_TRUE(run.err.contains(QRegularExpression("^peldo-print: printed on 'Office' as job Office-[0-9]+\\n$")))
        << show(run);
    ++printed;
  }
  const Outcome named = Print({"-d", "office"}, {});
  EXPECT_EQ(named.exitCode, 0) << show(named);
  ++printed;
#if !defined(__SANITIZE_ADDRESS__)
  // The Python package names the printer for the job the same way.
  const QString python =
      "import peldo16\n"
      "with peldo16.Job(printer='office', title='Python') as job:\n"
      "    job.text_out(20, 'Hallo')\n";
  const Outcome py = RunProgram("python3", {"-c", python},
                                {"CUPS_SERVER=" + server_->address(), "PRINTER=", "LPDEST=",
                                 "PYTHONPATH=" PELDO_TEST_DATA "/../../python",
                                 "PELDO16_LIBRARY=" PELDO_BINARY_DIR "/library/libpeldo16.so",
                                 "TMPDIR=" + tmp_.path()});
  EXPECT_EQ(py.exitCode, 0) << show(py);
  ++printed;
#endif
  const QStringList jobs = server_->WaitForJobs(printed);
  EXPECT_EQ(jobs.size(), printed) << server_->errorLog().toStdString();
}

// A queue's own paper holds unless the host chose another; the built-in
// PDF printer stays A4.
TEST_F(PrivateServer, AJobIsOnTheQueuesPaperUnlessTheHostChoseOne) {
  struct Case {
    QStringList args;
    QString media;  // as the job carries it
    QString pageSize;  // as pdfinfo gives it
  };
  const Case cases[] = {
      {{"-d", "Letter"}, "media=na_letter_8.5x11in", "612 x 792 pts"},
      {{"-d", "Letter", "-o", "media=A4"}, "media=A4", "595.276 x 841.89 pts"},
      {{"-d", "Office"}, "media=iso_a4_210x297mm", "595.276 x 841.89 pts"},
  };
  int count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome run = Print(c.args, {});
    ASSERT_EQ(run.exitCode, 0) << show(run);
    const QStringList jobs = server_->WaitForJobs(++count);
    ASSERT_EQ(jobs.size(), count) << server_->errorLog().toStdString();
    const QString pdf = jobs.back();  // job numbers grow, and have as many digits here
    EXPECT_TRUE(server_->JobOptions(pdf).split(' ').contains(c.media)) << server_->JobOptions(pdf).toStdString();
    QProcess info;
    info.start("pdfinfo", {server_->outDir() + "/" + pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains("Page size:       " + c.pageSize));
  }
  QTemporaryDir dir;
  const Outcome pdf = Print({"--output", dir.filePath("a4.pdf")}, {"LPDEST=Letter"});
  ASSERT_EQ(pdf.exitCode, 0) << show(pdf);
  QProcess info;
  info.start("pdfinfo", {dir.filePath("a4.pdf")});
  ASSERT_TRUE(info.waitForFinished(30000));
  EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains("Page size:       595 x 842 pts (A4)"));
}

// A server that goes quiet (stopped with its port open) while a job is
// open: "end" fails within the host's limit with that reason, and the
// server prints again once it wakes.
TEST_F(PrivateServer, AServerThatGoesQuietFailsTheJobWithinTheLimit) {
  QProcess host;
  QProcessEnvironment env = server_->environment();
  env.insert("PRINTER", "Office");
  env.insert("PELDO16_CUPS_TIMEOUT", "2");
  env.insert("TMPDIR", tmp_.path());
  host.setProcessEnvironment(env);
  host.start(tool(), {});
  ASSERT_TRUE(host.waitForStarted(30000));
  host.write("printer;-1\nbegin;1\nT;20;20;Hallo\n?seite\n");
  QByteArray out;
  while (!out.contains("\t1\n") && host.waitForReadyRead(30000))
    out += host.readAllStandardOutput();
  ASSERT_TRUE(out.contains("\t1\n")) << out.toStdString() << host.readAllStandardError().toStdString();
  server_->Pause();
  host.write("end\n");
  host.closeWriteChannel();
  const bool finished = host.waitForFinished(60000);
  server_->Resume();
  ASSERT_TRUE(finished) << "end did not come back while the server was stopped";
  const QString err = QString::fromUtf8(host.readAllStandardError());
  EXPECT_EQ(host.exitCode(), 1) << err.toStdString();
  EXPECT_EQ(err.toStdString(), ("peldo-print: printer 'Office' did not take the job: the print server '" +
                                 server_->address() + "' does not answer within 2 s\n")
                                    .toStdString());

  const Outcome again = Print({}, {"PRINTER=Office"});
  EXPECT_EQ(again.exitCode, 0) << show(again);
}

// Queues that refuse the job when it is created and when its document
// ends: the job fails with the spooler's own words, and nothing is printed.
class RefusingServer : public PrivateServer {
 protected:
  QString ExtraConf() const override { return "MaxRequestSize 3k\nMaxJobsPerPrinter 1"; }
  std::vector<std::pair<QString, QStringList>> Queues() const override {
    return {{"Closed", {}}, {"Busy", {}}, {"Small", {}}};
  }
};

TEST_F(RefusingServer, ARefusedJobFailsWithTheSpoolersWords) {
  int code = 0;
  QString said = server_->Tool("cupsreject", {"Closed"}, &code);
  ASSERT_EQ(code, 0) << said.toStdString();
  // A stopped queue keeps its one job, and takes no further one.
  said = server_->Tool("cupsdisable", {"Busy"}, &code);
  ASSERT_EQ(code, 0) << said.toStdString();
  said = server_->Tool("lp", {"-d", "Busy", PELDO_TEST_DATA "/../../VERSION"}, &code);
  ASSERT_EQ(code, 0) << said.toStdString();

  QByteArray large = "printer;-1\nbegin;1\n";
  for (int i = 0; i < 400; ++i)
    large += "T;20;" + QByteArray::number(10 + i % 250) + ";Zeile " + QByteArray::number(i) + (i % 40 == 39 ? "\nff\n" : "\n");
  large += "end\n";
  struct Case {
    QString queue;
    QByteArray job;
    QString words;  // the spooler's
  };
  const Case cases[] = {
      {"Closed", kJob, "Destination \"Closed\" is not accepting jobs."},
      {"Busy", kJob, "Quota limit reached."},
      {"Small", large, "Request Entity Too Large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue.toStdString());
    const Outcome run = Print({"-d", c.queue}, {}, c.job);
    EXPECT_EQ(run.exitCode, 1) << show(run);
    EXPECT_EQ(run.err.toStdString(),
              ("peldo-print: printer '" + c.queue + "' did not take the job: " + c.words + "\n").toStdString());
  }
  EXPECT_TRUE(QDir(server_->outDir()).entryList({"job-*.pdf"}, QDir::Files).isEmpty());
}

}  // namespace
