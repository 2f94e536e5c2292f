// The font choices kept from earlier processes: taken only while every file
// and folder they depend on and the environment are unchanged; a damaged or
// foreign file is never trusted.
#include "platform/FontMatchCache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

class FontMatchCacheTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    conf = Path("fonts.conf");
    fonts = Path("fonts");
    ASSERT_EQ(::mkdir(fonts.c_str(), 0700), 0);
    Write(conf, "<fontconfig/>");
    match.path = fonts + "/Sans-Bold.ttf";
    match.index = 1;
    match.sameFamily = true;
    Write(match.path, "font");
  }
  std::string Path(const char* name) { return dir.filePath(name).toStdString(); }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // Remembers the match in one cache object, as a first process would.
  void FirstProcess(const std::string& env = "env") {
    peldo::FontMatchCache first(Path("cache/peldo16"));
    first.Remember("Arial", true, false, env, {conf, fonts, match.path}, match);
  }
  bool LaterProcessFinds(const std::string& env = "env") {
    peldo::FontMatchCache later(Path("cache/peldo16"));
    found = {};
    return later.Find("Arial", true, false, env, found);
  }

  QTemporaryDir dir;
  std::string conf, fonts;
  peldo::FontMatch match, found;
};

TEST_F(FontMatchCacheTest, ALaterProcessTakesTheChoiceWhileNothingChanged) {
  FirstProcess();
  ASSERT_TRUE(LaterProcessFinds());
  EXPECT_EQ(found.path, match.path);
  EXPECT_EQ(found.index, 1);
  EXPECT_TRUE(found.sameFamily);
  // Only the same family and style.
  peldo::FontMatchCache later(Path("cache/peldo16"));
  EXPECT_FALSE(later.Find("Arial", false, false, "env", found));
  EXPECT_FALSE(later.Find("Times", true, false, "env", found));
}

// Hosts of other languages or programs on the same account do not undo each
// other's choices.
TEST_F(FontMatchCacheTest, EachEnvironmentKeepsItsOwnChoices) {
  FirstProcess("de_DE");
  FirstProcess("ja_JP");
  EXPECT_TRUE(LaterProcessFinds("de_DE"));
  EXPECT_TRUE(LaterProcessFinds("ja_JP"));
}

// Any change fontconfig could see makes the next process ask it again.
TEST_F(FontMatchCacheTest, AChangedFileFolderOrEnvironmentIsAskedAgain) {
  struct Case {
    const char* name;
    std::function<void(FontMatchCacheTest&)> change;
    std::string env;
  };
  const std::vector<Case> cases = {
      {"configuration edited", [](FontMatchCacheTest& t) { Write(t.conf, "<fontconfig><dir>/x</dir></fontconfig>"); }, "env"},
      {"font added", [](FontMatchCacheTest& t) { Write(t.fonts + "/New.ttf", "font"); }, "env"},
      {"matched font removed", [](FontMatchCacheTest& t) { std::remove(t.match.path.c_str()); }, "env"},
      {"other language", [](FontMatchCacheTest&) {}, "env2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirstProcess();
    ASSERT_TRUE(LaterProcessFinds());
    c.change(*this);
    EXPECT_FALSE(LaterProcessFinds(c.env));
    Write(match.path, "font");  // as it was, for the next case
  }
}

TEST_F(FontMatchCacheTest, ADamagedOrForeignFileIsNeverTrusted) {
  FirstProcess();
  const QStringList files = QDir(dir.filePath("cache/peldo16")).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  const std::string file = Path("cache/peldo16") + "/" + files[0].toStdString();
  std::string good;
  {
    std::ifstream in(file, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_FALSE(good.empty());
  const std::vector<std::string> bad = {
      "",
      good.substr(0, good.size() - 5),                      // cut short
      "peldo16-font-matches 2\n" + good.substr(good.find('\n') + 1),  // another version
      good + "M 110 0\tArial\trelative/path.ttf\n",          // not an absolute path
      good + "X something else\n",
      std::string(300 * 1024, 'x'),
  };
  for (const std::string& text : bad) {
    Write(file, text);
    EXPECT_FALSE(LaterProcessFinds()) << text.substr(0, 40);
  }
}

}  // namespace
