// The command-line host tells whether a job was printed: exit 1 and one
// line naming the cause when it was not, and where it went when it was.
#include "e2e.h"
#include "free_port.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace e2e;

namespace {

QString tool() { return BinaryDir() + "/tools/peldo-print"; }
std::string show(const Outcome& r) { return (r.out + r.err).toStdString(); }

TEST(PrintToolFailures, AJobThatIsNotPrintedExitsOneWithTheCause) {
  struct Case {
    QStringList args, env;
    QByteArray job;
    QString line;  // the line on standard error (its start)
  };
  const QByteArray direct = "printer;-1\nbegin;1\nT;10;10;x\nend\n";
  const QByteArray recorded = "printer;-1\nbegin\nT;10;10;x\nend\n";
  const Case cases[] = {
      {{"--output", "/etc/hostname/x.pdf"}, {}, direct,
       "peldo-print: cannot write '/etc/hostname/x.pdf': Not a directory\n"},
      {{"--print", "--output", "/etc/hostname/x.pdf"}, {}, recorded,
       "peldo-print: cannot write '/etc/hostname/x.pdf': Not a directory\n"},
      {{}, {"LPDEST=NoSuch", "PRINTER="}, direct, "peldo-print: printer 'NoSuch' not found"},
      {{"--output", "/dev/full"}, {}, direct,
       "peldo-print: cannot write '/dev/full': it is a device, not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    QTemporaryDir dir;
    QStringList env = c.env;
    env << "PELDO16_PDF_OUTPUT=" + dir.filePath("x-%n.pdf");
    const Outcome run = RunProgram(tool(), c.args, env, c.job);
    EXPECT_EQ(run.exitCode, 1) << show(run);
    EXPECT_TRUE(run.err.startsWith(c.line)) << show(run);
    EXPECT_EQ(run.err.count('\n'), 1) << show(run);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }
}

TEST(PrintToolFailures, APrintedJobSaysWhereItWent) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath("brief.pdf");
  for (const QByteArray& job : {QByteArray("begin;1\nT;10;10;x\nend\n"), QByteArray("begin\nT;10;10;x\nend\n")}) {
    const Outcome run = RunProgram(tool(), {"--print", "--output", pdf}, {}, job);
    EXPECT_EQ(run.exitCode, 0) << show(run);
    EXPECT_EQ(run.err, "peldo-print: printed to '" + pdf + "'\n") << show(run);
  }
}

// A machine whose fontconfig finds no face at all (a slim container): the
// job fails at its "begin" with a reason naming fontconfig, instead of
// publishing blank pages.
TEST(PrintToolFailures, NoFontsFailTheJobInsteadOfPrintingBlankPages) {
  QTemporaryDir dir;
  QFile conf(dir.filePath("fonts.conf"));
  ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
  conf.write("<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" +
             QFile::encodeName(dir.filePath("cache")) + "</cachedir></fontconfig>\n");
  conf.close();
  const QStringList env{"FONTCONFIG_FILE=" + conf.fileName(), "PRINTER=PDF",
                        "PELDO16_PDF_OUTPUT=" + dir.filePath("x-%n.pdf")};
  const Outcome run = RunProgram(tool(), {}, env, "begin;1\nT;10;100;Text\nend\n");
  EXPECT_EQ(run.exitCode, 1) << show(run);
  EXPECT_TRUE(run.err.contains("no font: fontconfig finds no face for 'Arial'")) << show(run);
  EXPECT_TRUE(QDir(dir.path()).entryList({"*.pdf"}, QDir::Files | QDir::Hidden).isEmpty());
}

// A face that is not installed is replaced, and the replacement is told:
// with PELDO16_DEBUG on standard error, and always by the query "schrift".
TEST(PrintToolFailures, ASubstitutedFaceIsToldAndAsked) {
  QTemporaryDir dir;
  const QStringList env{"PELDO16_DEBUG=1", "PRINTER=PDF",
                        "PELDO16_PDF_OUTPUT=" + dir.filePath("x-%n.pdf")};
  const Outcome run = RunProgram(
      tool(), {}, env, "begin;1\nfont;Arialx;;12\n?schrift\nfont;arial;;12\n?schrift\nend\n");
  EXPECT_EQ(run.exitCode, 0) << show(run);
  EXPECT_TRUE(run.err.contains("'font;Arialx;;12': the face 'Arialx' is not installed: '"))
      << show(run);
  EXPECT_FALSE(run.err.contains("the face 'arial'")) << show(run);
  const QStringList answers = run.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(answers.size(), 2) << show(run);
  EXPECT_TRUE(answers[0].endsWith("\t1")) << show(run);
  EXPECT_FALSE(answers[0].startsWith("Liberation Sans")) << show(run);
  EXPECT_EQ(answers[1], "Liberation Sans\t0") << show(run);
}

// A machine told to print through a print server that does not answer: the
// job fails with the reason, and nothing goes to a PDF file instead. The
// printer's name matches in any case, as CUPS matches queue names.
TEST(PrintToolFailures, AServerThatDoesNotAnswerFailsTheJobInsteadOfWritingAFile) {
  struct Case {
    QStringList env;
    int exitCode;
    QString says;  // the start of standard error
  };
  const QString server = QString("127.0.0.1:%1").arg(peldo_test::FreePort());
  const Case cases[] = {
      {{"CUPS_SERVER=" + server, "PRINTER=", "LPDEST="}, 1,
       "peldo-print: no default printer: the print server '" + server + "' does not answer\n"},
      {{"CUPS_SERVER=" + server, "PRINTER=office", "LPDEST="}, 1,
       "peldo-print: printer 'office' not found (the print server '" + server +
           "' does not answer)\n"},
      {{"PRINTER=pdf", "LPDEST="}, 0, "peldo-print: printed to '"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says.toStdString());
    QTemporaryDir dir;
    const Outcome run = RunProgram(tool(), {}, QStringList(c.env) << "PELDO16_PDF_OUTPUT=" + dir.filePath("x-%n.pdf"),
                                   "printer;-1\nbegin;1\nT;10;100;x\nend\n");
    EXPECT_EQ(run.exitCode, c.exitCode) << show(run);
    EXPECT_TRUE(run.err.startsWith(c.says)) << show(run);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.pdf"}, QDir::Files).size(), c.exitCode == 0 ? 1 : 0);
  }
}

}  // namespace
