/*
 * Keeps the font files fontconfig chose in a small text file, so that a later process can reuse
 * them without asking again. Find and Remember both take the lock and go through LoadFor, which
 * reads the file named by the environment's hash and accepts it only when each recorded path still
 * has its recorded state. On a miss the caller asks fontconfig and hands the answer to Remember
 * with the paths to watch; Remember stamps those paths and rewrites the file through Save. An
 * empty environment or folder turns all of this off.
 */
#include "platform/FontMatchCache.h"

#include <fontconfig/fontconfig.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace peldo {

namespace {

// LoadFor drops a file whose first line differs from this, so a change to the line format needs a
// new text here, or old files would be read as the new form.
constexpr const char* kHeader = "peldo16-font-matches 1";
// A file larger than this, or with more lines of a kind, is none of ours.
constexpr size_t kMaxFileBytes = 256 * 1024;
constexpr size_t kMaxStamps = 2048;
constexpr size_t kMaxEntries = 256;

// What a later process compares: a changed, added or removed file or folder
// changes one of these.
std::string State(const std::string& path) {
  // A missing path has the state "-", so a file that appears later counts as a change just as one
  // that vanishes does.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return "-";
  char buf[128];
  std::snprintf(buf, sizeof buf, "%lld.%09ld:%lld.%09ld:%lld:%llu",
                static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec,
                static_cast<long long>(st.st_size), static_cast<unsigned long long>(st.st_ino));
  return buf;
}

// Names and paths go into lines of tab-separated fields.
bool Plain(const std::string& s) {
  // The length 4 is needed: without it the string would end before its NUL and a NUL in a name
  // would pass.
  return s.find_first_of(std::string("\t\n\r\0", 4)) == std::string::npos;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool Absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool ReadAll(const std::string& file, std::string& text) {
  // O_NOFOLLOW makes the open fail when the file's own name is a symbolic link; O_CLOEXEC keeps
  // the descriptor out of programs the host starts.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<size_t>(st.st_size) <= kMaxFileBytes;
  if (ok) {
    text.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (ok && done < text.size()) {
      const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR)
        continue;
      // A read of 0 bytes here means the file became shorter after fstat, and the whole read fails
      // rather than returning a part.
      ok = n > 0;
      if (ok)
        done += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

// The folders of 'path' made where missing, for the user only.
void MakeFolders(const std::string& path) {
  // Starting at 1 skips the root slash, and the part after the last slash is never made:
  // "/a/b/file" gives "/a" and "/a/b". Folders that exist make mkdir fail, which is ignored; a
  // real failure shows when the temporary file is opened.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0700);
}

}  // namespace

FontMatchCache::FontMatchCache(std::string folder) : folder_(std::move(folder)) {}

FontMatchCache& FontMatchCache::Global() {
  static FontMatchCache* cache = [] {
    std::string folder;
    const std::string setting = Env("PELDO16_FONT_CACHE");
    const std::string xdg = Env("XDG_CACHE_HOME");
    const std::string home = Env("HOME");
    if (setting != "0") {
      if (Absolute(xdg))
        folder = xdg + "/peldo16";
      else if (Absolute(home) && home != "/")
        folder = home + "/.cache/peldo16";
    }
    return new FontMatchCache(folder);  // never destroyed: used until exit
  }();
  return *cache;
}

std::string FontMatchCache::Environment(int fontconfigVersion) {
  // The variables that choose fontconfig's files and the defaults it adds
  // to every pattern (language, program, desktop).
  static const char* const kNames[] = {
      "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME",  "XDG_CONFIG_HOME",
      "XDG_DATA_HOME",   "XDG_CACHE_HOME",  "XDG_CURRENT_DESKTOP", "FC_LANG", "LC_ALL",
      "LC_CTYPE",        "LANG"};
  std::string env = "fc" + std::to_string(fontconfigVersion);
  env += '\x1f';
  env += program_invocation_short_name;
  for (const char* name : kNames) {
    const char* v = std::getenv(name);
    env += '\x1f';
    // An unset variable adds the separator alone and an empty one adds "=" as well, so the two
    // give different environments.
    if (v) {
      env += '=';
      env += v;
    }
  }
  return Plain(env) ? env : std::string();
}

std::vector<std::string> FontMatchCache::WatchedByFontconfig() {
  std::vector<std::string> paths;
  FcConfig* config = FcConfigGetCurrent();
  if (!config)
    return paths;
  auto add = [&](FcStrList* list) {
    if (!list)
      return;
    while (FcChar8* s = FcStrListNext(list))
      paths.emplace_back(reinterpret_cast<const char*>(s));
    FcStrListDone(list);
  };
  add(FcConfigGetConfigFiles(config));
  add(FcConfigGetConfigDirs(config));
  add(FcConfigGetFontDirs(config));
  add(FcConfigGetCacheDirs(config));
  // Where the user's configuration and fonts would be, which fontconfig
  // does not list while they are missing.
  const std::string home = Env("HOME");
  const std::string xdgConfig = Env("XDG_CONFIG_HOME");
  const std::string xdgData = Env("XDG_DATA_HOME");
  const std::string config_ = Absolute(xdgConfig) ? xdgConfig : Absolute(home) ? home + "/.config" : "";
  const std::string data = Absolute(xdgData) ? xdgData : Absolute(home) ? home + "/.local/share" : "";
  if (!config_.empty())
    for (const char* p : {"/fontconfig", "/fontconfig/fonts.conf", "/fontconfig/conf.d"})
      paths.push_back(config_ + p);
  if (!data.empty())
    paths.push_back(data + "/fonts");
  if (Absolute(home))
    for (const char* p : {"/.fonts.conf", "/.fonts.conf.d", "/.fonts"})
      paths.push_back(home + p);
  if (Absolute(Env("FONTCONFIG_FILE")))
    paths.push_back(Env("FONTCONFIG_FILE"));
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

void FontMatchCache::LoadFor(const std::string& environment) {
  // A load that failed counts as done too, so the file is not read again for each font while the
  // environment stays the same.
  if (loaded_ && environment == environment_)
    return;
  // All state is reset before the first return below, so that a rejected file leaves an empty
  // cache that Remember can fill.
  loaded_ = true;
  valid_ = false;
  environment_ = environment;
  stamps_.clear();
  entries_.clear();
  file_.clear();
  if (folder_.empty())
    return;
  // FNV-1a of the environment names its file.
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : environment)
    hash = (hash ^ c) * 0x100000001b3ULL;
  // The 14 characters of the prefix, 16 hex digits and the closing NUL make 31 bytes.
  char name[32];
  std::snprintf(name, sizeof name, "/font-matches-%016llx", static_cast<unsigned long long>(hash));
  file_ = folder_ + name;
  std::string text;
  if (file_.empty() || !ReadAll(file_, text))
    return;
  // Parsed into locals and moved into the members only once everything holds, so a bad line
  // halfway leaves nothing behind.
  std::vector<std::pair<std::string, std::string>> stamps;
  std::vector<Entry> entries;
  std::string env;
  bool header = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      return;  // cut short: none of it is trusted
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!header) {
      if (line != kHeader)
        return;
      header = true;
    } else if (line.rfind("E ", 0) == 0) {
      env = line.substr(2);
    } else if (line.rfind("S ", 0) == 0) {
      const size_t tab = line.find('\t');
      if (tab == std::string::npos || stamps.size() >= kMaxStamps || !Absolute(line.substr(tab + 1)))
        return;
      stamps.emplace_back(line.substr(tab + 1), line.substr(2, tab - 2));
    } else if (line.rfind("M ", 0) == 0) {
      // M <bold><italic><same> <index>\t<family>\t<path>
      const size_t tab1 = line.find('\t');
      const size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
      // The length check covers the fixed columns: in "M 101 0" the flags stand at 2 to 4 (bold,
      // not italic, same family) and the index starts at 6, where atoi stops at the tab.
      if (tab2 == std::string::npos || line.size() < 7 || entries.size() >= kMaxEntries)
        return;
      Entry e;
      e.bold = line[2] == '1';
      e.italic = line[3] == '1';
      e.match.sameFamily = line[4] == '1';
      e.match.index = std::atoi(line.c_str() + 6);
      e.family = line.substr(tab1 + 1, tab2 - tab1 - 1);
      e.match.path = line.substr(tab2 + 1);
      if (!Absolute(e.match.path) || e.match.index < 0)
        return;
      entries.push_back(std::move(e));
    } else {
      return;
    }
  }
  // Comparing the full environment catches two environments whose hashes name the same file.
  if (!header || env.empty() || env != environment || stamps.empty())
    return;
  for (const auto& [path, state] : stamps)
    if (State(path) != state)
      return;
  stamps_ = std::move(stamps);
  entries_ = std::move(entries);
  valid_ = true;
}

bool FontMatchCache::Find(const std::string& family, bool bold, bool italic,
                          const std::string& environment, FontMatch& match) {
  std::lock_guard<std::mutex> hold(lock_);
  if (environment.empty())
    return false;
  LoadFor(environment);
  if (!valid_)
    return false;
  for (const Entry& e : entries_)
    if (e.bold == bold && e.italic == italic && e.family == family) {
      match = e.match;
      return true;
    }
  return false;
}

void FontMatchCache::Remember(const std::string& family, bool bold, bool italic,
                              const std::string& environment,
                              const std::vector<std::string>& watched, const FontMatch& match) {
  std::lock_guard<std::mutex> hold(lock_);
  if (folder_.empty() || environment.empty() || !Plain(family) || !Plain(match.path) ||
      !Absolute(match.path))
    return;
  // Must come before the changes below: it sets file_ and environment_, which Save writes to, and
  // brings in earlier choices so that they are kept.
  LoadFor(environment);
  if (!valid_) {
    // What fontconfig read now is the state the choices hold for.
    stamps_.clear();
    entries_.clear();
    valid_ = true;
  }
  for (const std::string& path : watched) {
    if (!Plain(path) || !Absolute(path) || stamps_.size() >= kMaxStamps)
      continue;
    // A known path keeps its first state. If it has changed since, the next process sees the
    // difference and drops the file.
    const bool known = std::any_of(stamps_.begin(), stamps_.end(),
                                   [&](const auto& s) { return s.first == path; });
    if (!known)
      stamps_.emplace_back(path, State(path));
  }
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) {
                                  return e.bold == bold && e.italic == italic && e.family == family;
                                }),
                 entries_.end());
  // New choices go to the end, so the first entry is the one stored longest ago.
  if (entries_.size() >= kMaxEntries)
    entries_.erase(entries_.begin());
  entries_.push_back(Entry{family, bold, italic, match});
  Save();
}

// Written beside its name and renamed over it: a reader sees the old file or
// the new one, never a part. Nothing depends on it: a failure only means that
// the next process asks fontconfig again.
bool FontMatchCache::Save() {
  std::string text = kHeader;
  text += "\nE " + environment_ + "\n";
  for (const auto& [path, state] : stamps_)
    text += "S " + state + "\t" + path + "\n";
  for (const Entry& e : entries_) {
    text += "M ";
    text += e.bold ? '1' : '0';
    text += e.italic ? '1' : '0';
    text += e.match.sameFamily ? '1' : '0';
    text += ' ' + std::to_string(e.match.index) + "\t" + e.family + "\t" + e.match.path + "\n";
  }
  // ReadAll would refuse a larger file, so the old one is left in place.
  if (text.size() > kMaxFileBytes)
    return false;
  MakeFolders(file_);
  // In the same folder, because rename cannot cross file systems; mkostemp writes the name it
  // chose over the X's.
  std::string temp = file_ + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return false;
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    ok = n > 0;
    if (ok)
      done += static_cast<size_t>(n);
  }
  // close stands first so that it runs even after a failed write.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), file_.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace peldo
