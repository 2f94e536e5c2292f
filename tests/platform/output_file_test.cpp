// Output files: names made from a pattern, and files that get their name
// only once they are complete, refuse what is not a regular file, and leave
// nothing (and an older file untouched) when they fail.
#include "platform/OutputFile.h"
#include "platform/OutputFileName.h"
#include "files.h"
#include "small_tmpfs.h"

#include <gtest/gtest.h>

#include <QIODevice>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

using peldo::OutputFile;
using peldo::OutputFileName;
using Replace = peldo::OutputFile::Replace;
using peldo_test::FilesIn;

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out);
}

// --- names -----------------------------------------------------------------

struct NameCase {
  const char* pattern;
  int number, page;
  const char* expected;
};

TEST(OutputFileName, ExpandsNumberPageAndPercent) {
  const NameCase cases[] = {
      {"peldo16-%n.pdf", 3, 1, "peldo16-3.pdf"},
      {"peldo16-%n-%p.png", 2, 7, "peldo16-2-7.png"},
      {"fixed.pdf", 9, 9, "fixed.pdf"},
      {"100%%-%n.pdf", 1, 1, "100%-1.pdf"},
      {"%%n-%n", 4, 1, "%n-4"},        // an escaped percent hides the n
      {"odd-%x-%", 1, 1, "odd-%x-%"},  // unknown codes and a lone % stay
      {"dir-%n/doc-%p.png", 5, 2, "dir-5/doc-2.png"},
  };
  for (const NameCase& c : cases)
    EXPECT_EQ(OutputFileName(c.pattern).Expand(c.number, c.page), c.expected) << c.pattern;

  EXPECT_TRUE(OutputFileName("a-%n").HasNumber());
  EXPECT_FALSE(OutputFileName("a-%%n").HasNumber());
  EXPECT_FALSE(OutputFileName("a-%p").HasNumber());
  EXPECT_TRUE(OutputFileName("a-%p").HasPage());
}

TEST(OutputFileName, PageCodeGoesBeforeTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"out.png", "out-%p.png"},
      {"out", "out-%p"},
      {"dir.d/out", "dir.d/out-%p"},       // a dot in a folder is no extension
      {"dir/.hidden", "dir/.hidden-%p"},   // nor is the dot of a hidden name
      {"a.tar.png", "a.tar-%p.png"},
      {"has-%p.png", "has-%p.png"},        // already has one
  };
  for (const auto& [pattern, expected] : cases)
    EXPECT_EQ(OutputFileName(pattern).WithPageNumber().Pattern(), expected) << pattern;
}

TEST(OutputFileName, FirstFreeNumberPassesOverAnythingAtTheName) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/doc-";
  ASSERT_TRUE(WriteFile(base + "1.pdf", "x"));
  ASSERT_EQ(::symlink("/no/such/target", (base + "2.pdf").c_str()), 0);  // dangling
  ASSERT_EQ(::mkdir((base + "3.pdf").c_str(), 0755), 0);
  const OutputFileName name(base + "%n.pdf");
  EXPECT_EQ(name.FirstFreeNumber(), 4);
  EXPECT_EQ(name.FirstFreeNumber(2), 4);
  EXPECT_EQ(name.FirstFreeNumber(7), 7);
  // Pages: only page 1 decides.
  ASSERT_TRUE(WriteFile(base + "p-1-2.png", "x"));
  EXPECT_EQ(OutputFileName(base + "p-%n-%p.png").FirstFreeNumber(), 1);
  // Without a number there is the one name.
  EXPECT_EQ(OutputFileName(base + "1.pdf").FirstFreeNumber(), 1);
}

// --- publishing ------------------------------------------------------------

// Runs each test with unnamed files and again with the hidden named file
// that file systems without unnamed files get.
class OutputFileTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    OutputFile::UseNamedFilesForTests(GetParam());
  }
  void TearDown() override { OutputFile::UseNamedFilesForTests(false); }
  std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
  std::vector<std::string> Files() const { return FilesIn(dir.path()); }

  QTemporaryDir dir;
};

