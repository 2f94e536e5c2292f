// peldo-print --check: job files read without printing, every line that does
// other than it seems told as FILE:LINE: message, exit status 1 when anything
// was found; and the same told by PELDO16_DEBUG while the job prints.
#include "e2e.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace e2e;

namespace {

QString tool() { return BinaryDir() + "/tools/peldo-print"; }
std::string show(const Outcome& r) { return (r.out + r.err).toStdString(); }

struct Finding {
  const char* line;
  const char* message;  // what follows "job.txt:N: "; empty for a sound line
};

const Finding kLines[] = {
    {"printer;-1", ""},
    {"begin;1", ""},
    {"fnot;arial;f;14", "unknown command word 'fnot': the line does nothing"},
    {"font;arial;f;14", ""},
    {"font;;f", ""},
    {"lf;zwei", "'zwei' is not a number, where the n of 'lf' is one"},
    {"T;20;abc;x", "'abc' is not a number, where the width of 'text' is one"},
    {"T;70000;10;x", "70000 does not fit 16 bits: the x of 'text' is read as 4464"},
    {"bild;1;1;20;20;/nonexistent/bild.bmp",
     "the picture '/nonexistent/bild.bmp' cannot be read: it draws nothing"},
    {"lf", ""},
    {"?zre", ""},
    {"# a comment", ""},
    {"end", ""},
};

TEST(PrintToolCheck, TellsEveryLineThatDoesOtherThanItSeemsAndPrintsNothing) {
  QTemporaryDir dir;
  QFile job(dir.filePath("job.txt"));
  ASSERT_TRUE(job.open(QIODevice::WriteOnly));
  QString expected;
  int number = 0;
  for (const Finding& f : kLines) {
    ++number;
    job.write(QByteArray(f.line) + "\n");
    if (*f.message)
      expected += job.fileName() + ":" + QString::number(number) + ": " + f.message + "\n";
  }
  job.write(QByteArray("T;10;10;") + QByteArray(300, 'x') + "\n");
  expected += job.fileName() + ":" + QString::number(number + 1) +
              ": the line is longer than 255 characters: the rest is dropped\n";
  job.close();
  const QStringList env{"PRINTER=PDF", "PELDO16_PDF_OUTPUT=" + dir.filePath("x-%n.pdf")};
  const Outcome run = RunProgram(tool(), {"--check", job.fileName()}, env);
  EXPECT_EQ(run.exitCode, 1) << show(run);
  EXPECT_EQ(run.out, expected) << show(run);
  EXPECT_TRUE(QDir(dir.path()).entryList({"*.pdf"}, QDir::Files | QDir::Hidden).isEmpty());

  // A sound file: nothing to tell, exit status 0.
  const Outcome sound =
      RunProgram(tool(), {"--check", "-"}, env, "begin;1\nfont;arial;f;14\nT;10;100;gut\nend\n");
  EXPECT_EQ(sound.exitCode, 0) << show(sound);
  EXPECT_EQ(sound.out, "") << show(sound);
}

// The same, told while the job prints: the line number is the host's call.
TEST(PrintToolCheck, DebugTellsTheSameWhilePrinting) {
  QTemporaryDir dir;
  const QStringList env{"PELDO16_DEBUG=1", "PRINTER=PDF",
                        "PELDO16_PDF_OUTPUT=" + dir.filePath("x-%n.pdf")};
  const Outcome run =
      RunProgram(tool(), {}, env, "begin;1\nfnot;arial;f;14\nfont;Arialx;;12\nT;10;100;x\nend\n");
  EXPECT_EQ(run.exitCode, 0) << show(run);
  EXPECT_TRUE(run.err.contains("peldo16: failure 15: call 2: 'fnot;arial;f;14': unknown command "
                               "word 'fnot': the line does nothing\n"))
      << show(run);
  EXPECT_TRUE(run.err.contains("peldo16: failure 15: call 3: 'font;Arialx;;12': the face 'Arialx' "
                               "is not installed: '"))
      << show(run);
  EXPECT_EQ(QDir(dir.path()).entryList({"*.pdf"}, QDir::Files).size(), 1);
}

}  // namespace
