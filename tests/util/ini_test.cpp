// INI reading: the profile syntax, where files are looked for, the library's
// own INI file, and _READSTRINI as a host calls it.
#include "peldo16.h"
#include "case_name.h"
#include "platform/Profile.h"
#include "util/util.h"
#include "util/util_ini.h"

#include "env_guard.h"
#include "files.h"
#include "printable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace peldo;

namespace {

const std::string kData = std::string(PELDO_TEST_DATA) + "/util/";

using peldo_test::EnvGuard;
using peldo_test::WriteBytes;

}  // namespace

// ---- Profile syntax ----------------------------------------------------------

struct LookupCase {
  std::string section;
  std::string key;
  std::string value;  // "DEF" is the default coming back
};

void PrintTo(const LookupCase& c, std::ostream* os) {
  *os << Printable(c.section) << " " << Printable(c.key);
}

class ProfileLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ProfileLookup, FindsTheFirstMatch) {
  const LookupCase& c = GetParam();
  EXPECT_EQ(ReadProfileString(kData + "sections_and_keys.ini", c.section, c.key, "DEF"), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ProfileLookup,
    ::testing::Values(
        LookupCase{"Printer", "Name", "Laser 1"},
        LookupCase{"PRINTER", "nAmE", "Laser 1"},        // A..Z equal a..z, first wins
        LookupCase{"Printer", "Copies", "2"},            // blanks around key and value
        LookupCase{"  Printer ", " Copies ", "2"},       // and around the names asked for
        LookupCase{"Printer", "Title", "  quoted, blanks kept  "},
        LookupCase{"Printer", "Single", "single"},
        LookupCase{"Printer", "Half", "\"open"},         // unmatched quote stays
        LookupCase{"Printer", "Empty", ""},              // present but empty: no default
        LookupCase{"Printer", "Equals", "a=b=c"},
        LookupCase{"Printer", "Inline", "value ; not a comment"},
        LookupCase{"Printer", "NoEqualsSign", "DEF"},
        LookupCase{"Printer", "; Name", "DEF"},
        LookupCase{"Printer", "Later", "from a second section of the same name"},
        LookupCase{"Printer", "Dir", "DEF"},             // belongs to another section
        LookupCase{"Paths", "Dir", "/tmp"},
        LookupCase{"", "top", "DEF"},                    // before any section
        LookupCase{"Umlaute", "Straße", "Grüße"},
        LookupCase{"UMLAUTE", "STRAßE", "Grüße"},        // ß is no A..Z letter
        LookupCase{"Umlaute", "ölkey", "DEF"},           // Ö does not match ö
        LookupCase{"Unclosed", "k", "v"},
        LookupCase{"", "", "empty key"},
        LookupCase{"Missing", "Name", "DEF"},
        LookupCase{"Printer", "Missing", "DEF"}), peldo_test::PrintedName());

TEST(Profile, Windows1252AndByteOrderMark) {
  EXPECT_EQ(ReadProfileString(kData + "windows1252.ini", "Text", "Greeting", "DEF"), "Grüße €");
  EXPECT_EQ(ReadProfileString(kData + "utf8_with_bom.ini", "bom", "key", "DEF"), "after bom");
}

TEST(Profile, WhatIsNoReadableFileGivesTheDefault) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string d = dir.path().toStdString();
  EXPECT_EQ(ReadProfileString(d + "/missing.ini", "s", "k", "DEF"), "DEF");
  EXPECT_EQ(ReadProfileString(d, "s", "k", "DEF"), "DEF");  // a directory
  EXPECT_EQ(ReadProfileString("", "s", "k", "DEF"), "DEF");
  // A FIFO without a writer would block a plain open for ever.
  const std::string fifo = d + "/fifo.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadProfileString(fifo, "s", "k", "DEF"), "DEF");
  EXPECT_EQ(ReadProfileString("/dev/zero", "s", "k", "DEF"), "DEF");
  // Nothing is created.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing.ini")));
}

TEST(Profile, BinaryAndHugeFilesAreReadSafely) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string binary = dir.filePath("binary.ini").toStdString();
  std::string bytes(1 << 20, '\0');
  std::mt19937 random(7);
  for (char& c : bytes)
    c = static_cast<char>(random());
  using namespace std::string_literals;
  WriteBytes(binary, bytes + "\n[s]\nk=v\0after NUL\n"s);
  EXPECT_EQ(ReadProfileString(binary, "s", "k", "DEF"), "v");

  // Only the first megabytes are read: a key far behind them is not found,
  // one in front of them is.
  const std::string huge = dir.filePath("huge.ini").toStdString();
  {
    std::ofstream out(huge, std::ios::binary);
    out << "[front]\nk=found\n";
    const std::string junk(1000, 'x');
    for (int i = 0; i < 6000; ++i)
      out << junk << "\n";
    out << "[back]\nk=too far\n";
  }
  EXPECT_EQ(ReadProfileString(huge, "front", "k", "DEF"), "found");
  EXPECT_EQ(ReadProfileString(huge, "back", "k", "DEF"), "DEF");
}

