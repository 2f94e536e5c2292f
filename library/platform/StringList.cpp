#include "platform/StringList.h"

#include "platform/TempFile.h"
#include "platform/TextDecoding.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace peldo {

namespace {

constexpr char kCtrlZ = '\x1A';

// Past this many bytes of a line nothing more can survive the cut to 255.
constexpr size_t kKeptBytes = 4 * kMaxText;

void addEntry(std::string& raw, std::vector<std::string>& lines) {
  // The kept front of a long UTF-8 line must not be taken for Windows-1252.
  if (raw.size() >= kKeptBytes)
    raw.resize(WithoutSplitCharacter(raw));
  // A NUL has no place in a text line; it is dropped, the rest kept.
  std::erase(raw, '\0');
  lines.push_back(CutChars(DecodeText(raw), kMaxText));
  raw.clear();
}

// The file to replace: a symbolic link is followed, so the link stays.
std::string targetOf(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved))
    return resolved;
  return path;
}

std::string baseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Read without changing it: a host's other threads may be creating files.
mode_t currentUmask() {
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f))
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found)
      return static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

bool LoadListFile(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  if (path.empty())
    return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f)
    return false;

  std::string raw;
  bool pendingCr = false;  // the last line ended at a CR; an LF right after belongs to it
  bool ended = false;
  char block[4096];
  while (!ended) {
    const size_t n = std::fread(block, 1, sizeof block, f);
    if (n == 0)
      break;
    for (size_t i = 0; i < n; ++i) {
      const char c = block[i];
      if (pendingCr) {
        pendingCr = false;
        if (c == '\n')
          continue;
      }
      if (c == kCtrlZ) {
        ended = true;
        break;
      }
      if (c == '\n') {
        addEntry(raw, lines);
      } else if (c == '\r') {
        addEntry(raw, lines);
        pendingCr = true;
      } else if (raw.size() < kKeptBytes) {
        raw += c;
      }
    }
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    lines.clear();
    return false;
  }
  // A last line without a line end is an entry too.
  if (!raw.empty())
    addEntry(raw, lines);
  return true;
}

bool SaveListFile(const std::string& path, const std::vector<std::string>& lines) {
  if (path.empty())
    return false;
  const std::string target = targetOf(path);
  const std::string dir = DirectoryOf(target);

  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode))
    return false;

  std::string tempPath;
  std::FILE* f = CreateTempFile(tempPath, "." + baseNameOf(target) + ".", dir);
  if (!f)
    return false;

  bool ok = true;
  for (const std::string& line : lines) {
    if (std::fwrite(line.data(), 1, line.size(), f) != line.size() ||
        std::fwrite("\r\n", 1, 2, f) != 2) {
      ok = false;
      break;
    }
  }
  ok = ok && std::fflush(f) == 0;
  const int fd = fileno(f);
  if (ok) {
    // The new file gets the old one's rights (a new one the usual rights),
    // not the private rights of a temporary file.
    if (exists) {
      ok = ::fchmod(fd, old.st_mode & 07777) == 0;
      if (ok && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Only the owner's group may be out of reach; the file stays ours.
      }
    } else {
      ok = ::fchmod(fd, 0666 & ~currentUmask()) == 0;
    }
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (std::fclose(f) == 0) && ok;
  if (ok)
    ok = std::rename(tempPath.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(tempPath.c_str());
    return false;
  }
  // Make the rename itself durable.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

}  // namespace peldo
