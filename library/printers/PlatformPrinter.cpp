// Forwards a job's printer calls to the platform's printer object.
#include "printers/PlatformPrinter.h"

#include "printers/Printer.h"

namespace peldo {

PlatformPrinter& PlatformPrinter::Global() {
  // Never freed, like the printer it stands for: a job may still end its
  // document while the process winds down.
  static PlatformPrinter* global = new PlatformPrinter(Printer::Global());
  return *global;
}

bool PlatformPrinter::PixPerInch(int& x, int& y) { return printer_.PixPerInch(x, y); }
bool PlatformPrinter::PageSizePx(int& width, int& height) { return printer_.PageSizePx(width, height); }
bool PlatformPrinter::PrintingOffset(int& x, int& y) { return printer_.PrintingOffset(x, y); }
void PlatformPrinter::SetViewportOrigin(int x, int y) { printer_.SetViewportOrigin(x, y); }
void PlatformPrinter::SetTitle(const std::string& title) { printer_.SetTitle(title); }
void PlatformPrinter::SetArchive(const JobArchive& archive) { printer_.SetArchive(archive); }
bool PlatformPrinter::BeginDoc() { return printer_.BeginDoc(); }
bool PlatformPrinter::NewPage() { return printer_.NewPage(); }
bool PlatformPrinter::EndDoc() { return printer_.EndDoc(); }
void PlatformPrinter::AbortDoc() { printer_.AbortDoc(); }
bool PlatformPrinter::Printing() const { return printer_.Printing(); }
Canvas& PlatformPrinter::GetCanvas() { return printer_.GetCanvas(); }

}  // namespace peldo
