// Placeholder until the real printer support lands: a PDF printer that
// measures at 300 dpi and cannot print.
#include "platform/Printer.h"
#include "platform/Canvas.h"
namespace peldo {
struct Printer::Impl {
  Canvas measure{300, 300};
  std::string title;
  Orientation orientation = Orientation::Portrait;
};
Printer& Printer::Global() { static Printer p; return p; }
Printer::Printer() : d(std::make_unique<Impl>()) {}
Printer::~Printer() = default;
std::vector<PrinterEntry> Printer::Printers() const { return {{"PDF", PrinterKind::Pdf}}; }
bool Printer::SetPrinterIndex(int i) { return i == -1 || i == 0; }
int Printer::PrinterIndex() const { return -1; }
PrinterEntry Printer::Selected() const { return {"PDF", PrinterKind::Pdf}; }
bool Printer::SetOrientation(Orientation o) { d->orientation = o; return true; }
Orientation Printer::GetOrientation() const { return d->orientation; }
void Printer::SetTitle(const std::string& t) { d->title = t; }
const std::string& Printer::Title() const { return d->title; }
bool Printer::BeginDoc() { return false; }
bool Printer::NewPage() { return false; }
bool Printer::EndDoc() { return false; }
void Printer::AbortDoc() {}
bool Printer::Printing() const { return false; }
Canvas& Printer::GetCanvas() { return d->measure; }
bool Printer::PixPerInch(int& x, int& y) { x = y = 300; return true; }
bool Printer::PageSizePx(int& w, int& h) {
  w = d->orientation == Orientation::Portrait ? 2480 : 3508;
  h = d->orientation == Orientation::Portrait ? 3508 : 2480;
  return true;
}
bool Printer::PrintingOffset(int& x, int& y) { x = y = 0; return true; }
void Printer::SetViewportOrigin(int, int) {}
void Printer::SetPdfOutput(const std::string&) {}
void Printer::SetPngOutput(const std::string&) {}
std::vector<std::string> Printer::LastOutputFiles() const { return {}; }
void Printer::ResetForTests() {}
}
