// A small file system of its own for a test that needs a full disk: a tmpfs
// of a few kilobytes, mounted on a temporary folder and unmounted again.
// Mounting needs root (CAP_SYS_ADMIN); where it is not allowed the test
// skips with the reason. The folder is below /tmp, not TMPDIR: a message
// that names it must fit a host's 255 characters wherever TMPDIR is.
#pragma once

#include <QTemporaryDir>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

class SmallTmpfs {
 public:
  explicit SmallTmpfs(size_t bytes) {
    if (!dir_.isValid()) {
      why_ = "no temporary folder";
      return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      why_ = std::string("cannot mount a tmpfs (needs root): ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallTmpfs() {
    if (mounted_)
      ::umount2(Path().c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool Mounted() const { return mounted_; }
  // Why it could not be mounted.
  const std::string& Why() const { return why_; }
  std::string Path() const { return dir_.path().toStdString(); }
  std::string File(const std::string& name) const { return Path() + "/" + name; }

 private:
  QTemporaryDir dir_{QStringLiteral("/tmp/peldo-tmpfs-XXXXXX")};
  bool mounted_ = false;
  std::string why_;
};

#define SKIP_UNLESS_MOUNTED(fs) \
  if (!(fs).Mounted())          \
  GTEST_SKIP() << (fs).Why()
