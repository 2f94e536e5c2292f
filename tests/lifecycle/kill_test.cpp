// A host killed in the middle of a job leaves nothing behind: the
// transcript of a recorded job has no name from the start, and a PDF gets
// its name only once it is complete. The host is a child process, killed
// with SIGKILL, so no handler of any kind runs.
#include "job_fixture.h"

#include "files.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <unistd.h>

namespace lifecycle_test {
namespace {

// The child: a job half done, then it waits to be killed.
void HalfAJobThenWait(const std::string& begin) {
  peldo::Printer::Global().SetPdfOutput(std::getenv("PELDO_KILL_OUTPUT"));
  ASSERT_EQ(_PRNCOM("printer;-1"), 0);
  ASSERT_EQ(_PRNCOM(begin.c_str()), 0);
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(_PRNCOM(("T;10;" + std::to_string(10 + i) + ";Zeile " + std::to_string(i)).c_str()), 0);
    if (i % 50 == 49)
      ASSERT_EQ(_PRNCOM("ff"), 0);
  }
  peldo::PrintJob* job = peldo::Lib().Job.get();
  ASSERT_NE(job, nullptr);
  job->FlushTranscript();  // its lines are on the disk, whatever the name
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;)
    ::pause();
}

TEST(KilledHost, LeavesNoTranscriptAndNoPartOfAPdf) {
  if (const char* begin = std::getenv("PELDO_KILL_CHILD")) {
    HalfAJobThenWait(begin);
    return;
  }
  for (const char* begin : {"begin", "begin;1"}) {
    SCOPED_TRACE(begin);
    QTemporaryDir tmp, out;
    ASSERT_TRUE(tmp.isValid() && out.isValid());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PELDO_KILL_CHILD", begin);
    env.insert("TMPDIR", tmp.path());
    env.insert("PRINTER", "PDF");
    env.insert("PELDO_KILL_OUTPUT", out.filePath("job-%n.pdf"));
    child.setProcessEnvironment(env);
    child.setStandardInputFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=KilledHost.LeavesNoTranscriptAndNoPartOfAPdf"});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray said;
    while (!said.contains("ready\n") && child.waitForReadyRead(60000))
      said += child.readAllStandardOutput();
    ASSERT_TRUE(said.contains("ready\n")) << said.toStdString() << child.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(peldo_test::FilesIn(tmp.path()).empty());
    EXPECT_TRUE(peldo_test::FilesIn(out.path()).empty());
  }
}

}  // namespace
}  // namespace lifecycle_test
