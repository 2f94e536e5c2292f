// A temporary folder that another user can reach. A private print server
// runs its filters and backends as "lp", which must pass every folder on the
// way to the spool and the queue's output; a private TMPDIR (0700, as
// pam_tmpdir or mktemp -d make it) lets nobody else through.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace peldo_test {

// The first folder of the absolute path that others may not pass (no x for
// others), or empty when every one lets them through.
std::string FolderClosedToOthers(const std::string& path);

// Below TMPDIR when others can pass it, else below /tmp; the folder itself
// is 0755. Removed with all it holds when it goes.
class SharedTempDir {
 public:
  SharedTempDir();
  bool isValid() const { return dir_ && dir_->isValid(); }
  QString path() const { return isValid() ? dir_->path() : QString(); }
  // Why there is none, and what it needs.
  const std::string& whyNot() const { return whyNot_; }

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::string whyNot_;
};

}  // namespace peldo_test
