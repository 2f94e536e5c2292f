// List files on disk: every line end the files come with, Ctrl-Z, long
// lines, old encodings, and a save that never damages the old list.
#include "platform/StringList.h"
#include "case_name.h"

#include "files.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dialogs_test {
namespace {

using peldo_test::ReadBytes;
using peldo_test::WriteBytes;

std::string Fixture(const char* name) { return peldo_test::DataPath("dialogs", name); }

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

struct LoadCase {
  const char* what;
  // Raw file content. It is a std::string because one row holds a NUL, which a plain C string
  // would end at; that row therefore gives its length, 5.
  std::string bytes;
  std::vector<std::string> entries;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.what; }

class LoadListTest : public ::testing::TestWithParam<LoadCase> {
 protected:
  // Each test gets its own directory, removed with the fixture.
  QTemporaryDir dir;
};

TEST_P(LoadListTest, ReadsEveryLineAsOneEntry) {
  const LoadCase& c = GetParam();
  const std::string path = dir.filePath("list.txt").toStdString();
  WriteBytes(path, c.bytes);
  // The old entry must be gone afterwards: a load replaces the list and does not append to it.
  std::vector<std::string> entries = {"left over"};
  ASSERT_TRUE(peldo::LoadListFile(path, entries)) << c.what;
  EXPECT_EQ(entries, c.entries) << c.what;
}

// CR LF is one line end, and a CR or LF alone is one too: in "a\r\r\nb" the first CR ends "a" and
// the pair ends an empty line. An end after the last line adds no empty entry. The cut counts
// characters, not bytes, so 255 two-byte letters keep 510 bytes. Literals split after \x1A keep a
// following hex digit out of the escape.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadListTest,
    ::testing::Values(
        LoadCase{"empty file", "", {}},
        LoadCase{"CR LF", "b\r\na\r\n", {"b", "a"}},
        LoadCase{"LF, last line without end", "a\nb", {"a", "b"}},
        LoadCase{"CR alone", "a\rb\r", {"a", "b"}},
        LoadCase{"empty lines kept", "\r\na\r\n\r\n\nb\r\n", {"", "a", "", "", "b"}},
        LoadCase{"CR then CR LF", "a\r\r\nb", {"a", "", "b"}},
        LoadCase{"Ctrl-Z ends the list", "a\r\nb\x1A" "c\r\nd\r\n", {"a", "b"}},
        LoadCase{"Ctrl-Z first", "\x1A" "a\r\n", {}},
        LoadCase{"control characters stay", "a\tb\x01\r\n", {"a\tb\x01"}},
        LoadCase{"NUL dropped", std::string("a\0b\r\n", 5), {"ab"}},
        LoadCase{"UTF-8 stays", "M\xC3\xBCller\r\n", {"M\xC3\xBCller"}},
        LoadCase{"Windows-1252 read as such", "M\xFCller \x80\r\n", {"M\xC3\xBCller \xE2\x82\xAC"}},
        LoadCase{"cut after 255 characters", Repeat("x", 300) + "\r\ny", {Repeat("x", 255), "y"}},
        LoadCase{"UTF-8 cut after 255 characters", Repeat("\xC3\xA4", 300) + "\n", {Repeat("\xC3\xA4", 255)}},
        LoadCase{"Windows-1252 cut after 255 characters", Repeat("\xE4", 300) + "\n", {Repeat("\xC3\xA4", 255)}},
        // Lines far longer than the read blocks, with no line end in a block.
        LoadCase{"long line", Repeat("x", 10000) + "\r\nzwei\r\n", {Repeat("x", 255), "zwei"}},
        LoadCase{"long line at the end", "eins\n" + Repeat("y", 9000), {"eins", Repeat("y", 255)}},
        LoadCase{"long UTF-8 line stays UTF-8", "a" + Repeat("\xE2\x82\xAC", 2000) + "\n",
                 {"a" + Repeat("\xE2\x82\xAC", 254)}}), peldo_test::PrintedName());

// One vector serves all three loads, so entries left from the file before would show up in the
// comparison.
TEST(LoadList, FixturesWithMixedEndsOldEncodingAndCtrlZ) {
  std::vector<std::string> entries;
  ASSERT_TRUE(peldo::LoadListFile(Fixture("out_of_order_with_empty_lines.txt"), entries));
  EXPECT_EQ(entries, std::vector<std::string>({"Zitrone", "birne", "", "Apfel", "quitte", "Mango"}));
  ASSERT_TRUE(peldo::LoadListFile(Fixture("windows1252_umlauts.txt"), entries));
  EXPECT_EQ(entries, std::vector<std::string>({"M\xC3\xBCller", "Stra\xC3\x9F" "e"}));
  ASSERT_TRUE(peldo::LoadListFile(Fixture("ctrl_z_ends_the_list.txt"), entries));
  EXPECT_EQ(entries, std::vector<std::string>({"erste", "zweite"}));
}

