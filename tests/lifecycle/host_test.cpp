// A host with no event loop of its own (a script through ctypes) on a real
// display: "end" shows the preview and returns only once it is closed.
#include "job_fixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

namespace lifecycle_test {
namespace {

const QString kLibrary = QStringLiteral(PELDO_BINARY_DIR "/library/libpeldo16.so");
const QString kHost = QStringLiteral(PELDO_TEST_DATA "/lifecycle/preview_host.py");

// An X server of our own; the display number is the one it picked.
class Xvfb {
 public:
  Xvfb() {
    server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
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
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QT_QPA_PLATFORM");
  env.remove("WAYLAND_DISPLAY");
  env.insert("DISPLAY", x.display());
  env.insert("TMPDIR", tmp.path());
  env.insert("XDG_RUNTIME_DIR", tmp.path() + "/run");
  env.insert("PRINTER", "PDF");
  env.insert("PELDO16_PDF_OUTPUT", tmp.path() + "/out-%n.pdf");
  QDir(tmp.path()).mkdir("run");
  QProcess host;
  host.setProcessEnvironment(env);
  host.start("python3", {kHost, kLibrary});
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
  EXPECT_TRUE(out.contains("recorded"));
  EXPECT_FALSE(out.contains("returned")) << "end returned while the preview was open";
  EXPECT_EQ(host.state(), QProcess::Running);

  // Esc closes the preview; "end" returns with the job released.
  Xdotool(x.display(), {"windowfocus", "--sync", window});
  Xdotool(x.display(), {"key", "Escape"});
  ASSERT_TRUE(host.waitForFinished(30000)) << "end did not return after the preview closed";
  out += host.readAllStandardOutput();
  EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
  EXPECT_TRUE(out.contains("returned -1")) << out.toStdString();
  EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty())
      << QDir(tmp.path()).entryList(QDir::Files).join(' ').toStdString();
}

}  // namespace
}  // namespace lifecycle_test
