// What a host learns when a job fails: "end" answers -1, the query "fehler"
// gives the reason and its number, "ausgabe" where a printed job went, and
// PELDO16_DEBUG writes refused lines and failures to standard error.
#include "job_fixture.h"

#include <functional>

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

// A reason longer than a host's answer keeps what failed, the file's own
// name and the cause: the file name's middle gives way, on a character's
// boundary.
TEST_F(FailureTest, ALongFileNameGivesUpItsMiddleInTheReason) {
  for (const std::string folder : {std::string(150, 'd'), [] {
         std::string s;
         for (int i = 0; i < 75; ++i)
           s += "\xc3\xa4";  // ä
         return s;
       }()}) {
    // A folder stands where the file should go.
    const std::string output = Path(folder + "/" + folder + "/x.pdf");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(output)));
    peldo::Printer::Global().SetPdfOutput(output);
    ASSERT_EQ(_PRNCOM("begin;1"), 0);
    Send({"T;10;10;nichts"});
    EXPECT_EQ(_PRNCOM("end"), -1);
    int32_t code = 0;
    const std::string reason = Answer("fehler", &code);
    EXPECT_EQ(code, 1);
    EXPECT_LE(reason.size(), 255u);
    EXPECT_EQ(reason.rfind("cannot write '/", 0), 0u) << reason;
    const std::string end = "/x.pdf': it is a directory";
    ASSERT_GE(reason.size(), end.size());
    EXPECT_EQ(reason.substr(reason.size() - end.size()), end) << reason;
    EXPECT_NE(reason.find("\u2026"), std::string::npos) << reason;
    EXPECT_EQ(QString::fromUtf8(reason).toStdString(), reason) << "not UTF-8: " << reason;
  }
  peldo::Printer::Global().SetPdfOutput(Path("out-%n.pdf"));
}

TEST_F(FailureTest, ALineWithoutAJobIsRefusedWithItsReason) {
  // No job: refused lines name themselves.
  EXPECT_EQ(_PRNCOM("ff"), -1);
  int32_t code = 0;
  EXPECT_EQ(Answer("fehler", &code), "no job is open for 'ff'; send \"begin\" first");
  EXPECT_EQ(code, 8);
  EXPECT_EQ(_PRNTEXT(10, 0, "x"), -1);
  EXPECT_EQ(_GETPRN("fehler"), 8);
  // Asking about a job that is not there is refused the same way.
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

// Every call that can fail starts "fehler" anew: a reason always belongs to
// the last such call, never to an earlier job. Asking "fehler" or "ausgabe"
// resets nothing.
TEST_F(FailureTest, FehlerTellsOfTheLastCallAlone) {
  struct Step {
    std::function<int32_t()> call;
    const char* what;
    int32_t result, code;
    std::string reason;  // its start
  };
  const Step steps[] = {
      {[] { return _GETPRN("zre"); }, "a query without a job", -1, 8,
       "no job is open for the query 'zre'; send \"begin\" first"},
      {[] { return _PRNCOM("begin;1"); }, "begin;1 on a missing printer", 0, 2,
       "printer 'nosuch' not found"},
      {[] { return _PRNCOM("end"); }, "its end", -1, 2, "printer 'nosuch' not found"},
      {[] { return _GETPRN("ausgabe"); }, "ausgabe", 0, 2, "printer 'nosuch' not found"},
      {[] { return _PRNCOM("printer;7"); }, "printer out of range", 0, 2,
       "printer 7 not found: the printers are numbered 0 to "},
      {[] { return _PRNCOM("printer;0"); }, "a printer that exists", 0, 0, ""},
      {[] { return _PRNCOM("T;10;10;x"); }, "a line after the failed end", 0, 0, ""},
      {[] { return _PRNCOM("printer;-2"); }, "printer -2", 0, 2, "printer -2 not found"},
      {[] { return _PRNCOM("titel;x"); }, "titel", 0, 0, ""},
      {[] { return _PRNCOM("begin;1"); }, "the next job", 0, 0, ""},
  };
  setenv("PRINTER", "nosuch", 1);
  ASSERT_EQ(_PRNCOM("printer;-1"), 0);
  unsetenv("PRINTER");
  for (const Step& step : steps) {
    EXPECT_EQ(step.call(), step.result) << step.what;
    int32_t code = -1;
    const std::string reason = Answer("fehler", &code);
    EXPECT_EQ(code, step.code) << step.what << ": " << reason;
    EXPECT_EQ(reason.rfind(step.reason, 0), 0u) << step.what << ": " << reason;
    if (step.reason.empty())
      EXPECT_EQ(reason, "") << step.what;
  }
  ASSERT_EQ(_PRNCOM("end"), 0);
}

// A job whose output failed early keeps saying so until its "end", however
// many lines come between.
TEST_F(FailureTest, AJobsOutputFailureLastsUntilItsEnd) {
  peldo::Printer::Global().SetPdfOutput("/etc/hostname/x.pdf");
  ASSERT_EQ(_PRNCOM("begin;1"), 0);
  Send({"T;10;10;eins", "ff", "T;10;10;zwei"});
  EXPECT_EQ(_GETPRN("fehler"), 1);
  EXPECT_EQ(_PRNCOM("end"), -1);
  EXPECT_EQ(Answer("fehler"), "cannot write '/etc/hostname/x.pdf': Not a directory");
  EXPECT_EQ(_PRNCOM("hoch"), 0);
  EXPECT_EQ(_GETPRN("fehler"), 0);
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

// The variable is seen as it is at each line, also when the host changes it
// while a job runs, however it changes it: an unknown word is a finding
// ("fehler" 15) only while it is on.
TEST_F(FailureTest, DebugFollowsTheEnvironmentLineByLine) {
  static char inPlace[] = "PELDO16_DEBUG=1";
  struct Step {
    const char* change;
    std::function<void()> apply;
    bool on;
  };
  const Step steps[] = {
      {"set to 1", [] { setenv("PELDO16_DEBUG", "1", 1); }, true},
      {"set to 0", [] { setenv("PELDO16_DEBUG", "0", 1); }, false},
      {"set to yes", [] { setenv("PELDO16_DEBUG", "yes", 1); }, true},
      {"removed", [] { unsetenv("PELDO16_DEBUG"); }, false},
      {"another variable added", [] { setenv("PELDO16_DEBUG_TEST_OTHER", "1", 1); }, false},
      {"put", [] { putenv(inPlace); }, true},
      {"written in place", [] { inPlace[14] = '0'; }, false},
      {"written in place again", [] { inPlace[14] = '2'; }, true},
      {"the variable before it removed", [] { unsetenv("PELDO16_DEBUG_TEST_OTHER"); }, true},
      {"removed again", [] { unsetenv("PELDO16_DEBUG"); }, false},
  };
  unsetenv("PELDO16_DEBUG");
  ASSERT_EQ(_PRNCOM("begin;1"), 0);
  StderrCapture capture;
  for (const Step& step : steps) {
    step.apply();
    for (int repeat = 0; repeat < 2; ++repeat) {
      EXPECT_EQ(_PRNCOM("fnot;arial"), 0);
      EXPECT_EQ(_GETPRN("fehler") == 15, step.on) << step.change << ", line " << repeat + 1;
      EXPECT_EQ(_PRNCOM("T;10;10;ok"), 0);
    }
  }
  unsetenv("PELDO16_DEBUG");
  unsetenv("PELDO16_DEBUG_TEST_OTHER");
  EXPECT_EQ(_PRNCOM("end"), 0);
}

}  // namespace
}  // namespace lifecycle_test
