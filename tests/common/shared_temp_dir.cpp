/*
 * Looks for a base folder whose whole path others can pass, and makes the temporary folder there.
 * Either dir_ is valid or whyNot_ holds the reason.
 */
#include "shared_temp_dir.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace peldo_test {

std::string FolderClosedToOthers(const std::string& path) {
  std::string folder;
  size_t start = 0;
  while (start < path.size()) {
    // For "/tmp/a" the rounds test "/tmp", then "/tmp/a"; searching from start + 1 skips the slash
    // already used.
    const size_t slash = path.find('/', start + 1);
    folder = path.substr(0, slash == std::string::npos ? path.size() : slash);
    struct stat st {};
    // A folder that cannot be examined counts as closed.
    if (::stat(folder.empty() ? "/" : folder.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
      return folder.empty() ? "/" : folder;
    if (slash == std::string::npos)
      break;
    start = slash;
  }
  return {};
}

SharedTempDir::SharedTempDir() {
  const std::string tmp = QDir::tempPath().toStdString();
  const std::string closed = FolderClosedToOthers(tmp);
  const std::string base = closed.empty() ? tmp : "/tmp";
  const std::string closedBase = closed.empty() ? std::string() : FolderClosedToOthers(base);
  if (!closedBase.empty()) {
    whyNot_ = "another user (the print server's lp) must reach this test's folder, but " + closed +
              " (on the way to TMPDIR " + tmp + ") and " + closedBase +
              " let nobody else through: give TMPDIR a folder that others may pass (chmod o+x)";
    return;
  }
  dir_ = std::make_unique<QTemporaryDir>(QString::fromStdString(base + "/peldo-test-XXXXXX"));
  if (!dir_->isValid()) {
    whyNot_ = "cannot make a folder in " + base + ": " + dir_->errorString().toStdString();
    return;
  }
  // QTemporaryDir makes its folder 0700, which would stop lp; in Qt's hex digits this is 0755.
  QFile::setPermissions(dir_->path(), QFile::Permissions(0x7755));
}

}  // namespace peldo_test
