// The global printer object. It chooses the device of the selected printer
// once (printers/PrintDevice.h) and keeps one canvas for every document, so
// that the engine may keep a pointer to it for the whole job: each device
// sets the canvas's backend or painter for its documents.
#include "printers/Printer.h"

#include "platform/Canvas.h"
#include "printers/CupsQueue.h"
#include "printers/DocumentOutput.h"
#include "printers/PdfPrinter.h"
#include "printers/PngPrinter.h"
#include "printers/PrintDevice.h"
#include "printers/PrinterSpool.h"

#include <algorithm>
#include <optional>

namespace peldo {

namespace {

// A default printer that cannot be printed on: one named by LPDEST or
// PRINTER that does not exist, or none where the print server does not
// answer. Every document on it fails with the reason.
class MissingPrinter : public PrintDevice {
 public:
  explicit MissingPrinter(std::string reason) : reason_(std::move(reason)) {}
  bool Metrics(Orientation, PageMetrics&) override { return false; }
  bool Begin(const DocumentSetup&, Canvas&) override { return Fail(FailureCode::PrinterNotFound, reason_); }
  bool NewPage() override { return false; }
  bool End(DocumentResult&) override { return false; }
  void Abort() override {}

 private:
  const std::string reason_;
};

// The printers in their stable order: queues by name, then the built-ins.
std::vector<PrinterEntry> ListPrinters(const CupsQueueList& queues) {
  std::vector<PrinterEntry> list;
  for (const std::string& name : queues.names)
    list.push_back({name, PrinterKind::Cups, true, {}});
  list.push_back({"PDF", PrinterKind::Pdf, true, {}});
  if (EnvFlag("PELDO16_PNG_PRINTER"))
    list.push_back({"PNG", PrinterKind::Png, true, {}});
  return list;
}

// Printer names as CUPS matches queue names: A to Z in any case.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x | 0x20 : x) == (y >= 'A' && y <= 'Z' ? y | 0x20 : y);
         });
}

// The one choice of the default printer: "printer;-1", the preview's
// print button and peldo-print all print where this says.
DefaultPrinter ResolveDefault(const std::vector<PrinterEntry>& list, const CupsQueueList& queues) {
  const auto found = [&](size_t i, std::string why) {
    return DefaultPrinter{list[i], static_cast<int>(i), std::move(why)};
  };
  // The same order as CUPS' own default: LPDEST before PRINTER.
  const char* variable = "LPDEST";
  std::string wanted = Env(variable);
  if (wanted.empty()) {
    variable = "PRINTER";
    wanted = Env(variable);
  }
  if (!wanted.empty()) {
    // A queue may be named with one of its instances ("queue/duplex").
    const std::string queue = wanted.substr(0, wanted.find('/'));
    for (size_t i = 0; i < list.size(); ++i)
      if (SameName(list[i].name, list[i].kind == PrinterKind::Cups ? queue : wanted))
        return found(i, std::string("named by ") + variable);
    // Named but not there: printing must fail with that name, not go
    // quietly elsewhere. A print server that does not answer knows no
    // queue at all: say so.
    const bool builtinName = SameName(wanted, "PDF") || SameName(wanted, "PNG");
    const std::string server = builtinName || queues.problem.empty() ? "" : " (" + queues.problem + ")";
    return {{wanted, PrinterKind::Cups, false, "printer '" + wanted + "' not found" + server}, -1,
            std::string(variable) + " names '" + wanted + "', which is not installed" + server +
                ": jobs on it fail"};
  }
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].kind == PrinterKind::Cups && list[i].name == queues.defaultQueue)
      return found(i, "CUPS' default queue");
  // A machine told to print through a server whose server does not answer
  // has no default: its jobs fail with the reason, never go to a file.
  if (!queues.problem.empty()) {
    const std::string reason = "no default printer: " + queues.problem;
    return {{"", PrinterKind::Cups, false, reason}, -1, reason};
  }
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].kind == PrinterKind::Pdf)
      return found(i, queues.names.empty() ? "no CUPS queue is installed" : "CUPS has no default queue");
  return {};
}

DefaultPrinter ResolveDefault() {
  const CupsQueueList queues = CupsQueues();
  return ResolveDefault(ListPrinters(queues), queues);
}

}  // namespace

std::unique_ptr<PrintDevice> MakePrintDevice(const PrinterEntry& entry) {
  if (!entry.exists)
    return std::make_unique<MissingPrinter>(entry.whyMissing);
  switch (entry.kind) {
    case PrinterKind::Pdf:
      return std::make_unique<PdfPrinter>();
    case PrinterKind::Png:
      return std::make_unique<PngPrinter>();
    case PrinterKind::Cups:
      return std::make_unique<CupsQueue>(entry.name);
  }
  return std::make_unique<MissingPrinter>("printer '" + entry.name + "' not found");
}

struct Printer::Impl {
  int index = -1;
  std::optional<PrinterEntry> selected;  // resolved at first need
  std::unique_ptr<PrintDevice> device;   // of 'selected'
  Orientation orientation = Orientation::Portrait;
  std::string title;
  JobArchive archive;
  std::optional<std::string> pdfOverride;
  std::optional<std::string> pngOverride;

  Canvas measure{300, 300};
  // One canvas for every document.
  Canvas canvas{300, 300};

  bool printing = false;
  std::vector<std::string> lastOutput;
  std::string lastDestination;

  // What the device answered, kept until the printer, the orientation or
  // the document changes: the engine asks for every line, and building the
  // page's size (or asking the queue) each time cost more than the line.
  struct MetricsAnswer {
    bool ok = false;
    PageMetrics page;
  };
  std::optional<MetricsAnswer> metrics;
  void ForgetMetrics() { metrics.reset(); }

