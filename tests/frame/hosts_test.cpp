// The library as real hosts see it: its exported symbols, and a plain C
// program that loads it without Qt, without a display.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

const QString kBin = QStringLiteral(PELDO_BINARY_DIR);

QString run(const QStringList& args, const QProcessEnvironment& env, int* exitCode,
            const QString& program = kBin + "/tests/c_host") {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForFinished(60000)) {
    p.kill();
    *exitCode = -1;
    return {};
  }
  *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// A world without a display: no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM.
QProcessEnvironment noDisplay(const QString& tmp) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  env.insert("TMPDIR", tmp);
  env.insert("PRINTER", "PDF");
  env.insert("PELDO16_PDF_OUTPUT", tmp + "/out-%n.pdf");
  return env;
}

}  // namespace

TEST(Exports, DynamicSymbolTableHoldsExactlyTheExports) {
  QProcess nm;
  nm.start("nm", {"-D", "--defined-only", kBin + "/library/libpeldo16.so"});
  ASSERT_TRUE(nm.waitForFinished(30000));
  std::set<std::string> found;
  for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> parts = line.simplified().split(' ');
    if (parts.size() != 3 || parts[1] == "A")  // skip the version node itself
      continue;
    // Every export is defined in the version node PELDO16_1.0.
    const QByteArray& name = parts[2];
    EXPECT_TRUE(name.endsWith("@@PELDO16_1.0")) << name.toStdString();
    found.insert(name.left(name.indexOf('@')).toStdString());
  }
  const std::set<std::string> expected = {
      "WEP",      "_KALDATEXEC", "_PLAUSI", "_TEXTLISTE", "_ABOUTBOX",
      "_READSTRINI", "_CHARCHG", "_PRNCOM", "_GETPRNS",   "_GETPRN",
      "_PRNTEXT", "_PRNDRAW",    "_PRNGOXY", "_PRNSEP"};
  EXPECT_EQ(found, expected);
}

// A direct print loads neither the widget toolkit's print support nor the
// spooler's library where no print server is configured, and makes no
// application object: a preview later in the same process gets the widget
// one it needs.
TEST(CHost, DirectPrintLoadsNothingForWindowsOrQueues) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  QProcessEnvironment env = noDisplay(tmp.path());
  env.remove("CUPS_SERVER");
  env.insert("HOME", tmp.path());  // no client configuration of the user's
  if (QFileInfo::exists("/run/cups/cups.sock") || QFileInfo::exists("/etc/cups/client.conf"))
    GTEST_SKIP() << "this machine has a print server configured";
  int code = 0;
  const QString out = run({"direct-then-preview"}, env, &code);
  EXPECT_EQ(code, 0) << out.toStdString();
  EXPECT_FALSE(out.contains("direct: libQt6Widgets")) << out.toStdString();
  EXPECT_FALSE(out.contains("direct: libQt6PrintSupport")) << out.toStdString();
  EXPECT_FALSE(out.contains("direct: libcups")) << out.toStdString();
  EXPECT_EQ(QDir(tmp.path()).entryList({"out-*.pdf"}, QDir::Files).size(), 1);
}

// What a host loads with the library: neither the widget toolkit (the
// windows are a part of their own, loaded when one is needed) nor the print
// spooler's library (loaded at the first use of a queue).
TEST(Exports, TheLibraryNeedsNoWidgetsAndNoSpooler) {
  struct Case {
    QString file;
    bool widgets;
  };
  for (const Case& c : {Case{kBin + "/library/libpeldo16.so", false},
                        Case{kBin + "/library/peldo16/libpeldo16-core.so", false},
                        Case{kBin + "/library/peldo16/peldo16-windows.so", true}}) {
    SCOPED_TRACE(c.file.toStdString());
    QProcess ldd;
    ldd.start("ldd", {c.file});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString deps = QString::fromUtf8(ldd.readAllStandardOutput());
    ASSERT_TRUE(deps.contains("libQt6Core")) << deps.toStdString();
    EXPECT_EQ(deps.contains("libQt6Widgets"), c.widgets) << deps.toStdString();
    EXPECT_FALSE(deps.contains("libQt6PrintSupport")) << deps.toStdString();
    EXPECT_FALSE(deps.contains("libcups")) << deps.toStdString();
  }
}

