#include "platform/OutputFile.h"
#include "platform/TempFile.h"

#include <QIODevice>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace peldo {

namespace {

// Makes a folder and the folders above it, as an output setting may name
// one that a fresh checkout or a new user does not have yet. 0 or an errno.
int MakeFolders(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0)
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT)
    return errno;
  const std::string parent = DirectoryOf(folder);
  if (parent != folder) {
    if (const int e = MakeFolders(parent))
      return e;
  }
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
    return errno;
  return 0;
}

// Files get the mode a plain fopen would give them.
void GiveDefaultMode(int fd) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
}

// A name for a hidden file beside 'path' that nobody can guess.
std::string HiddenSibling(const std::string& path) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = DirectoryOf(path) + "/.peldo16-";
  for (int i = 0; i < 10; ++i)
    name += kChars[random() % (sizeof kChars - 1)];
  return name + ".part";
}

void SyncFolder(const std::string& path) {
  const int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

bool namedFilesForTests = false;

}  // namespace

void OutputFile::UseNamedFilesForTests(bool on) { namedFilesForTests = on; }

// A write-only Qt device over the file's checked writes.
class OutputFile::DeviceAdapter : public QIODevice {
 public:
  explicit DeviceAdapter(OutputFile& file) : file_(file) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    return file_.Write(data, static_cast<size_t>(size)) ? size : -1;
  }

 private:
  OutputFile& file_;
};

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() { Discard(); }

void OutputFile::SetError(int error, const std::string& path, const std::string& cause) {
  if (errno_ != 0)
    return;  // the first failure is the cause of the rest
  errno_ = error ? error : EIO;
  error_ = "cannot write '" + path + "': " + (cause.empty() ? std::strerror(errno_) : cause);
}

void OutputFile::Fail(int error, const std::string& what) { SetError(error, target_, what); }

bool OutputFile::Open(const std::string& path, Replace replace) {
  Discard();
  errno_ = 0;
  error_.clear();
  published_.clear();
  size_ = 0;
  target_ = path;
  if (replace == Replace::RegularFile && !CheckTarget(path, replace))
    return false;
  const std::string folder = DirectoryOf(path);
  int fd = -1;
  bool unnamed = !namedFilesForTests;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    if (unnamed) {
      fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
      if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        unnamed = false;  // this file system cannot: a hidden named file
    }
    if (!unnamed && fd < 0) {
      std::string tmpl = folder + "/.peldo16-XXXXXX.part";
      std::vector<char> buf(tmpl.begin(), tmpl.end());
      buf.push_back('\0');
      fd = ::mkostemps(buf.data(), 5, O_CLOEXEC);
      if (fd >= 0) {
        GiveDefaultMode(fd);
        tempPath_ = buf.data();
      }
    }
    if (fd >= 0 || errno != ENOENT || attempt > 0)
      break;
    if (const int e = MakeFolders(folder)) {
      SetError(e, path);
      return false;
    }
  }
  if (fd < 0) {
    SetError(errno, path);
    return false;
  }
  fd_ = fd;
  return true;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (fd_ < 0 || errno_ != 0) {
    if (errno_ == 0)
      SetError(EBADF, target_);
    return false;
  }
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      SetError(errno, target_);
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
    size_ += n;
  }
  return true;
}

QIODevice& OutputFile::Device() {
  if (!device_)
    device_ = std::make_unique<DeviceAdapter>(*this);
  return *device_;
}

// Whether 'path' may receive the file.
bool OutputFile::CheckTarget(const std::string& path, Replace replace) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT)
      return true;
    SetError(errno, path);
    return false;
  }
  if (replace == Replace::Never) {
    // Not a failure of the file: the caller tries the next name.
    errno = EEXIST;
    return false;
  }
  const char* what = nullptr;
  if (S_ISLNK(st.st_mode))
    what = "it is a symbolic link; name the file it points to instead";
  else if (S_ISDIR(st.st_mode))
    what = "it is a directory";
  else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
    what = "it is a device, not a regular file";
  else if (S_ISFIFO(st.st_mode))
    what = "it is a FIFO, not a regular file";
  else if (!S_ISREG(st.st_mode))
    what = "it is not a regular file";
  if (what) {
    SetError(EEXIST, path, what);
    return false;
  }
  return true;
}

// Gives the file the name 'path'; errno when it fails (EEXIST: taken).
bool OutputFile::LinkTo(const std::string& path) {
  if (!tempPath_.empty())
    return ::link(tempPath_.c_str(), path.c_str()) == 0;
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return true;
  if (errno != ENOENT)
    return false;
  // No /proc: the descriptor itself, which needs a privilege.
  return ::linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

bool OutputFile::Stage(const std::string& path, Replace replace) {
  if (!Staging(path, replace)) {
    // A file that failed is of no more use: nothing of it stays on disk.
    if (errno_ != 0)
      Discard();
    return false;
  }
  return true;
}

bool OutputFile::Staging(const std::string& path, Replace replace) {
  if (fd_ < 0 || errno_ != 0 || !staged_.empty()) {
    if (errno_ == 0)
      SetError(EBADF, path);
    return false;
  }
  // The bytes are on the disk before the name is: a crash never leaves a
  // named file with a hole.
  if (::fsync(fd_) != 0) {
    SetError(errno, path);
    return false;
  }
  if (!CheckTarget(path, replace))
    return false;
  if (replace == Replace::Never) {
    if (!LinkTo(path)) {
      if (errno != EEXIST)
        SetError(errno, path);
      return false;
    }
    staged_ = path;
    stagedFinal_ = true;
    CloseDescriptor();
    return true;
  }
  if (!tempPath_.empty()) {
    staged_ = tempPath_;  // already a hidden name beside it
  } else {
    for (int attempt = 0; attempt < 100 && staged_.empty(); ++attempt) {
      const std::string hidden = HiddenSibling(path);
      if (LinkTo(hidden)) {
        staged_ = hidden;
      } else if (errno != EEXIST) {
        SetError(errno, path);
        return false;
      }
    }
    if (staged_.empty()) {
      SetError(EEXIST, path);
      return false;
    }
  }
  commitTo_ = path;
  stagedFinal_ = false;
  CloseDescriptor();
  return true;
}

void OutputFile::CloseDescriptor() {
  device_.reset();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool OutputFile::Commit() {
  if (staged_.empty() || errno_ != 0)
    return false;
  std::string finalPath = staged_;
  if (!stagedFinal_) {
    // The check again, just before: what came to stand there meanwhile.
    if (!CheckTarget(commitTo_, Replace::RegularFile)) {
      Discard();
      return false;
    }
    if (::rename(staged_.c_str(), commitTo_.c_str()) != 0) {
      SetError(errno, commitTo_);
      Discard();
      return false;
    }
    finalPath = commitTo_;
  } else if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
  }
  tempPath_.clear();
  committed_ = true;
  published_ = finalPath;
  CloseDescriptor();
  SyncFolder(finalPath);
  staged_.clear();
  return true;
}

bool OutputFile::Publish(const std::string& path, Replace replace) {
  return Stage(path, replace) && Commit();
}

void OutputFile::Discard() {
  if (!committed_) {
    if (!staged_.empty())
      ::unlink(staged_.c_str());
    if (!tempPath_.empty() && tempPath_ != staged_)
      ::unlink(tempPath_.c_str());
  }
  staged_.clear();
  tempPath_.clear();
  commitTo_.clear();
  stagedFinal_ = false;
  committed_ = false;
  CloseDescriptor();
}

}  // namespace peldo