// ---- Where files are looked for ----------------------------------------------------

struct ModuleCase {
  std::string module;
  std::string ini;
};

void PrintTo(const ModuleCase& c, std::ostream* os) { *os << Printable(c.module); }

class IniForModule : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(IniForModule, ReplacesTheExtension) {
  EXPECT_EQ(IniFileForModule(GetParam().module), GetParam().ini);
}

INSTANTIATE_TEST_SUITE_P(
    Names, IniForModule,
    ::testing::Values(ModuleCase{"/usr/lib/libpeldo16.so.1.0.0", "/usr/lib/libpeldo16.ini"},
                      ModuleCase{"/usr/lib/libpeldo16.so.1", "/usr/lib/libpeldo16.ini"},
                      ModuleCase{"/usr/lib/libpeldo16.so", "/usr/lib/libpeldo16.ini"},
                      ModuleCase{"/opt/x.so.d/libpeldo16.so.1", "/opt/x.so.d/libpeldo16.ini"},
                      ModuleCase{"/opt/lib/libsound.sox.so.2", "/opt/lib/libsound.sox.ini"},
                      ModuleCase{"/work/PELDO16.DLL", "/work/PELDO16.ini"},
                      ModuleCase{"/usr/bin/host", "/usr/bin/host.ini"},
                      ModuleCase{"/usr/bin/.hidden", "/usr/bin/.hidden.ini"},
                      ModuleCase{"", ""}), peldo_test::PrintedName());

TEST(IniLocation, OwnIniFileIsBesideTheModule) {
  // These tests link the library in: the module is the test program.
  const std::string exe = QFileInfo("/proc/self/exe").canonicalFilePath().toStdString();
  EXPECT_EQ(OwnIniFile(), IniFileForModule(exe));
  EXPECT_EQ(OwnIniFile().substr(OwnIniFile().rfind('/') + 1), "test_util.ini");
}

TEST(IniLocation, BareNamesLiveInTheConfigDirectory) {
  {
    EnvGuard xdg("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(ResolveIniFile("peldo.ini"), "/somewhere/config/peldo.ini");
    EXPECT_EQ(ResolveIniFile("sub/peldo.ini"), "sub/peldo.ini");
    EXPECT_EQ(ResolveIniFile("./peldo.ini"), "./peldo.ini");
    EXPECT_EQ(ResolveIniFile("/etc/peldo.ini"), "/etc/peldo.ini");
  }
  {
    // A relative XDG_CONFIG_HOME does not count.
    EnvGuard xdg("XDG_CONFIG_HOME", "relative");
    EnvGuard home("HOME", "/home/someone");
    EXPECT_EQ(ResolveIniFile("peldo.ini"), "/home/someone/.config/peldo.ini");
  }
  {
    EnvGuard xdg("XDG_CONFIG_HOME", nullptr);
    EnvGuard home("HOME", "/home/someone");
    EXPECT_EQ(ResolveIniFile("peldo.ini"), "/home/someone/.config/peldo.ini");
  }
}

TEST(IniLocation, RelativePathsAreFromTheCurrentDirectory) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir(dir.path()).mkdir("sub");
  WriteBytes(dir.filePath("sub/here.ini").toStdString(), "[s]\nk=relative\n");
  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const std::string value = ReadStrIni("s", "k", "DEF", "sub/here.ini");
  QDir::setCurrent(old);
  EXPECT_EQ(value, "relative");
}

TEST(ReadStrIni, BareNameReadsFromTheConfigDirectory) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  WriteBytes(dir.filePath("peldo-test.ini").toStdString(), "[s]\nk=configured\n");
  EnvGuard xdg("XDG_CONFIG_HOME", dir.path().toUtf8().constData());
  EXPECT_EQ(ReadStrIni("s", "k", "DEF", "peldo-test.ini"), "configured");
  EXPECT_EQ(ReadStrIni("s", "k", "DEF", "other.ini"), "DEF");
}

TEST(ReadStrIni, SectionAndKeyAreLookedUpByTheirFirst127Characters) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string file = dir.filePath("long.ini").toStdString();
  const std::string umlauts = Repeat("ä", 127);  // 254 bytes
  WriteBytes(file, "[" + std::string(127, 'S') + "]\n" + std::string(127, 'K') + "=cut\n" +
                      "[" + umlauts + "]\n" + umlauts + "=cut after 127 characters\n");
  EXPECT_EQ(ReadStrIni(std::string(200, 'S'), std::string(130, 'K'), "DEF", file), "cut");
  EXPECT_EQ(ReadStrIni(std::string(127, 'S'), std::string(127, 'K'), "DEF", file), "cut");
  EXPECT_EQ(ReadStrIni(std::string(126, 'S'), std::string(127, 'K'), "DEF", file), "DEF");
  EXPECT_EQ(ReadStrIni(umlauts + "ä", umlauts + "äx", "DEF", file), "cut after 127 characters");
  EXPECT_EQ(ReadStrIni(Repeat("ä", 126), umlauts, "DEF", file), "DEF");
}

