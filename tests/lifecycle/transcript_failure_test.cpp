// A recorded job whose transcript cannot be created, written or read back:
// the host learns it, no preview claims pages it cannot show, a print from
// it never passes part of the job off as all of it, and every printer
// document begun is ended or aborted, so the next job prints.
#include "job_fixture.h"
#include "small_tmpfs.h"

#include <sys/stat.h>

namespace lifecycle_test {
namespace {

class TranscriptFailureTest : public JobTest {
 protected:
  // A direct job after the failure: it prints, whole.
  void NextJobPrints() {
    setenv("TMPDIR", env_.dir().toLocal8Bit().constData(), 1);
    ASSERT_EQ(_PRNCOM("begin;1"), 0);
    EXPECT_EQ(_GETPRN("fehler"), 0);
    Send({"T;10;10;danach", "ff", "T;10;10;gedruckt"});
    ASSERT_EQ(_PRNCOM("end"), 0);
    const auto files = peldo::Printer::Global().LastOutputFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(PdfInfo(files[0], "Pages"), "2");
  }
};

TEST_F(TranscriptFailureTest, ATranscriptThatCannotBeCreatedFailsTheBegin) {
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("readonly"))));
  ASSERT_EQ(::chmod(Path("readonly").c_str(), 0500), 0);
  const std::string dirs[] = {Path("missing"), Path("readonly")};
  for (const std::string& dir : dirs) {
    if (dir == Path("readonly") && ::geteuid() == 0)
      continue;  // root writes anywhere
    setenv("TMPDIR", dir.c_str(), 1);
    EXPECT_EQ(_PRNCOM("begin"), -1) << dir;
    int32_t code = 0;
    const std::string reason = Answer("fehler", &code);
    EXPECT_EQ(code, 6);
    EXPECT_EQ(reason.rfind("cannot create the job's transcript in '" + dir + "': ", 0), 0u) << reason;
    Send({"T;10;10;nirgends", "ff"});
    EXPECT_EQ(_PRNCOM("end"), -1);
    // No preview that would show pages it has not got.
    ASSERT_NE(Window(), nullptr);
    EXPECT_FALSE(Window()->isVisible());
    EXPECT_FALSE(Window()->Job.Previewing());
  }
  ::chmod(Path("readonly").c_str(), 0700);
  NextJobPrints();
}

TEST_F(TranscriptFailureTest, AFullDiskFailsTheRecordingInsteadOfCuttingIt) {
  SmallTmpfs fs(64 * 1024);
  SKIP_UNLESS_MOUNTED(fs);
  setenv("TMPDIR", fs.Path().c_str(), 1);
  ASSERT_EQ(_PRNCOM("begin"), 0);
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ(_PRNCOM(("T;10;" + std::to_string(10 + i % 50 * 5) + ";Zeile " + std::to_string(i)).c_str()), 0);
    if (i % 50 == 49)
      ASSERT_EQ(_PRNCOM("ff"), 0);
  }
  EXPECT_EQ(_PRNCOM("end"), -1);
  int32_t code = 0;
  const std::string reason = Answer("fehler", &code);
  EXPECT_EQ(code, 6);
  EXPECT_EQ(reason, "cannot write the job's transcript in '" + fs.Path() + "': No space left on device");
  ASSERT_NE(Window(), nullptr);
  EXPECT_FALSE(Window()->isVisible());
  EXPECT_FALSE(Window()->Job.Previewing());
  NextJobPrints();
}

// A print from the preview whose transcript cannot be read back: the
// document it began is aborted, nothing is published, and the job ends.
TEST_F(TranscriptFailureTest, APrintWithoutItsTranscriptIsAbortedNotHalfPrinted) {
  ASSERT_EQ(_PRNCOM("begin"), 0);
  Send({"T;10;10;eins", "ff", "T;10;10;zwei"});
  ASSERT_EQ(_PRNCOM("end"), 0);
  ASSERT_TRUE(Window()->Job.Previewing());
  // The transcript is lost under the job's feet.
  const std::string transcript = peldo::Lib().JobFileName;
  peldo::Lib().JobFileName = Path("gone/transcript");
  PrintFromPreview();
  EXPECT_EQ(JobState(), 1);
  EXPECT_FALSE(peldo::Printer::Global().Printing());
  EXPECT_TRUE(peldo::Printer::Global().LastOutputFiles().empty());
  EXPECT_TRUE(Files("*.pdf").isEmpty()) << Files().join(' ').toStdString();
  EXPECT_EQ(_GETPRN("fehler"), 6);
  ::unlink(transcript.c_str());
  NextJobPrints();
}

}  // namespace
}  // namespace lifecycle_test
