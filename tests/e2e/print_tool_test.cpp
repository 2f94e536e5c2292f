// The command-line host end to end: job files and standard input printed to
// PDF, query answers on standard output, errors in plain words.
#include "e2e.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace e2e;

namespace {

QString tool() { return BinaryDir() + "/tools/peldo-print"; }
// PELDO_TEST_DATA is a string set by the build; the examples are reached from it, two directories
// up, so the test does not depend on the working directory.
QString example(const char* name) {
  return QStringLiteral(PELDO_TEST_DATA) + "/../../tools/examples/" + name;
}

std::string show(const Outcome& r) { return (r.out + r.err).toStdString(); }

TEST(PrintTool, PrintsTheExampleJobFileToPdf) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath("rechnung.pdf");
  // The job file is the argument without an option; standard input stays empty.
  const Outcome run = RunProgram(tool(), {"--output", pdf, example("rechnung.txt")});
  ASSERT_EQ(run.exitCode, 0) << show(run);

  const std::vector<Page> pages = ReadPdf(pdf);
  ASSERT_EQ(pages.size(), 1u) << show(run);
  const Page& p = pages[0];
  // "rand;10;10;10;10": the page's 20 mm lie 30 mm from the sheet's edge.
  const auto rechnung = p.find("Rechnung"), summe = p.find("113,95");
  // Both words are optionals that are dereferenced below, so a missing one must end the test here;
  // the page's lines are then shown.
  ASSERT_TRUE(rechnung && summe) << p.lines().join('\n').toStdString();
  EXPECT_NEAR(rechnung->left, 10 + 20, 0.5);
  // The amount is measured at its right edge: 10 mm margin plus 180 gives 190 mm from the sheet's
  // left edge, within half a millimetre.
  EXPECT_NEAR(summe->right, 10 + 180, 0.5);
  // The two queries: lines left, then the position; text, tab, number.
  const QStringList answers = run.out.split('\n', Qt::SkipEmptyParts);
  // Guards answers[0] below; empty parts are skipped, so the final line break does not count as a
  // third answer.
  ASSERT_EQ(answers.size(), 2) << show(run);
  for (const QString& a : answers)
    EXPECT_TRUE(QRegularExpression("^[0-9.]+\t[0-9]+$").match(a).hasMatch()) << a.toStdString();
  // Takes what follows the tab. Text that is no number would become 0 and fail the comparison too.
  EXPECT_GT(answers[0].section('\t', 1).toInt(), 20);
}

TEST(PrintTool, ReadsStandardInputAndAnswersQueries) {
  QTemporaryDir dir;
  // Mixes line endings on purpose: the first line ends in CR LF, the rest in LF. "ff" starts the
  // second page, so the same query is answered once before and once after it.
  const QByteArray job =
      "begin\r\n"
      "?seite\n"
      "T;20;100;Erste Seite\n"
      "ff\n"
      "?seite\n"
      "# a comment, and an empty line\n"
      "\n"
      "TO;20;Zweite Seite\n"
      "end\n";
  const Outcome run = RunProgram(tool(), {"--output", dir.filePath("stdin-%n.pdf")}, {}, job);
  ASSERT_EQ(run.exitCode, 0) << show(run);
  // Compared whole, so an answer or echo caused by the comment or the empty line would fail it.
  EXPECT_EQ(run.out, "1\t1\n2\t2\n");
  const std::vector<Page> pages = ReadPdf(dir.filePath("stdin-1.pdf"));
  ASSERT_EQ(pages.size(), 2u) << show(run);
  EXPECT_TRUE(pages[0].find("Erste"));
  EXPECT_TRUE(pages[1].find("Zweite"));
  // This job sets no "rand", so x = 20 is measured from the sheet's edge itself.
  EXPECT_NEAR(pages[1].find("Zweite")->left, 20, 0.5);
}

TEST(PrintTool, ErrorsNameTheBadInput) {
  struct Case {
    QStringList args;
    QByteArray input;
    int exitCode;
    const char* message;
  };
  // Status 2 stands for arguments or job files that cannot be used, 1 for a job that fails once
  // its lines are being run.
  const Case cases[] = {
      {{"/nonexistent/job.txt"}, {}, 2,
       "peldo-print: cannot read job file '/nonexistent/job.txt': No such file or directory"},
      {{"/tmp"}, {}, 2, "peldo-print: cannot read job file '/tmp': Is a directory"},
      // The library's reason for a printer it cannot find, for the job.
      {{"--printer", "Nirgendwo"}, "begin;1\nT;10;10;x\nend\n", 1,
       "peldo-print: printer 'Nirgendwo' not found"},
      {{"--preview", "--print"}, {}, 2, "peldo-print: --preview and --print exclude each other"},
      {{"--output"}, {}, 2, "peldo-print: --output needs a file name"},
      // Lines the library refuses: no job is open yet.
      {{"--print"}, "lf\n", 1, "peldo-print: standard input:1: no job is open"},
      {{"--print"}, "begin\nT;10;10;x\n", 1, "the input ended while a job was still open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    QTemporaryDir dir;
    // PRINTER=PDF with this pattern sends anything printed by mistake into the directory that is
    // checked for files below. The "Nirgendwo" case must fail all the same, so --printer outranks
    // PRINTER.
    const Outcome run = RunProgram(tool(), c.args, {"PRINTER=PDF", "PELDO16_PDF_OUTPUT=" + dir.filePath("x-%n.pdf")},
                               c.input);
    EXPECT_EQ(run.exitCode, c.exitCode) << show(run);
    EXPECT_TRUE(run.err.contains(c.message)) << show(run);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
  }
}

}  // namespace