// ---- _READSTRINI ---------------------------------------------------------------------

class ReadStrIniExport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    file_ = dir_.filePath("host.ini").toStdString();
    WriteBytes(file_, "[Host]\nName=Kasse 3\nLong=" + std::string(300, 'v') + "\nUmlaut=" +
                         std::string(254, 'u') + "ä\n" + "Umlauts=" + Repeat("ä", 200) + "\n");
  }
  QTemporaryDir dir_;
  std::string file_;
};

TEST_F(ReadStrIniExport, ValueOrDefaultInTheBuffer) {
  char value[256] = "default";
  _READSTRINI("Host", "Name", value, file_.c_str());
  EXPECT_STREQ(value, "Kasse 3");

  std::strcpy(value, "default");
  _READSTRINI("Host", "Missing", value, file_.c_str());
  EXPECT_STREQ(value, "default");
  _READSTRINI("Missing", "Name", value, file_.c_str());
  EXPECT_STREQ(value, "default");
  _READSTRINI("Host", "Name", value, (file_ + ".missing").c_str());
  EXPECT_STREQ(value, "default");
}

TEST_F(ReadStrIniExport, ResultsAreCutAt255Bytes) {
  char value[400];
  // A 300-byte default comes back as its first 255 bytes.
  std::memset(value, 'd', 300);
  value[300] = '\0';
  _READSTRINI("Host", "Missing", value, file_.c_str());
  EXPECT_EQ(std::string(value), std::string(255, 'd'));
  EXPECT_EQ(value[256], 'd');  // nothing written behind the 256 bytes

  _READSTRINI("Host", "Long", value, file_.c_str());
  EXPECT_EQ(std::string(value), std::string(255, 'v'));
  _READSTRINI("Host", "Umlaut", value, file_.c_str());
  EXPECT_EQ(std::string(value), std::string(254, 'u'));  // "ä" would not fit whole
  // 200 characters are kept, but only 127 of them fit into 255 bytes.
  _READSTRINI("Host", "Umlauts", value, file_.c_str());
  EXPECT_EQ(std::string(value), Repeat("ä", 127));
}

// The value buffer is 256 bytes; a host may fill it to the end without a
// NUL. In a heap buffer of exactly that size, the sanitizer build sees any
// read behind it.
TEST_F(ReadStrIniExport, ReadsNoFurtherThanTheValueBuffer) {
  std::vector<char> value(256, 'd');
  _READSTRINI("Host", "Missing", value.data(), file_.c_str());
  EXPECT_EQ(std::string(value.data()), std::string(255, 'd'));

  std::fill(value.begin(), value.end(), 'd');
  _READSTRINI("Host", "Name", value.data(), file_.c_str());
  EXPECT_STREQ(value.data(), "Kasse 3");
}

TEST_F(ReadStrIniExport, NullArguments) {
  _READSTRINI("Host", "Name", nullptr, file_.c_str());  // no buffer: nothing happens
  char value[256] = "default";
  _READSTRINI(nullptr, nullptr, value, file_.c_str());
  EXPECT_STREQ(value, "default");
  // A NULL or empty file name is the library's own INI file, absent here.
  ASSERT_FALSE(QFileInfo::exists(QString::fromStdString(OwnIniFile())));
  _READSTRINI("Host", "Name", value, nullptr);
  EXPECT_STREQ(value, "default");
  _READSTRINI("Host", "Name", value, "");
  EXPECT_STREQ(value, "default");
}

TEST(ReadStrIniSharedLibrary, EmptyFileNameReadsTheIniBesideTheLibrary) {
  // A copy of the shared library under its versioned name, reached through
  // its link name, with the INI file beside it: the library, not the host
  // program, names the file.
  const QString built = QString(PELDO_BINARY_DIR) + "/library/libpeldo16.so.1.0.0";
  if (!QFileInfo::exists(built))
    GTEST_SKIP() << "shared library not built: " << built.toStdString();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QFile::copy(built, dir.filePath("libpeldo16.so.1.0.0")));
  ASSERT_TRUE(QFile::link("libpeldo16.so.1.0.0", dir.filePath("libpeldo16.so.1")));
  WriteBytes(dir.filePath("libpeldo16.ini").toStdString(), "[Own]\nKey=beside the library\n");

  void* lib = dlopen(dir.filePath("libpeldo16.so.1").toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using ReadStrIniFn = void (*)(const char*, const char*, char*, const char*);
  auto readStrIni = reinterpret_cast<ReadStrIniFn>(dlsym(lib, "_READSTRINI"));
  ASSERT_NE(readStrIni, nullptr);
  char value[256] = "default";
  readStrIni("own", "key", value, "");
  EXPECT_STREQ(value, "beside the library");
  std::strcpy(value, "default");
  readStrIni("Own", "Missing", value, nullptr);
  EXPECT_STREQ(value, "default");
  // The library stays loaded (it is linked not to unload).
}