TEST_P(OutputFileTest, NamedOnlyWhenCompleteWithTheUsualMode) {
  const mode_t oldMask = ::umask(022);
  OutputFile f;
  ASSERT_TRUE(f.Open(Path("doc.pdf"))) << f.Error();
  ASSERT_TRUE(f.Write("%PDF-1.4\n"));
  ASSERT_TRUE(f.Device().write("rest\n", 5) == 5);
  EXPECT_EQ(f.Size(), 14);
  if (!GetParam())
    EXPECT_TRUE(Files().empty());  // nothing to see while it is written
  ASSERT_TRUE(f.Publish(Path("doc.pdf"), Replace::RegularFile)) << f.Error();
  ::umask(oldMask);
  EXPECT_EQ(f.PublishedPath(), Path("doc.pdf"));
  EXPECT_EQ(Files(), std::vector<std::string>{"doc.pdf"});
  EXPECT_EQ(Contents(Path("doc.pdf")), "%PDF-1.4\nrest\n");
  struct stat st;
  ASSERT_EQ(::stat(Path("doc.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_TRUE(f.Error().empty());
}

TEST_P(OutputFileTest, ReplacesARegularFileButNeverWhenAskedNotTo) {
  ASSERT_TRUE(WriteFile(Path("doc.pdf"), "old"));
  {
    OutputFile f;
    ASSERT_TRUE(f.Open(Path("doc.pdf"), Replace::Never));
    ASSERT_TRUE(f.Write("new"));
    EXPECT_FALSE(f.Publish(Path("doc.pdf"), Replace::Never));
    EXPECT_FALSE(f.Failed());  // taken is no failure: the caller tries another name
    ASSERT_TRUE(f.Publish(Path("doc-2.pdf"), Replace::Never));
  }
  EXPECT_EQ(Contents(Path("doc.pdf")), "old");
  EXPECT_EQ(Contents(Path("doc-2.pdf")), "new");

  OutputFile g;
  ASSERT_TRUE(g.Open(Path("doc.pdf")));
  ASSERT_TRUE(g.Write("newer"));
  ASSERT_TRUE(g.Publish(Path("doc.pdf"), Replace::RegularFile));
  EXPECT_EQ(Contents(Path("doc.pdf")), "newer");
  EXPECT_EQ(Files(), (std::vector<std::string>{"doc-2.pdf", "doc.pdf"}));
}

TEST_P(OutputFileTest, RefusesWhatIsNotARegularFile) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0755), 0);
  ASSERT_TRUE(WriteFile(Path("target"), "kept"));
  ASSERT_EQ(::symlink(Path("target").c_str(), Path("link").c_str()), 0);
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {"/dev/full", "it is a device, not a regular file"},
      {"/dev/null", "it is a device, not a regular file"},
      {Path("fifo"), "it is a FIFO, not a regular file"},
      {Path("folder"), "it is a directory"},
      {Path("link"), "it is a symbolic link; name the file it points to instead"},
  };
  for (const Case& c : cases) {
    // Refused before anything is written...
    OutputFile early;
    EXPECT_FALSE(early.Open(c.path));
    EXPECT_EQ(early.Error(), "cannot write '" + c.path + "': " + c.reason);
    // ... and when it came to stand there while the file was written.
    OutputFile late;
    ASSERT_TRUE(late.Open(Path("late"))) << late.Error();
    ASSERT_TRUE(late.Write("x"));
    EXPECT_FALSE(late.Publish(c.path, Replace::RegularFile)) << c.path;
    EXPECT_EQ(late.Error(), "cannot write '" + c.path + "': " + c.reason);
  }
  struct stat st;
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(::lstat(Path("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat(Path("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Contents(Path("target")), "kept");
  EXPECT_EQ(Files(), (std::vector<std::string>{"fifo", "link", "target"}));
}

TEST_P(OutputFileTest, MakesMissingFoldersAndNamesABadOne) {
  OutputFile f;
  ASSERT_TRUE(f.Open(Path("a/b/doc.pdf"))) << f.Error();
  ASSERT_TRUE(f.Publish(Path("a/b/doc.pdf"), Replace::RegularFile));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(Path("a/b/doc.pdf"))));

  ASSERT_TRUE(WriteFile(Path("plain"), "x"));
  for (Replace mode : {Replace::RegularFile, Replace::Never}) {
    OutputFile g;
    EXPECT_FALSE(g.Open(Path("plain/doc.pdf"), mode));
    EXPECT_EQ(g.Error(), "cannot write '" + Path("plain/doc.pdf") + "': Not a directory");
    EXPECT_EQ(g.ErrorNumber(), ENOTDIR);
  }
  OutputFile h;
  EXPECT_FALSE(h.Open(Path("plain/sub/doc.pdf"), Replace::Never));
  EXPECT_EQ(h.ErrorNumber(), ENOTDIR);
}

