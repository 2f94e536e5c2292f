#include "platform/TempFile.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace peldo {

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

}  // namespace peldo