  void Select(PrinterEntry entry) {
    selected = std::move(entry);
    device = MakePrintDevice(*selected);
    ForgetMetrics();
  }
  PrintDevice& Device() {
    if (!selected)
      Select(ResolveDefault().entry);
    return *device;
  }
  bool Metrics(PageMetrics& page) {
    if (!metrics) {
      MetricsAnswer a;
      a.ok = Device().Metrics(orientation, a.page);
      metrics = a;
    }
    page = metrics->page;
    return metrics->ok;
  }
  // The document is over: the canvas draws on nothing until the next one.
  void DocumentDone() {
    printing = false;
    ForgetMetrics();
    canvas.setBackend(nullptr);
  }
};

Printer& Printer::Global() {
  static Printer p;
  return p;
}

Printer::Printer() : d(std::make_unique<Impl>()) {}
Printer::~Printer() {
  // The host ended with a document open: drop what it left half-written.
  if (d)
    AbortDoc();
}

std::vector<PrinterEntry> Printer::Printers(std::string* problem) const {
  const CupsQueueList queues = CupsQueues();
  if (problem)
    *problem = queues.problem;
  return ListPrinters(queues);
}

DefaultPrinter Printer::Default() const { return ResolveDefault(); }

bool Printer::SetPrinterIndex(int index) {
  if (d->printing)
    return false;
  if (index == -1) {
    d->Select(ResolveDefault().entry);
  } else {
    const std::vector<PrinterEntry> list = Printers();
    if (index < 0 || static_cast<size_t>(index) >= list.size())
      return false;
    d->Select(list[index]);
  }
  d->index = index;
  return true;
}

int Printer::PrinterIndex() const { return d->index; }

PrinterEntry Printer::Selected() const {
  d->Device();
  return *d->selected;
}

bool Printer::SetOrientation(Orientation o) {
  if (d->printing)
    return false;
  d->orientation = o;
  d->ForgetMetrics();
  return true;
}

Orientation Printer::GetOrientation() const { return d->orientation; }

void Printer::SetTitle(const std::string& title) { d->title = title; }

const std::string& Printer::Title() const { return d->title; }

void Printer::SetArchive(const JobArchive& archive) { d->archive = archive; }

bool Printer::BeginDoc() {
  if (d->printing)
    return false;
  PrintDevice& device = d->Device();
  ClearLastOutput();
  DocumentSetup setup{d->title, d->orientation, d->pdfOverride, d->pngOverride, d->archive};
  if (!device.Begin(setup, d->canvas)) {
    d->DocumentDone();
    return false;
  }
  d->printing = true;
  d->ForgetMetrics();
  PageMetrics page;
  d->Metrics(page);
  d->canvas.setPixPerInch(page.dpiX, page.dpiY);
  d->canvas.setOrigin(0, 0);
  d->canvas.moveTo(0, 0);
  d->canvas.setFont(d->measure.font());
  return true;
}

bool Printer::NewPage() { return d->printing && d->device->NewPage(); }

bool Printer::EndDoc() {
  if (!d->printing)
    return false;
  DocumentResult result;
  const bool ok = d->device->End(result);
  d->DocumentDone();
  d->lastOutput = ok ? result.files : std::vector<std::string>{};
  if (ok && result.destination.empty() && !result.files.empty())
    result.destination = result.files.front();
  d->lastDestination = ok ? result.destination : std::string();
  return ok;
}

void Printer::AbortDoc() {
  if (!d->printing)
    return;
  d->device->Abort();
  d->DocumentDone();
  d->lastOutput.clear();
  d->lastDestination.clear();
}

bool Printer::Printing() const { return d->printing; }

Canvas& Printer::GetCanvas() {
  if (d->printing)
    return d->canvas;
  int x = 0, y = 0;
  if (PixPerInch(x, y))
    d->measure.setPixPerInch(x, y);
  return d->measure;
}

bool Printer::PixPerInch(int& x, int& y) {
  PageMetrics page;
  if (!d->Metrics(page))
    return false;
  x = page.dpiX;
  y = page.dpiY;
  return x > 0 && y > 0;
}

bool Printer::PageSizePx(int& width, int& height) {
  PageMetrics page;
  if (!d->Metrics(page))
    return false;
  width = page.width;
  height = page.height;
  return width > 0 && height > 0;
}

bool Printer::PrintingOffset(int& x, int& y) {
  PageMetrics page;
  if (!d->Metrics(page))
    return false;
  x = page.offsetX;
  y = page.offsetY;
  return true;
}

void Printer::SetViewportOrigin(int x, int y) { d->canvas.setOrigin(x, y); }

void Printer::SetPdfOutput(const std::string& pattern) {
  if (pattern.empty())
    d->pdfOverride.reset();
  else
    d->pdfOverride = pattern;
}

void Printer::SetPngOutput(const std::string& pattern) {
  if (pattern.empty())
    d->pngOverride.reset();
  else
    d->pngOverride = pattern;
}

std::vector<std::string> Printer::LastOutputFiles() const { return d->lastOutput; }

const std::string& Printer::LastDestination() const { return d->lastDestination; }

bool Printer::LastDestinationIsQueue() const {
  return !d->lastDestination.empty() && d->lastOutput.empty();
}

void Printer::ClearLastOutput() {
  d->lastOutput.clear();
  d->lastDestination.clear();
}

void Printer::ResetForTests() {
  AbortDoc();
  d->index = -1;
  d->selected.reset();
  d->device.reset();
  d->ForgetMetrics();
  d->orientation = Orientation::Portrait;
  d->title.clear();
  d->archive = {};
  d->pdfOverride.reset();
  d->pngOverride.reset();
  d->lastOutput.clear();
  d->lastDestination.clear();
  d->canvas.setOrigin(0, 0);
}

}  // namespace peldo
