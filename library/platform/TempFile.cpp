#include "platform/TempFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace peldo {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

std::string TempDirectory() {
  const char* t = std::getenv("TMPDIR");
  if (t && *t)
    return t;
  return "/tmp";
}

std::FILE* CreateTempFile(std::string& path, const std::string& prefix,
                          const std::string& directory) {
  std::string dir = directory.empty() ? TempDirectory() : directory;
  std::string pattern = dir + "/" + prefix + "XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkstemp creates the file with mode 0600 and O_EXCL.
  const int fd = mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    ::unlink(buf.data());
    return nullptr;
  }
  path.assign(buf.data());
  return f;
}

namespace {
const char kSelfFd[] = "/proc/self/fd/";
constexpr int kFirstUnnamedFd = 100;
}

std::FILE* CreateUnnamedTempFile(std::string& readPath) {
  const std::string dir = TempDirectory();
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string pattern = dir + "/peldo16-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd >= 0)
      ::unlink(buf.data());
  }
  if (fd < 0)
    return nullptr;
  // Its name is its descriptor's number: kept apart from the low numbers
  // that ordinary files take, so that a name still held after the file is
  // gone does not lead to some unrelated file of the process.
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, kFirstUnnamedFd);
  if (high >= 0) {
    ::close(fd);
    fd = high;
  }
  std::FILE* f = fdopen(fd, "w+b");
  if (!f) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  readPath = kSelfFd + std::to_string(fd);
  return f;
}

bool IsUnnamedTempPath(const std::string& path) { return path.rfind(kSelfFd, 0) == 0; }

}  // namespace peldo