TEST_P(OutputFileTest, DiscardedOrUnpublishedLeavesNothing) {
  {
    OutputFile f;
    ASSERT_TRUE(f.Open(Path("doc.pdf")));
    ASSERT_TRUE(f.Write("half"));
  }  // never published
  {
    OutputFile f;
    ASSERT_TRUE(f.Open(Path("doc.pdf")));
    ASSERT_TRUE(f.Write("staged"));
    ASSERT_TRUE(f.Stage(Path("doc.pdf"), Replace::RegularFile));
    ASSERT_TRUE(f.Write("more") == false);  // staged files take no more bytes
    f.Discard();
  }
  {
    OutputFile f;
    ASSERT_TRUE(f.Open(Path("p.png"), Replace::Never));
    ASSERT_TRUE(f.Stage(Path("p.png"), Replace::Never));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(Path("p.png"))));
  }  // staged under its name but never committed: gone again
  EXPECT_TRUE(Files().empty());
}

TEST_P(OutputFileTest, FailedFileIsNeverPublished) {
  OutputFile f;
  ASSERT_TRUE(f.Open(Path("doc.pdf")));
  ASSERT_TRUE(f.Write("part"));
  f.Fail(EIO, "the PDF could not be completed");
  EXPECT_FALSE(f.Write("more"));
  EXPECT_FALSE(f.Publish(Path("doc.pdf"), Replace::RegularFile));
  EXPECT_EQ(f.Error(), "cannot write '" + Path("doc.pdf") + "': the PDF could not be completed");
  EXPECT_TRUE(Files().empty());
}

// A process that ends normally with a file still open leaves no hidden name.
TEST_P(OutputFileTest, AnExitWithTheFileOpenLeavesNothing) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto* f = new OutputFile;  // never ended: the process's exit is the way out
    const bool ok = f->Open(Path("doc.pdf")) && f->Write("half a document");
    std::exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Files(), std::vector<std::string>{});
}

