#include "platform/OutputFile.h"
#include "platform/ProcessId.h"
#include "platform/TempFile.h"

#include <QIODevice>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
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

// Writes the folder's entry of a new name to disk: 0 or an errno. A folder
// that cannot even be opened for it (no read permission) is left to the
// file system, as it would be without the sync.
int SyncFolder(const std::string& path) {
  const int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0)
    return 0;
  const int rc = ::fsync(dir);
  const int error = errno;
  ::close(dir);
  // A folder whose file system cannot sync folders has nothing to write.
  return rc == 0 || error == EINVAL || error == EROFS ? 0 : error;
}

bool namedFilesForTests = false;

constexpr char kHiddenPrefix[] = ".peldo16-";
constexpr char kHiddenSuffix[] = ".part";
// Where a file system takes no locks, a hidden file is only swept once it
// is a day old: no job writes that long.
constexpr int kSweepUnlockedAfterSeconds = 24 * 3600;

bool IsHiddenName(const char* name) {
  const size_t n = std::strlen(name);
  return n > sizeof kHiddenPrefix + sizeof kHiddenSuffix - 2 &&
         std::strncmp(name, kHiddenPrefix, sizeof kHiddenPrefix - 1) == 0 &&
         std::strcmp(name + n - (sizeof kHiddenSuffix - 1), kHiddenSuffix) == 0;
}

// Removes the hidden files a killed run left in 'folder': our own, that no
// live writer holds locked, and that nobody wrote for a while.
void SweepFolder(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir)
    return;
  const time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsHiddenName(entry->d_name))
      continue;
    const std::string path = folder + "/" + entry->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
      continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
      const double age = std::difftime(now, st.st_mtime);
      const bool unlocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      const bool noLocks = !unlocked && errno != EWOULDBLOCK;
      if ((unlocked && age >= OutputFile::kSweepAfterSeconds) ||
          (noLocks && age >= kSweepUnlockedAfterSeconds))
        ::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(dir);
}

// Every output file of the process, for the exit and a fork to see.
struct Registry {
  std::mutex mutex;
  std::vector<OutputFile*> files;
};

Registry& Files() {
  // Never freed: files may still be removed while the process ends.
  static auto* registry = new Registry;
  return *registry;
}

// A normal exit with a file still open leaves no hidden name behind.
__attribute__((destructor)) void RemoveHiddenAtExit() { OutputFile::RemoveHiddenFiles(); }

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

OutputFile::OutputFile() {
  Registry& r = Files();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.files.push_back(this);
}

OutputFile::~OutputFile() {
  Discard();
  Registry& r = Files();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.files.erase(std::remove(r.files.begin(), r.files.end(), this), r.files.end());
}

bool OutputFile::Inherited() const { return owner_ != 0 && owner_ != ThisProcess(); }

void OutputFile::CloseInherited() {
  Registry& r = Files();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (OutputFile* f : r.files) {
    if (!f->Inherited())
      continue;
    // The names are the owner's: forgotten, never removed.
    f->tempPath_.clear();
    f->staged_.clear();
    f->commitTo_.clear();
    f->CloseDescriptor();
    f->SetError(EBADF, f->target_, "the file belongs to the process that opened it");
  }
}

void OutputFile::RemoveHiddenFiles() {
  Registry& r = Files();
  // Another thread that holds the list at exit keeps it: better a hidden
  // file left for the next sweep than a process that never ends.
  std::unique_lock<std::mutex> lock(r.mutex, std::try_to_lock);
  if (!lock.owns_lock())
    return;
  for (OutputFile* f : r.files) {
    if (f->Inherited() || f->committed_)
      continue;
    if (!f->staged_.empty())
      ::unlink(f->staged_.c_str());
    if (!f->tempPath_.empty() && f->tempPath_ != f->staged_)
      ::unlink(f->tempPath_.c_str());
    f->staged_.clear();
    f->tempPath_.clear();
  }
}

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
  owner_ = ThisProcess();
  if (replace == Replace::RegularFile && !CheckTarget(path, replace))
    return false;
  const std::string folder = DirectoryOf(path);
  SweepFolder(folder);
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
  // Held while the file is written: a sweep in another process passes it by.
  ::flock(fd, LOCK_EX | LOCK_NB);
  fd_ = fd;
  return true;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (Inherited())
    CloseInherited();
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

// Writes the folder's entry of 'path' to disk; false, with the reason
// kept, when it cannot be: the name may not survive a crash.
bool OutputFile::SyncFolderOf(const std::string& path) {
  const int error = SyncFolder(path);
  if (error == 0)
    return true;
  SetError(error, path,
           std::string("its folder could not be written to disk: ") + std::strerror(error));
  return false;
}

bool OutputFile::Staging(const std::string& path, Replace replace) {
  if (Inherited())
    CloseInherited();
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
    // The name is final already: it is on the disk, or it goes.
    return SyncFolderOf(path);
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
  if (Inherited())
    CloseInherited();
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
    // The hidden name is gone with the rename.
    staged_.clear();
    tempPath_.clear();
    finalPath = commitTo_;
    // A name that may not survive a crash is not published.
    if (!SyncFolderOf(finalPath)) {
      ::unlink(finalPath.c_str());
      Discard();
      return false;
    }
  } else if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
  }
  tempPath_.clear();
  committed_ = true;
  published_ = finalPath;
  CloseDescriptor();
  staged_.clear();
  return true;
}

bool OutputFile::Publish(const std::string& path, Replace replace) {
  return Stage(path, replace) && Commit();
}

void OutputFile::Discard() {
  if (!committed_ && !Inherited()) {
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
