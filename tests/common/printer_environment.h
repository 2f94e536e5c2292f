// The world a whole-job test runs in: a private temporary folder that is
// TMPDIR (so transcripts land there and leftovers can be counted), and one
// of the built-in printers writing its output into that folder. Everything
// is put back when the environment goes, so tests do not see each other.
#pragma once

#include "env_guard.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace peldo_test {

enum class BuiltInPrinter { Pdf, Png };

class PrinterEnvironment {
 public:
  // The PDF printer writes <folder>/<outputPattern>; the PNG printer one
  // file a page, <folder>/<outputPattern>, at pngDpi.
  PrinterEnvironment(BuiltInPrinter printer, const std::string& outputPattern, int pngDpi = 50);
  ~PrinterEnvironment();
  PrinterEnvironment(const PrinterEnvironment&) = delete;
  PrinterEnvironment& operator=(const PrinterEnvironment&) = delete;

  bool valid() const { return dir_.isValid(); }
  QString dir() const { return dir_.path(); }
  // A file in the folder.
  std::string Path(const std::string& name) const;

 private:
  QTemporaryDir dir_;
  std::unique_ptr<EnvGuard> env_;
};

}  // namespace peldo_test