// Qt's graphics (and with them X, EGL, D-Bus, ICU ...) are loaded for what
// they draw, a picture, a metafile, a preview, never for a print of texts and
// lines; a preview after such a print still works.
TEST(Exports, TheCoreNeedsNoQtGraphics) {
  for (const QString& file : {kBin + "/library/libpeldo16.so", kBin + "/library/peldo16/libpeldo16-core.so"}) {
    SCOPED_TRACE(file.toStdString());
    QProcess ldd;
    ldd.start("ldd", {file});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString deps = QString::fromUtf8(ldd.readAllStandardOutput());
    ASSERT_TRUE(deps.contains("libQt6Core")) << deps.toStdString();
    EXPECT_FALSE(deps.contains("libQt6Gui")) << deps.toStdString();
  }
}

TEST(CHost, ATextPrintLoadsNoQtGraphicsAPictureDoes) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  int code = 0;
  QString out = run({"direct-then-preview"}, noDisplay(tmp.path()), &code);
  EXPECT_EQ(code, 0) << out.toStdString();
  EXPECT_FALSE(out.contains("direct: libQt6Gui")) << out.toStdString();

  const QString bitmap = QStringLiteral(PELDO_TEST_DATA) + "/pictures/bmp_8x6_red.bmp";
  out = run({"picture", bitmap}, noDisplay(tmp.path()), &code);
  EXPECT_EQ(code, 0) << out.toStdString();
  EXPECT_FALSE(out.contains("text: libQt6Gui")) << out.toStdString();
  EXPECT_TRUE(out.contains("picture: libQt6Gui")) << out.toStdString();
  EXPECT_EQ(QDir(tmp.path()).entryList({"out-*.pdf"}, QDir::Files).size(), 2);
}

TEST(CHost, WorksWithoutDisplayAndLeavesNothingBehind) {
  struct Case {
    const char* mode;
    int pdfs;  // PDF files the run must leave
  };
  for (const Case& c : {Case{"refuse", 0}, Case{"print", 1}, Case{"preview", 0},
                        Case{"null", 0}, Case{"leave-open", 0},
                        Case{"dialogs", 0}}) {
    SCOPED_TRACE(c.mode);
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    int code = 0;
    const QString out = run({c.mode}, noDisplay(tmp.path()), &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    const QStringList left = QDir(tmp.path()).entryList(QDir::Files);
    // No transcript or other temporary file survives the host, not even
    // when it ends with a job open.
    EXPECT_EQ(left.filter(".pdf").size(), c.pdfs) << left.join(' ').toStdString();
    EXPECT_EQ(left.size(), c.pdfs) << left.join(' ').toStdString();
  }
}

// Qt's notices on an application object the library made itself (for the
// preview: a direct print makes none) reach the host's standard error only
// when asked for.
TEST(CHost, QtNoticesStayOffTheHostsStandardErrorUnlessDebugging) {
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "PELDO16_DEBUG=1" : "quiet");
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QProcessEnvironment env = noDisplay(tmp.path());
    // Qt warns about a missing runtime folder on every start without one.
    env.remove("XDG_RUNTIME_DIR");
    env.remove("PELDO16_DEBUG");
    if (debug)
      env.insert("PELDO16_DEBUG", "1");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(kBin + "/tests/c_host", {"preview"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (debug)
      EXPECT_TRUE(err.contains("XDG_RUNTIME_DIR")) << err.toStdString();
    else
      EXPECT_EQ(err, "");
  }
}
