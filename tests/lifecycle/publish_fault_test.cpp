// A PDF whose last steps fail: the file's flush to disk, the flush of its
// folder, the rename onto its name. Each fails the job: "end" answers -1,
// "fehler" names the file and the cause, and no file is left under any name
// (an older file at a fixed name stays, where it was not yet replaced).
//
// The system calls are stood in for here: this program's own fsync and
// rename come before the C library's, and fail on request.
#include "job_fixture.h"

#include "platform/OutputFile.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>

namespace lifecycle_test {
namespace {

enum class Fault { None, FileSync, FolderSync, Rename };

std::atomic<Fault> armed{Fault::None};
std::atomic<int> faultsMade{0};

bool IsFolder(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace
}  // namespace lifecycle_test

using lifecycle_test::armed;
using lifecycle_test::Fault;

extern "C" int fsync(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  const Fault f = armed.load();
  if ((f == Fault::FileSync && !lifecycle_test::IsFolder(fd)) ||
      (f == Fault::FolderSync && lifecycle_test::IsFolder(fd))) {
    ++lifecycle_test::faultsMade;
    errno = EIO;
    return -1;
  }
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  static auto real =
      reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
  if (armed.load() == Fault::Rename) {
    ++lifecycle_test::faultsMade;
    errno = EIO;
    return -1;
  }
  return real(from, to);
}

namespace lifecycle_test {
namespace {

struct PublishCase {
  const char* name;
  Fault fault;
  const char* output;  // the PDF printer's pattern
  bool olderFile;      // a file stands at the name before
  bool namedFiles;     // as on a file system without unnamed files
  const char* cause;
};

void PrintTo(const PublishCase& c, std::ostream* os) { *os << c.name; }

class PublishFaultTest : public JobTest, public ::testing::WithParamInterface<PublishCase> {
 protected:
  void TearDown() override {
    armed = Fault::None;
    peldo::OutputFile::UseNamedFilesForTests(false);
    JobTest::TearDown();
  }
};

TEST_P(PublishFaultTest, FailsTheJobAndLeavesNoFile) {
  const PublishCase& c = GetParam();
  const std::string target = Path(c.output);
  peldo::Printer::Global().SetPdfOutput(target);
  peldo::OutputFile::UseNamedFilesForTests(c.namedFiles);
  const std::string published = c.olderFile || std::string(c.output).find("%n") == std::string::npos
                                    ? target
                                    : Path("out-1.pdf");
  if (c.olderFile)
    ASSERT_TRUE(peldo_test::WriteBytes(target, "older"));

  ASSERT_EQ(_PRNCOM("begin;1"), 0);
  Send({"T;10;150;eins", "ff", "T;10;150;zwei"});
  faultsMade = 0;
  armed = c.fault;
  const int32_t end = _PRNCOM("end");
  armed = Fault::None;

  ASSERT_GT(faultsMade.load(), 0) << "the call was never made";
  EXPECT_EQ(end, -1);
  int32_t code = 0;
  const std::string reason = Answer("fehler", &code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(reason.rfind("cannot write '" + published + "': ", 0), 0u) << reason;
  EXPECT_NE(reason.find(c.cause), std::string::npos) << reason;
  EXPECT_EQ(Answer("ausgabe"), "");
  const QStringList left =
      QDir(env_.dir()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  EXPECT_EQ(left, c.olderFile ? QStringList{QString::fromStdString(c.output)} : QStringList{})
      << left.join(' ').toStdString();
  if (c.olderFile && c.fault != Fault::FolderSync)
    EXPECT_EQ(peldo_test::ReadBytes(target), "older");

  // The next job publishes as ever.
  ASSERT_EQ(_PRNCOM("begin;1"), 0);
  Send({"T;10;150;danach"});
  ASSERT_EQ(_PRNCOM("end"), 0);
  EXPECT_EQ(_GETPRN("fehler"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PublishFaultTest,
    ::testing::Values(
        PublishCase{"FileSyncNumbered", Fault::FileSync, "out-%n.pdf", false, false,
                    "Input/output error"},
        PublishCase{"FileSyncNamedFiles", Fault::FileSync, "out-%n.pdf", false, true,
                    "Input/output error"},
        PublishCase{"FileSyncOverOlder", Fault::FileSync, "fest.pdf", true, false,
                    "Input/output error"},
        PublishCase{"FolderSyncNumbered", Fault::FolderSync, "out-%n.pdf", false, false,
                    "its folder could not be written to disk: Input/output error"},
        PublishCase{"FolderSyncNamedFiles", Fault::FolderSync, "out-%n.pdf", false, true,
                    "its folder could not be written to disk: Input/output error"},
        PublishCase{"FolderSyncFixedName", Fault::FolderSync, "fest.pdf", false, false,
                    "its folder could not be written to disk: Input/output error"},
        PublishCase{"RenameOverOlder", Fault::Rename, "fest.pdf", true, false,
                    "Input/output error"},
        PublishCase{"RenameNamedFiles", Fault::Rename, "fest.pdf", true, true,
                    "Input/output error"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lifecycle_test
