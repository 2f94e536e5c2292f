// Character replacement in place and the INI reading behind _READSTRINI.
#include "util/util.h"
#include "util/util_ini.h"

#include "platform/Profile.h"

#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace peldo {

// ---- Character replacement -------------------------------------------------

namespace {

// How many times the bytes of 'from' stand in the first 'end' bytes of text.
size_t occurrences(const char* text, size_t end, std::string_view from) {
  const std::string_view view(text, end);
  size_t count = 0;
  for (size_t pos = view.find(from); pos != std::string_view::npos;
       pos = view.find(from, pos + from.size()))
    ++count;
  return count;
}

}  // namespace

int16_t ReplaceChar(char* text, char32_t from, char32_t to) {
  // The terminating NUL is no character of the text: replacing it would
  // write past the text's end.
  if (!text || from == 0)
    return 0;
  // The end is fixed before anything is written, so a NUL replacement cuts
  // the text and the search still goes on behind each new NUL.
  const size_t end = std::strlen(text);
  // A UTF-8 text is changed character by character; a text that is not
  // UTF-8 is Windows-1252, where every byte is a character and stays one.
  std::string f, t;
  if (IsValidUtf8(std::string_view(text, end))) {
    f = EncodeUtf8(from);
    t = EncodeUtf8(to);
  } else {
    const std::optional<unsigned char> fromByte = EncodeWindows1252(from);
    const std::optional<unsigned char> toByte = EncodeWindows1252(to);
    // A character without a Windows-1252 byte is not in the text, and cannot
    // be written into it.
    if (!fromByte || !toByte)
      return 0;
    f.assign(1, static_cast<char>(*fromByte));
    t.assign(1, static_cast<char>(*toByte));
  }
  const size_t found = occurrences(text, end, f);
  // The text lives in the host's buffer, which may end right behind it: a
  // longer result could not be written, so nothing is written at all.
  if (found == 0 || t.size() > f.size())
    return 0;
  if (t.size() == f.size()) {
    for (size_t pos = std::string_view(text, end).find(f); pos != std::string_view::npos;
         pos = std::string_view(text, end).find(f, pos + f.size()))
      // Moving past the written character means it is never looked at again.
      std::memcpy(text + pos, t.data(), t.size());
  } else {
    // A shorter character: the rest of the text moves up behind it. Reading
    // stays ahead of writing, so no written byte is read again.
    size_t r = 0, w = 0;
    while (r < end) {
      if (std::string_view(text + r, end - r).starts_with(f)) {
        std::memcpy(text + w, t.data(), t.size());
        w += t.size();
        r += f.size();
      } else {
        text[w++] = text[r++];
      }
    }
    // Nothing of the old tail is left behind the new end.
    std::memset(text + w, 0, end - w);
  }
  return static_cast<int16_t>(static_cast<uint16_t>(found));
}

// One byte is one Windows-1252 character.
int16_t ReplaceChar(char* text, char from, char to) {
  const std::string_view fromText(&from, 1), toText(&to, 1);
  return ReplaceChar(text, FirstCharacter(DecodeText(fromText)), FirstCharacter(DecodeText(toText)));
}

// ---- INI files ---------------------------------------------------------------

namespace {

// Section and key are looked up by their first 127 characters.
constexpr size_t kMaxLookupName = 127;

std::string absolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/')
    return path;
  std::vector<char> cwd(PATH_MAX + 1);
  if (!getcwd(cwd.data(), cwd.size()))
    return path;
  return std::string(cwd.data()) + "/" + path;
}

// An address in the library hosts load (set by it as it is loaded), else in
// this code.
const void* libraryAddress = nullptr;

// The path of the file the library was loaded from: the shared library, or
// the program when the library is linked into it.
std::string ownModulePath() {
  Dl_info info{};
  link_map* map = nullptr;
  const void* address = libraryAddress ? libraryAddress : reinterpret_cast<const void*>(&OwnIniFile);
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
    return {};
  std::string path = map && map->l_name ? map->l_name : "";
  if (path.empty()) {
    // The main program has no name in the link map.
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
      return {};
    path.assign(buf.data(), static_cast<size_t>(n));
  }
  // A library loaded by a relative path is taken from the current directory.
  return absolutePath(path);
}

// $XDG_CONFIG_HOME, or ~/.config; empty when there is no home.
std::string configDirectory() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/')
    return xdg;
  std::string home;
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
    home = h;
  } else {
    passwd pw{};
    passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
      home = found->pw_dir;
  }
  if (home.empty())
    return {};
  return home + "/.config";
}

}  // namespace

std::string IniFileForModule(const std::string& modulePath) {
  if (modulePath.empty())
    return {};
  const size_t slash = modulePath.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string name = modulePath.substr(nameStart);
  // A shared library's version follows ".so" (libpeldo16.so.1.0.0): the
  // whole versioned tail goes, so every link name finds the same file.
  size_t cut = std::string::npos;
  for (size_t p = name.find(".so"); p != std::string::npos; p = name.find(".so", p + 1))
    if (p > 0 && (p + 3 == name.size() || name[p + 3] == '.')) {
      cut = p;
      break;
    }
  if (cut == std::string::npos) {
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
      cut = dot;
  }
  if (cut != std::string::npos)
    name.erase(cut);
  return modulePath.substr(0, nameStart) + name + ".ini";
}

std::string ResolveIniFile(const std::string& fileName) {
  if (fileName.empty() || fileName.find('/') != std::string::npos)
    return fileName;
  // A bare name is the user's own profile, as private profiles without a
  // directory live in one common place.
  const std::string dir = configDirectory();
  if (dir.empty())
    return {};
  return dir + "/" + fileName;
}

std::string OwnIniFile() { return IniFileForModule(ownModulePath()); }

}  // namespace peldo

// The library hosts load tells the core where it is: its INI file is the
// one beside it, not beside the core in its private folder.
extern "C" __attribute__((visibility("default"))) void peldo16_core_LIBRARY(const void* address) {
  peldo::libraryAddress = address;
}

namespace peldo {

std::string ReadStrIni(const std::string& section, const std::string& key,
                       const std::string& defaultValue, const std::string& fileName) {
  const std::string path = fileName.empty() ? OwnIniFile() : ResolveIniFile(fileName);
  if (path.empty())
    return CutText(defaultValue);
  return CutText(ReadProfileString(path, CutText(section, kMaxLookupName),
                                   CutText(key, kMaxLookupName), defaultValue));
}

}  // namespace peldo
