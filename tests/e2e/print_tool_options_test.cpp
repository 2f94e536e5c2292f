// The command-line host's options in the conventions of lp: printer names
// in any case, -d/-P, -t, --output -, --version, --list-printers, and the
// refusals that name what was wrong.
#include "e2e.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace e2e;

namespace {

QString tool() { return BinaryDir() + "/tools/peldo-print"; }

// Joins both streams, so a failed check shows all that the program printed, whichever stream it
// used.
std::string show(const Outcome& r) { return (r.out + r.err).toStdString(); }

// One page with one query: "?seite" yields the single answer "1\t1", which shows on which stream
// answers arrive, and "Hallo" is the word looked up in the PDF.
const QByteArray kJob =
    "begin;1\n"
    "T;20;100;Hallo Welt\n"
    "?seite\n"
    "end\n";

TEST(PrintToolOptions, PrinterNamesInAnyCaseAndTheShortForms) {
  for (const QStringList& args : {QStringList{"--printer", "pdf"}, QStringList{"-d", "Pdf"},
                                  QStringList{"-P", "PDF"}, QStringList{"-dpdf"},
                                  QStringList{"--printer=pdf"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    QTemporaryDir dir;
    // No --output here: the chosen printer must be the PDF one for a file to appear at this
    // pattern, where %n becomes the job's number, so the first job is x-1.pdf.
    const Outcome run = RunProgram(tool(), args, {"PELDO16_PDF_OUTPUT=" + dir.filePath("x-%n.pdf")}, kJob);
    ASSERT_EQ(run.exitCode, 0) << show(run);
    const std::vector<Page> pages = ReadPdf(dir.filePath("x-1.pdf"));
    // ReadPdf gives an empty vector for a missing or unreadable file, so this must stop the test
    // before pages[0] is touched.
    ASSERT_EQ(pages.size(), 1u) << show(run);
    EXPECT_TRUE(pages[0].find("Hallo"));
  }
}

TEST(PrintToolOptions, OutputDashWritesThePdfToStandardOutputAndAnswersToStandardError) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath("stdout.pdf");
  // After -c and its script, sh takes the next arguments as $0 and $1, so both paths arrive
  // without being quoted into the script. The redirection keeps the PDF's bytes out of
  // Outcome::out, which holds text.
  const Outcome run = RunProgram("/bin/sh", {"-c", "\"$0\" --output - > \"$1\"", tool(), pdf}, {}, kJob);
  ASSERT_EQ(run.exitCode, 0) << show(run);
  EXPECT_TRUE(run.err.contains("1\t1\n")) << show(run);
  EXPECT_TRUE(run.err.contains("printed to 'standard output'")) << show(run);
  const std::vector<Page> pages = ReadPdf(pdf);
  ASSERT_EQ(pages.size(), 1u) << show(run);
  EXPECT_TRUE(pages[0].find("Hallo"));
  // No file named "-" appears.
  EXPECT_FALSE(QFile::exists(dir.filePath("-")));

  // Two jobs do not make one PDF.
  const Outcome two = RunProgram(tool(), {"--output", "-"}, {}, kJob + kJob);
  // Status 1 marks a job that failed while running; options refused outright give 2, as the last
  // test here checks.
  EXPECT_EQ(two.exitCode, 1);
  EXPECT_TRUE(two.err.contains("printed 2 jobs; standard output takes one PDF")) << show(two);
}

TEST(PrintToolOptions, TitleBecomesTheDocumentsTitle) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath("t.pdf");
  const Outcome run = RunProgram(tool(), {"-t", "Rechnung 4711", "--output", pdf}, {}, kJob);
  ASSERT_EQ(run.exitCode, 0) << show(run);
  QProcess info;
  info.start("pdfinfo", {pdf});
  // Also false when pdfinfo could not be started, so a machine without it fails here and not at
  // the title. The blanks after "Title:" are padding of varying width, hence the " +" below.
  ASSERT_TRUE(info.waitForFinished(30000));
  EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Title: +Rechnung 4711")));
}

TEST(PrintToolOptions, VersionAndThePrinterList) {
  const Outcome version = RunProgram(tool(), {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "peldo-print " PELDO_VERSION "\n");

  const Outcome list = RunProgram(tool(), {"--list-printers"}, {"PRINTER=pdf", "LPDEST="});
  EXPECT_EQ(list.exitCode, 0) << show(list);
  // The entry's number is left open. As "." does not match a line break, name, description and
  // "the default" must all stand on one line; the lower-case "pdf" of PRINTER is listed as "PDF".
  EXPECT_TRUE(list.out.contains(QRegularExpression("\\n[0-9]+ +PDF +built-in: PDF files.*, the default\\n")))
      << show(list);
  EXPECT_TRUE(list.out.contains("default (printer;-1): PDF (named by PRINTER)")) << show(list);

  // PRINTER is removed so that LPDEST alone names the default printer.
  const Outcome missing = RunProgram(tool(), {"--list-printers"}, {"PRINTER=", "LPDEST=Nirgendwo"});
  EXPECT_TRUE(missing.out.contains("LPDEST names 'Nirgendwo', which is not installed")) << show(missing);
}

TEST(PrintToolOptions, WrongOptionsAreRefusedWithTheReason) {
  struct Case {
    QStringList args;
    const char* says;
  };
  // The first two cases pair queue-only options with the PDF printer and with a file; the others
  // have values that are out of range, incomplete or absent. Each text is a part of the message,
  // not the whole of it.
  for (const Case& c : {Case{{"-n", "2", "--printer", "PDF"}, "copies and CUPS options need a CUPS queue"},
                        Case{{"-o", "sides=two-sided-long-edge", "--output", "x.pdf"}, "need a CUPS queue"},
                        Case{{"-n", "0"}, "the number of copies must be 1 to 999, not '0'"},
                        Case{{"-o", "sides"}, "a CUPS option is NAME=VALUE"},
                        Case{{"-t"}, "-t needs a title"}}) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome run = RunProgram(tool(), c.args, {}, kJob);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(c.says)) << show(run);
  }
  // A printer the library cannot find fails the job with the library's reason.
  const Outcome missing = RunProgram(tool(), {"--printer", "Nirgendwo"}, {}, kJob);
  EXPECT_EQ(missing.exitCode, 1) << show(missing);
  EXPECT_TRUE(missing.err.contains("peldo-print: printer 'Nirgendwo' not found")) << show(missing);
}

}  // namespace
