/*
 * Sets a test's environment variables first, then resets the one global printer and points its
 * output into the private folder. The destructor undoes this in the opposite order. Since the
 * variables and the printer belong to the whole process, two of these objects alive at once would
 * overwrite each other's settings.
 */
#include "printer_environment.h"

#include "printers/Printer.h"

namespace peldo_test {

PrinterEnvironment::PrinterEnvironment(BuiltInPrinter printer, const std::string& outputPattern,
                                       int pngDpi) {
  const std::string tmp = dir_.path().toLocal8Bit().toStdString();
  if (printer == BuiltInPrinter::Png)
    env_ = std::make_unique<EnvGuard>(
        std::initializer_list<std::pair<const char*, std::optional<std::string>>>{
            {"TMPDIR", tmp},
            {"PELDO16_PNG_PRINTER", "1"},
            {"PELDO16_PNG_DPI", std::to_string(pngDpi)},
            {"PRINTER", "PNG"}});
  else
    env_ = std::make_unique<EnvGuard>(
        std::initializer_list<std::pair<const char*, std::optional<std::string>>>{
            {"TMPDIR", tmp}, {"PRINTER", "PDF"}});
  peldo::Printer& p = peldo::Printer::Global();
  p.ResetForTests();
  if (printer == BuiltInPrinter::Png)
    p.SetPngOutput(Path(outputPattern));
  else
    p.SetPdfOutput(Path(outputPattern));
}

PrinterEnvironment::~PrinterEnvironment() {
  peldo::Printer::Global().ResetForTests();
  // The folder is still there at this point: dir_ removes it after this body.
  env_.reset();
}

std::string PrinterEnvironment::Path(const std::string& name) const {
  return (dir_.path() + "/").toStdString() + name;
}

}  // namespace peldo_test