TEST(LoadList, MissingFileOrNameOrDirectoryFails) {
  QTemporaryDir dir;
  std::vector<std::string> entries = {"x"};
  EXPECT_FALSE(peldo::LoadListFile(dir.filePath("missing.txt").toStdString(), entries));
  // A failed load empties the list too; the "x" from before does not survive.
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(peldo::LoadListFile("", entries));
  // On Linux a directory can be opened for reading and only the read fails, so this is a different
  // failure from a missing file.
  EXPECT_FALSE(peldo::LoadListFile(dir.path().toStdString(), entries));
  EXPECT_TRUE(entries.empty());
}

class SaveListTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
  // Hidden and system entries are listed as well, because a left-over temporary file may have a
  // name starting with a dot.
  QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

  QTemporaryDir dir;
};

TEST_F(SaveListTest, WritesCrLfAfterEveryEntryAndReadsBackTheSame) {
  const std::string path = Path("list.txt");
  const std::vector<std::string> entries = {"", "Apfel", "M\xC3\xBCller", "x;y"};
  ASSERT_TRUE(peldo::SaveListFile(path, entries));
  EXPECT_EQ(ReadBytes(path), "\r\nApfel\r\nM\xC3\xBCller\r\nx;y\r\n");
  std::vector<std::string> back;
  ASSERT_TRUE(peldo::LoadListFile(path, back));
  EXPECT_EQ(back, entries);
  // Saving an empty list truncates the file to nothing; it does not delete it.
  ASSERT_TRUE(peldo::SaveListFile(path, {}));
  EXPECT_EQ(ReadBytes(path), "");
  EXPECT_EQ(Files(), QStringList{"list.txt"});  // no temporary file left
}

TEST_F(SaveListTest, KeepsTheRightsOfTheOldFileAndALink) {
  const std::string path = Path("list.txt");
  WriteBytes(path, "alt\r\n");
  // 0640 differs from the 0644 a new file gets under the usual mask, so rights that were not
  // carried over would be seen.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const std::string link = Path("link.txt");
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);

  ASSERT_TRUE(peldo::SaveListFile(link, {"neu"}));
  struct stat st {};
  // lstat looks at the link itself and stat follows it. A save that renamed a new file onto the
  // link's name would fail here, and the target would still hold "alt".
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(path), "neu\r\n");

  // A new file gets the usual rights, not those of a private temporary file.
  const mode_t mask = ::umask(022);
  // The mask belongs to the whole process, so it is fixed for this one save and put back straight
  // after. 0666 without the bits of 022 is 0644.
  const std::string fresh = Path("fresh.txt");
  ASSERT_TRUE(peldo::SaveListFile(fresh, {"a"}));
  ::umask(mask);
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(SaveListTest, FailsWhereNoFileCanBeMade) {
  const std::string aFile = Path("plain.txt");
  WriteBytes(aFile, "x");
  // Four different obstacles: a parent that is missing, a plain file used as a directory, a
  // directory as the target, and no name at all.
  EXPECT_FALSE(peldo::SaveListFile(Path("missing-dir/list.txt"), {"a"}));
  EXPECT_FALSE(peldo::SaveListFile(aFile + "/list.txt", {"a"}));
  EXPECT_FALSE(peldo::SaveListFile(dir.path().toStdString(), {"a"}));
  EXPECT_FALSE(peldo::SaveListFile("", {"a"}));
  EXPECT_EQ(ReadBytes(aFile), "x");
}

TEST_F(SaveListTest, AWriteThatFailsHalfwayLeavesTheOldListWhole) {
  const std::string path = Path("list.txt");
  const std::string old = "alt 1\r\nalt 2\r\n";
  WriteBytes(path, old);
  // 200 entries of 40 characters plus CR LF make 8400 bytes, far over the limit of 100 set below.
  std::vector<std::string> entries(200, std::string(40, 'n'));

  // A file size limit makes the write fail after a few bytes, as a full disk would.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write return an error instead.
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, as a process without privileges could not raise the hard one
  // again.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after limit and handler are restored, so that the test's
  // own output and later file writes are not cut off.
  const bool saved_ok = peldo::SaveListFile(path, entries);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved_ok);
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(Files(), QStringList{"list.txt"});
}

}  // namespace
}  // namespace dialogs_test
