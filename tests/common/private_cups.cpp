/*
 * Runs a cupsd as a child process and drives it with the command line clients. The constructor
 * lays out a server tree below root_, writes the backend script and both configuration files, then
 * polls until the server answers, which sets running_. AddCaptureQueue puts the output folder into
 * a queue's device URI; the backend writes its jobs there, and WaitForJobs and JobOptions read
 * those files, so the file names in the script and in these methods must agree.
 */
#include "private_cups.h"

#include "free_port.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <signal.h>

namespace peldo_test {

namespace {

bool WriteFile(const QString& path, const QString& text, QFile::Permissions perms = {}) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  f.write(text.toUtf8());
  f.close();
  return perms ? f.setPermissions(perms) : true;
}

}  // namespace

CupsServer::CupsServer(const QString& root, const QString& extraConf) : root_(root) {
  port_ = FreePort();
  QDir dir(root_);
  for (const char* sub : {"spool", "cache", "state", "tmp", "log", "out", "bin/backend"})
    dir.mkpath(sub);
  // The backend runs as the unprivileged user "lp".
  for (const QString& sub : {root_, root_ + "/bin", root_ + "/bin/backend"})
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  // One hex digit each for owner, user, group and others, not octal: 0x7777 is rwx for everyone,
  // since lp creates the job files here.
  QFile::setPermissions(root_ + "/out", QFile::Permissions(0x7777));
  // ServerBin points at this bin, so the installed programs are linked in, while backend stays a
  // real folder that holds the capture script.
  for (const char* sub : {"filter", "daemon", "cgi-bin", "notifier", "monitor"})
    QFile::link(QStringLiteral("/usr/lib/cups/") + sub, root_ + "/bin/" + sub);
  // Without arguments a backend lists its devices; otherwise it gets job, user, title, copies,
  // options and perhaps a file, else the document on standard input. The document is renamed to
  // .pdf last, so a .pdf that WaitForJobs sees is complete and its .options file is already there.
  // Job 7 on capture:/x/out ends as /x/out/job-7.pdf.
  WriteFile(root_ + "/bin/backend/capture",
            "#!/bin/sh\n"
            "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
            "dir=${DEVICE_URI#capture:}\n"
            "printf '%s' \"$3\" > \"$dir/job-$1.title\"\n"
            "printf '%s' \"$4\" > \"$dir/job-$1.copies\"\n"
            "printf '%s' \"$5\" > \"$dir/job-$1.options\"\n"
            "if [ -n \"$6\" ]; then cat \"$6\" > \"$dir/job-$1.tmp\"; "
            "else cat > \"$dir/job-$1.tmp\"; fi\n"
            "mv \"$dir/job-$1.tmp\" \"$dir/job-$1.pdf\"\n",
            QFile::Permissions(0x7555));
  WriteFile(root_ + "/cupsd.conf",
            QString("Listen 127.0.0.1:%1\nLogLevel info\nBrowsing Off\nWebInterface No\n"
                    "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                    "</Location>\n<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                    "    Allow all\n  </Limit>\n</Policy>\n")
                    .arg(port_) +
                extraConf + "\n");
  WriteFile(root_ + "/cups-files.conf",
            QString("ServerRoot %1\nServerBin %1/bin\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                    "StateDir %1/state\nTempDir %1/tmp\nErrorLog %1/log/error_log\n"
                    "AccessLog %1/log/access_log\nPageLog %1/log/page_log\nUser lp\nGroup lp\n"
                    "SystemGroup root\nPrintcap %1/printcap\n")
                .arg(root_));
  server_.setStandardInputFile(QProcess::nullDevice());
  // -f keeps cupsd in the foreground, so the child's process id is the server's own, which Pause,
  // Resume and the destructor signal.
  server_.start("/usr/sbin/cupsd", {"-f", "-c", root_ + "/cupsd.conf", "-s", root_ + "/cups-files.conf"});
  if (!server_.waitForStarted(10000))
    return;
  QElapsedTimer t;
  t.start();
  // Ends early when cupsd exits, for instance over a line in extraConf it refuses; running_ then
  // stays false.
  while (t.elapsed() < 15000 && server_.state() == QProcess::Running) {
    if (Tool("lpstat", {"-r"}).contains("is running")) {
      running_ = true;
      break;
    }
    QThread::msleep(200);
  }
}

CupsServer::~CupsServer() {
  Resume();  // a stopped server would not hear the request to end
  server_.terminate();
  if (!server_.waitForFinished(10000))
    server_.kill();
}

QString CupsServer::address() const { return QString("127.0.0.1:%1").arg(port_); }

QString CupsServer::errorLog() const {
  QFile f(root_ + "/log/error_log");
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(3000)) : QString();
}

QStringList CupsServer::pageLog() const {
  QFile f(root_ + "/log/page_log");
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

QProcessEnvironment CupsServer::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("CUPS_SERVER", address());
  env.remove("PRINTER");
  env.remove("LPDEST");
  return env;
}

QString CupsServer::AddCaptureQueue(const QString& name, const QStringList& lpadmin) const {
  int code = 0;
  // -E after -p enables the queue and lets it accept jobs; before -p it would ask for encryption.
  const QString said =
      Tool("lpadmin", QStringList{"-p", name, "-E", "-v", "capture:" + outDir(), "-m", "raw"} + lpadmin, &code);
  return code == 0 ? QString() : said + "(exit " + QString::number(code) + ")";
}

QStringList CupsServer::WaitForJobs(int count) const {
  QStringList jobs;
  QElapsedTimer t;
  t.start();
  while (jobs.size() < count && t.elapsed() < 30000) {
    // Sorted as text: job-10.pdf comes before job-2.pdf.
    jobs = QDir(outDir()).entryList({"job-*.pdf"}, QDir::Files, QDir::Name);
    if (jobs.size() < count)
      QThread::msleep(200);
  }
  return jobs;
}

QString CupsServer::JobOptions(const QString& pdf) const {
  QFile f(outDir() + "/" + QString(pdf).replace(".pdf", ".options"));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString CupsServer::Tool(const QString& program, const QStringList& args, int* exitCode) const {
  QProcess p;
  p.setProcessEnvironment(environment());
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.setStandardInputFile(QProcess::nullDevice());
  p.start(program, args);
  p.waitForFinished(20000);
  if (exitCode)
    *exitCode = p.exitCode();
  return QString::fromUtf8(p.readAll());
}

void CupsServer::Pause() {
  // processId() is 0 without a running child, and kill(0, ...) would stop the test's own process
  // group.
  if (server_.state() == QProcess::Running)
    ::kill(static_cast<pid_t>(server_.processId()), SIGSTOP);
}

// SIGCONT does nothing to a server that is not stopped, so the destructor can call this every
// time.
void CupsServer::Resume() {
  if (server_.state() == QProcess::Running)
    ::kill(static_cast<pid_t>(server_.processId()), SIGCONT);
}

}  // namespace peldo_test