// A child forked while the file is open neither writes nor removes it; the
// parent publishes exactly its own bytes.
TEST_P(OutputFileTest, AForkedChildLeavesTheParentsFileAlone) {
  OutputFile f;
  ASSERT_TRUE(f.Open(Path("doc.pdf"))) << f.Error();
  ASSERT_TRUE(f.Write("from the parent"));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int faults = 0;
    if (f.Write(" and the child"))
      faults |= 1;
    if (f.Publish(Path("child.pdf"), Replace::RegularFile))
      faults |= 2;
    f.Discard();
    std::exit(faults);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "what the child could do (bits)";
  ASSERT_TRUE(f.Write(", whole"));
  ASSERT_TRUE(f.Publish(Path("doc.pdf"), Replace::RegularFile)) << f.Error();
  EXPECT_EQ(Contents(Path("doc.pdf")), "from the parent, whole");
  EXPECT_EQ(Files(), std::vector<std::string>{"doc.pdf"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NamedTemporary" : "Unnamed"; });

TEST(OutputFileFullDisk, KeepsTheOlderFileAndLeavesNothingElse) {
  SmallTmpfs fs(64 * 1024);
  SKIP_UNLESS_MOUNTED(fs);
  for (bool named : {false, true}) {
    OutputFile::UseNamedFilesForTests(named);
    ASSERT_TRUE(WriteFile(fs.File("doc.pdf"), "older"));
    OutputFile f;
    ASSERT_TRUE(f.Open(fs.File("doc.pdf"))) << f.Error();
    const std::string block(4096, 'x');
    bool written = true;
    for (int i = 0; i < 64 && written; ++i)
      written = f.Write(block);
    EXPECT_FALSE(written);
    EXPECT_EQ(f.ErrorNumber(), ENOSPC);
    EXPECT_EQ(f.Error(), "cannot write '" + fs.File("doc.pdf") + "': No space left on device");
    EXPECT_FALSE(f.Publish(fs.File("doc.pdf"), Replace::RegularFile));
    f.Discard();
    EXPECT_EQ(Contents(fs.File("doc.pdf")), "older");
    EXPECT_EQ(FilesIn(QString::fromStdString(fs.Path())), std::vector<std::string>{"doc.pdf"});
  }
  OutputFile::UseNamedFilesForTests(false);
}

TEST(OutputFileKilled, AKilledWriterLeavesNothing) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/doc.pdf";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OutputFile f;
    const bool ok = f.Open(path) && f.Write("half a document");
    const char c = ok ? '1' : '0';
    (void)!::write(ready[1], &c, 1);
    ::pause();  // killed here
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(c, '1');
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

// Hidden files that killed runs left are swept by the next file opened in
// their folder, once nobody has written them for a while; a writer that
// still lives (it holds its file locked) and a fresh one are passed by, and
// so is anything that is not such a hidden file.
TEST(OutputFileSweep, TheNextFileInTheFolderSweepsWhatKilledRunsLeft) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  OutputFile::UseNamedFilesForTests(true);
  // Starts a writer in a child; killed at once, or left running.
  auto writer = [&](bool kill) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      OutputFile f;
      const char c = f.Open(folder + "/doc.pdf") && f.Write("half") ? '1' : '0';
      (void)!::write(ready[1], &c, 1);
      ::pause();
      ::_exit(0);
    }
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(c, '1');
    std::vector<std::string> now = FilesIn(dir.path());
    if (kill) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    return std::make_pair(child, now);
  };
  auto age = [&](const std::string& name, int seconds) {
    const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/" + name).c_str(), times, 0), 0);
  };
  const int old = OutputFile::kSweepAfterSeconds * 2;

  // Each writer adds one hidden file; the first and the last are killed.
  auto newName = [&](const std::vector<std::string>& before, const std::vector<std::string>& now) {
    for (const std::string& n : now)
      if (std::find(before.begin(), before.end(), n) == before.end())
        return n;
    return std::string("<none>");
  };
  const std::vector<std::string> none;
  const std::vector<std::string> one = writer(true).second;
  const std::string killedOld = newName(none, one);
  auto [running, two] = writer(false);
  const std::string live = newName(one, two);
  const std::string killedFresh = newName(two, writer(true).second);
  age(killedOld, old);
  age(live, old);
  ASSERT_TRUE(WriteFile(folder + "/.peldo16-notes.txt", "kept"));
  age(".peldo16-notes.txt", old);
  struct Reap {
    pid_t pid;
    ~Reap() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reap{running};

  OutputFile next;
  ASSERT_TRUE(next.Open(folder + "/doc.pdf")) << next.Error();
  const std::vector<std::string> left = FilesIn(dir.path());
  EXPECT_EQ(std::count(left.begin(), left.end(), killedOld), 0);
  EXPECT_EQ(std::count(left.begin(), left.end(), live), 1);
  EXPECT_EQ(std::count(left.begin(), left.end(), killedFresh), 1);
  EXPECT_EQ(std::count(left.begin(), left.end(), ".peldo16-notes.txt"), 1);
  next.Discard();
  OutputFile::UseNamedFilesForTests(false);
}

}  // namespace
