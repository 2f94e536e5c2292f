// What a host learns when a job fails: "end" answers -1, the query "fehler"
// gives the reason and its number, "ausgabe" where a printed job went, and
// PELDO16_DEBUG writes refused lines and failures to standard error.
#include "job_fixture.h"

#include <fcntl.h>
#include <unistd.h>

namespace lifecycle_test {
namespace {

// Captures what the library writes to standard error while it lives.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    ::dup2(::fileno(file_), 2);
  }
  ~StderrCapture() { Restore(); }
  std::string Text() {
    Restore();
    std::string text;
    std::rewind(file_);
    char buf[1024];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
      text.append(buf, n);
    return text;
  }

 private:
  void Restore() {
    if (saved_ < 0)
      return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_ = -1;
};

class FailureTest : public JobTest {};

TEST_F(FailureTest, ADirectJobThatIsNotPrintedSaysWhy) {
  struct Case {
    const char* name;
    std::string output, lpdest;
    int32_t code;
    std::string reason;  // its start
  };
  const Case cases[] = {
      {"unwritable folder", "/etc/hostname/x.pdf", "", 1,
       "cannot write '/etc/hostname/x.pdf': Not a directory"},
      {"a device at the name", "/dev/full", "", 1,
       "cannot write '/dev/full': it is a device, not a regular file"},
      {"missing default printer", "", "NoSuch", 2, "printer 'NoSuch' not found"},
  };
  for (const Case& c : cases) {
    if (!c.output.empty())
      peldo::Printer::Global().SetPdfOutput(c.output);
    if (!c.lpdest.empty())
      setenv("LPDEST", c.lpdest.c_str(), 1);
    ASSERT_EQ(_PRNCOM("printer;-1"), 0);
    ASSERT_EQ(_PRNCOM("begin;1"), 0) << c.name;  // the job goes on without output
    Send({"T;10;10;nichts"});
    EXPECT_EQ(_PRNCOM("end"), -1) << c.name;
    int32_t code = 0;
    const std::string reason = Answer("fehler", &code);
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.name << ": " << reason;
    EXPECT_EQ(_GETPRN("fehler"), c.code);
    EXPECT_EQ(Answer("ausgabe"), "");
    unsetenv("LPDEST");
    peldo::Printer::Global().SetPdfOutput(Path("out-%n.pdf"));
    ASSERT_EQ(_PRNCOM("printer;-1"), 0);
  }
  // The next "begin" starts clean, and a job that prints says where it went.
  ASSERT_EQ(_PRNCOM("begin;1"), 0);
  int32_t code = -1;
  EXPECT_EQ(Answer("fehler", &code), "");
  EXPECT_EQ(code, 0);
  Send({"T;10;10;gedruckt"});
  ASSERT_EQ(_PRNCOM("end"), 0);
  EXPECT_EQ(Answer("ausgabe", &code), Path("out-1.pdf"));
  EXPECT_EQ(code, 1);
  EXPECT_EQ(_GETPRN("fehler"), 0);
}

TEST_F(FailureTest, ALineWithoutAJobIsRefusedWithItsReason) {
  // No job: refused lines name themselves.
  EXPECT_EQ(_PRNCOM("ff"), -1);
  int32_t code = 0;
  EXPECT_EQ(Answer("fehler", &code), "no job is open for 'ff'; send \"begin\" first");
  EXPECT_EQ(code, 8);
  EXPECT_EQ(_PRNTEXT(10, 0, "x"), -1);
  EXPECT_EQ(_GETPRN("fehler"), 8);
  // Asking about a job that is not there is no failure: the reason stays.
  EXPECT_EQ(_GETPRN("seite"), -1);
  EXPECT_EQ(_GETPRN("fehler"), 8);
  // The answer fits a host's buffer however long the line was.
  const std::string longLine = "xx;" + std::string(400, 'a');
  EXPECT_EQ(_PRNCOM(longLine.c_str()), -1);
  char buffer[300];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(_GETPRNS("fehler", buffer), 8);
  EXPECT_EQ(std::strlen(buffer), 255u);
  EXPECT_EQ(buffer[256], '#');
}

TEST_F(FailureTest, DebugWritesRefusedLinesAndFailures) {
  setenv("PELDO16_DEBUG", "1", 1);
  std::string text;
  {
    StderrCapture capture;
    EXPECT_EQ(_PRNCOM("T;10;10;ohne Auftrag"), -1);
    peldo::Printer::Global().SetPdfOutput("/etc/hostname/x.pdf");
    ASSERT_EQ(_PRNCOM("begin;1"), 0);
    EXPECT_EQ(_PRNCOM("end"), -1);
    text = capture.Text();
  }
  unsetenv("PELDO16_DEBUG");
  EXPECT_NE(text.find("peldo16: 'T;10;10;ohne Auftrag': refused: no job is open"), std::string::npos)
      << text;
  EXPECT_NE(text.find("peldo16: failure 1: cannot write '/etc/hostname/x.pdf': Not a directory"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("peldo16: 'end': refused"), std::string::npos) << text;
  // Off by default, and with 0.
  for (const char* off : {"0", ""}) {
    setenv("PELDO16_DEBUG", off, 1);
    StderrCapture capture;
    EXPECT_EQ(_PRNCOM("ff"), 0);  // the job of above is still open
    EXPECT_EQ(_PRNCOM("end"), -1);
    EXPECT_EQ(capture.Text(), "") << "PELDO16_DEBUG='" << off << "'";
  }
  unsetenv("PELDO16_DEBUG");
}

}  // namespace
}  // namespace lifecycle_test
