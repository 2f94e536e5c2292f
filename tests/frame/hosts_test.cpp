// The library as real hosts see it: its exported symbols, and a plain C
// program that loads it without Qt, without a display.
#include <QDir>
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

// Qt's notices on an application object the library made itself reach the
// host's standard error only when asked for.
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
    p.start(kBin + "/tests/c_host", {"print"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (debug)
      EXPECT_TRUE(err.contains("XDG_RUNTIME_DIR")) << err.toStdString();
    else
      EXPECT_EQ(err, "");
  }
}
