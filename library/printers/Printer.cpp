// The global printer object.
//
// Three kinds of device sit behind one interface: a CUPS queue (configured
// through QPrinter, fed with a PDF of ours), the built-in PDF printer (our
// PdfWriter) and the PNG raster printer (a QImage per page, painted through
// a QPainter). Whatever the kind, one Canvas serves every document, so that
// the engine may keep a pointer to it for the whole job: it draws through
// the PDF writer's backend or through the painter.
#include "printers/Printer.h"

#include "platform/App.h"
#include "platform/Canvas.h"
#include "platform/Failure.h"
#include "platform/OutputFile.h"
#include "platform/OutputFileName.h"
#include "pdf/PdfCanvas.h"
#include "pdf/PdfWriter.h"
#include "printers/PrinterSpool.h"
#include "platform/TempFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace peldo {

namespace {

constexpr int kDefaultPdfDpi = 300;
constexpr int kDefaultPngDpi = 150;
// Built-in pages are A4: at 1200 dpi the long side is 14031 pixels, well
// inside the 16-bit coordinates the engine works in.
constexpr int kMaxBuiltinDpi = 1200;
// Printer pages must stay below 32767 device pixels on their long side.
constexpr int kMaxCupsDpi = 600;
constexpr int kMaxDevicePx = 32766;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool EnvFlag(const char* name) {
  const std::string v = Env(name);
  return !v.empty() && v != "0";
}

// A resolution from the environment; anything that is not a whole number in
// range gives the fallback.
int EnvDpi(const char* name, int fallback) {
  const std::string v = Env(name);
  if (v.empty())
    return fallback;
  char* end = nullptr;
  errno = 0;
  const long dpi = std::strtol(v.c_str(), &end, 10);
  if (errno != 0 || end == v.c_str() || *end != '\0' || dpi < 1 || dpi > kMaxBuiltinDpi)
    return fallback;
  return static_cast<int>(dpi);
}

QPageLayout::Orientation ToQt(Orientation o) {
  return o == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// The built-in printers print on a whole A4 sheet: no unprintable border.
QPageLayout BuiltinLayout(Orientation o) {
  return QPageLayout(QPageSize(QPageSize::A4), ToQt(o), QMarginsF(0, 0, 0, 0));
}

// Reports an output failure and answers false, for the callers' returns.
bool Fail(FailureCode code, const std::string& reason) {
  ReportFailure(code, reason);
  return false;
}

// Gives a finished file its name: with a number in the pattern the name is
// chosen only now, and a name someone took meanwhile is passed over, so no
// existing file is ever overwritten; without one, the one name is replaced
// when it holds a regular file.
bool PublishDocument(OutputFile& file, const OutputFileName& name) {
  if (!name.HasNumber())
    return file.Publish(name.Expand(1), OutputFile::Replace::RegularFile);
  for (int n = name.FirstFreeNumber(); n > 0; n = name.FirstFreeNumber(n + 1)) {
    if (file.Publish(name.Expand(n), OutputFile::Replace::Never))
      return true;
    if (file.Failed())
      return false;
  }
  file.Fail(EEXIST, "no free number for the name");
  return false;
}

// Whether a spooled PDF is whole: its writer checks nothing, so a full disk
// shows only as a file that lacks its end.
// Our own PDF writer serves the PDF printer and the CUPS queues; Qt's PDF
// engine stays behind PELDO16_PDF_ENGINE=qt, for comparison.
bool UseQtPdf() { return Env("PELDO16_PDF_ENGINE") == "qt"; }

// The writer's bytes go into the output file, which checks every write.
class OutputFileSink : public ByteSink {
 public:
  explicit OutputFileSink(OutputFile& file) : file_(file) {}
  bool Write(const char* data, size_t size) override { return file_.Write(data, size); }

 private:
  OutputFile& file_;
};

bool CompletePdf(int fd) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < 16)
    return false;
  char tail[64] = {0};
  const off_t at = st.st_size > static_cast<off_t>(sizeof tail) ? st.st_size - sizeof tail : 0;
  const ssize_t n = ::pread(fd, tail, sizeof tail, at);
  return n > 0 && std::string_view(tail, static_cast<size_t>(n)).find("%%EOF") != std::string_view::npos;
}

// Sets up a CUPS queue: not full page (the painter's origin is the corner of
// the printable area), the orientation, and a resolution that keeps the
// sheet inside 16-bit device coordinates.
bool ConfigureQueue(QPrinter& p, const std::string& name, Orientation o) {
  const QString qname = QString::fromStdString(name);
  p.setPrinterName(qname);
  if (p.printerName() != qname || p.outputFormat() != QPrinter::NativeFormat)
    return false;  // the queue is gone
  p.setFullPage(false);
  p.setPageOrientation(ToQt(o));
  const QSizeF sheetIn = p.pageLayout().fullRect(QPageLayout::Inch).size();
  const double longestIn = std::max(sheetIn.width(), sheetIn.height());
  int cap = kMaxCupsDpi;
  if (longestIn > 0)
    cap = std::clamp(static_cast<int>(kMaxDevicePx / longestIn), 1, kMaxCupsDpi);
  int dpi = p.resolution();
  if (dpi <= 0 || dpi > cap)
    dpi = cap;
  p.setResolution(dpi);
  return p.resolution() > 0;
}

}  // namespace

struct Printer::Impl {
  int index = -1;
  std::optional<PrinterEntry> selected;  // resolved at first need
  Orientation orientation = Orientation::Portrait;
  std::string title;
  std::optional<std::string> pdfOverride;
  std::optional<std::string> pngOverride;

  Canvas measure{300, 300};

  // One painter and one canvas for every document.
  std::unique_ptr<QPainter> painterHold = std::make_unique<QPainter>();
  QPainter& painter = *painterHold;
  Canvas canvas{&painter, 300, 300};

  // The document in progress.
  bool printing = false;
  PrinterKind jobKind = PrinterKind::Pdf;
  std::unique_ptr<QPdfWriter> pdf;
  // Our writer, its pages and its sink, for the PDF printer and the queues.
  std::unique_ptr<OutputFileSink> sink;
  std::unique_ptr<PdfWriter> writer;
  std::unique_ptr<PdfCanvas> pages;
  int pdfDpi = kDefaultPdfDpi;
  std::unique_ptr<QPrinter> queue;
  OutputFileName outputName{""};  // PDF or PNG
  OutputFile out;              // the PDF, or the PNG pages one after another
  std::vector<std::pair<long long, long long>> pngPages;  // offset, size in 'out'
  std::string queueName;
  QPageLayout queueLayout;
  QImage pngPage;
  int pngDpi = kDefaultPngDpi;
  int pageNumber = 0;
  std::vector<std::string> lastOutput;
  std::string lastDestination;

  // A configured queue for answers while no document runs (asking CUPS
  // afresh for every measurement would be slow).
  std::unique_ptr<QPrinter> probe;
  std::string probeName;
  Orientation probeOrientation = Orientation::Portrait;
  const QCoreApplication* probeApp = nullptr;

  ~Impl() {
    // Qt's print devices, and a painter still on one, cannot be destroyed
    // after the application object; at exit they are left to the system.
    if (!QCoreApplication::instance()) {
      (void)probe.release();
      (void)queue.release();
      (void)pdf.release();
      if (painter.isActive())
        (void)painterHold.release();
    }
  }

  const PrinterEntry& Current();
  QPrinter* Probe();
  bool Metrics(int& dpiX, int& dpiY, QRect& paintPx, QPoint& offsetPx);
  bool MeasureMetrics(int& dpiX, int& dpiY, QRect& paintPx, QPoint& offsetPx);

  // What Metrics answered, kept until the printer, the orientation or the
  // document changes: the engine asks for every line, and building the
  // page's size (or asking the queue) each time cost more than the line.
  struct MetricsAnswer {
    const QPrinter* device = nullptr;  // the queue it came from, for a queue
    bool ok = false;
    int dpiX = 0, dpiY = 0;
    QRect paintPx;
    QPoint offsetPx;
  };
  std::optional<MetricsAnswer> metrics;
  void ForgetMetrics() { metrics.reset(); }
  OutputFileName PdfName() const {
    if (pdfOverride)
      return OutputFileName(*pdfOverride);
    const std::string v = Env("PELDO16_PDF_OUTPUT");
    return OutputFileName(v.empty() ? "peldo16-%n.pdf" : v);
  }
  // Starts the unnamed output file in the folder of the name it will get;
  // a name that cannot be used fails here, before anything is drawn.
  bool OpenOutput(const OutputFileName& name) {
    outputName = name;
    const int n = name.FirstFreeNumber();
    if (n == 0)
      return Fail(FailureCode::OutputFile,
                  "cannot write '" + name.Pattern() + "': no free number for the name");
    const auto mode = name.HasNumber() ? OutputFile::Replace::Never : OutputFile::Replace::RegularFile;
    if (!out.Open(name.Expand(n), mode))
      return Fail(FailureCode::OutputFile, out.Error());
    return true;
  }
  OutputFileName PngName() const {
    std::string p = pngOverride ? *pngOverride : Env("PELDO16_PNG_OUTPUT");
    if (p.empty())
      p = "peldo16-%n-%p.png";
    // Every page needs a name of its own.
    return OutputFileName(p).WithPageNumber();
  }
  bool SavePngPage();
  bool PublishPngPages(std::vector<std::string>& names);
  void EndPainter() {
    if (painter.isActive())
      painter.end();
  }
  // Starts our writer on 'out': pages of the given size in points, drawn at
  // 'dpi', the printable area's corner 'offset' device pixels into the sheet.
  void StartWriter(const QString& title, QSizeF sizePt, int dpi, QPoint offset) {
    sink = std::make_unique<OutputFileSink>(out);
    writer = std::make_unique<PdfWriter>(*sink, PdfWriter::Info{title.toStdString()});
    pages = std::make_unique<PdfCanvas>(*writer, dpi, sizePt.width(), sizePt.height(), offset.x(),
                                        offset.y());
    pages->BeginPage();
    canvas.setBackend(pages.get());
  }
  // Ends the last page and the document; false when anything was not
  // written.
  bool FinishWriter() {
    bool ok = pages->EndPage();
    ok = writer->Finish() && ok;
    if (!ok && !out.Failed())
      out.Fail(EIO, "the PDF could not be completed");
    return ok && !out.Failed();
  }
  void ClearJob() {
    ForgetMetrics();
    canvas.setBackend(nullptr);
    pages.reset();
    writer.reset();
    sink.reset();
    pdf.reset();
    queue.reset();
    pngPage = QImage();
    out.Discard();
    pngPages.clear();
    printing = false;
  }
};

namespace {

// The printers in their stable order: queues by name, then the built-ins.
std::vector<PrinterEntry> ListPrinters() {
  std::vector<PrinterEntry> list;
  if (EnsureApplication()) {
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
      const std::string name = info.printerName().toStdString();
      if (!name.empty())
        list.push_back({name, PrinterKind::Cups});
    }
    std::sort(list.begin(), list.end(),
              [](const PrinterEntry& a, const PrinterEntry& b) { return a.name < b.name; });
  }
  list.push_back({"PDF", PrinterKind::Pdf});
  if (EnvFlag("PELDO16_PNG_PRINTER"))
    list.push_back({"PNG", PrinterKind::Png});
  return list;
}

PrinterEntry ResolveDefault(const std::vector<PrinterEntry>& list) {
  // The same order as CUPS' own default: LPDEST before PRINTER.
  std::string wanted = Env("LPDEST");
  if (wanted.empty())
    wanted = Env("PRINTER");
  if (!wanted.empty()) {
    // A queue may be named with one of its instances ("queue/duplex").
    const std::string queue = wanted.substr(0, wanted.find('/'));
    for (const PrinterEntry& e : list)
      if (e.kind == PrinterKind::Cups ? e.name == queue : e.name == wanted)
        return e;
    // Named but not there: printing must fail with that name, not go
    // quietly elsewhere.
    return {wanted, PrinterKind::Cups, false};
  }
  if (EnsureApplication()) {
    const QPrinterInfo def = QPrinterInfo::defaultPrinter();
    if (!def.isNull()) {
      const std::string name = def.printerName().toStdString();
      for (const PrinterEntry& e : list)
        if (e.kind == PrinterKind::Cups && e.name == name)
          return e;
    }
  }
  return {"PDF", PrinterKind::Pdf};
}

}  // namespace

const PrinterEntry& Printer::Impl::Current() {
  if (!selected)
    selected = ResolveDefault(ListPrinters());
  return *selected;
}

QPrinter* Printer::Impl::Probe() {
  const PrinterEntry& cur = Current();
  if (cur.kind != PrinterKind::Cups || !cur.exists || !EnsureApplication())
    return nullptr;
  const QCoreApplication* app = QCoreApplication::instance();
  if (probe && probeName == cur.name && probeOrientation == orientation && probeApp == app)
    return probe.get();
  if (probeApp != app)
    (void)probe.release();  // belongs to an application that is gone
  probe = std::make_unique<QPrinter>(QPrinter::HighResolution);
  probeApp = app;
  probeName = cur.name;
  probeOrientation = orientation;
  if (!ConfigureQueue(*probe, cur.name, orientation)) {
    probe.reset();
    probeName.clear();
    return nullptr;
  }
  return probe.get();
}

// Resolution, printable area (device pixels, from the printable corner) and
// the printable corner's offset on the sheet, of the running document or of
// the selected printer.
bool Printer::Impl::Metrics(int& dpiX, int& dpiY, QRect& paintPx, QPoint& offsetPx) {
  const PrinterKind kind = printing ? jobKind : Current().kind;
  // A queue's answers hold for the device they came from (the probe is made
  // again when the application object changes).
  const QPrinter* device = nullptr;
  if (kind == PrinterKind::Cups)
    device = printing ? queue.get() : Probe();
  if (!metrics || metrics->device != device) {
    MetricsAnswer a;
    a.device = device;
    a.ok = MeasureMetrics(a.dpiX, a.dpiY, a.paintPx, a.offsetPx);
    metrics = a;
  }
  dpiX = metrics->dpiX;
  dpiY = metrics->dpiY;
  paintPx = metrics->paintPx;
  offsetPx = metrics->offsetPx;
  return metrics->ok;
}

bool Printer::Impl::MeasureMetrics(int& dpiX, int& dpiY, QRect& paintPx, QPoint& offsetPx) {
  const PrinterKind kind = printing ? jobKind : Current().kind;
  if (kind == PrinterKind::Cups) {
    QPrinter* p = printing ? queue.get() : Probe();
    if (!p)
      return false;
    dpiX = p->logicalDpiX();
    dpiY = p->logicalDpiY();
    const QRectF page = p->pageRect(QPrinter::DevicePixel);
    const QRectF paper = p->paperRect(QPrinter::DevicePixel);
    paintPx = QRect(0, 0, p->width(), p->height());
    offsetPx = QPoint(qRound(page.left() - paper.left()), qRound(page.top() - paper.top()));
    return dpiX > 0 && dpiY > 0;
  }
  const int dpi = kind == PrinterKind::Png
                      ? (printing ? pngDpi : EnvDpi("PELDO16_PNG_DPI", kDefaultPngDpi))
                      : (printing && pdf      ? pdf->resolution()
                         : printing && writer ? pdfDpi
                                              : EnvDpi("PELDO16_PDF_DPI", kDefaultPdfDpi));
  dpiX = dpiY = dpi;
  paintPx = BuiltinLayout(orientation).fullRectPixels(dpi);
  offsetPx = QPoint(0, 0);
  return true;
}

// Appends the page just drawn to the document's spool of pages.
bool Printer::Impl::SavePngPage() {
  if (out.Failed())
    return false;  // the disk said no once; the rest of the pages cannot fit either
  const long long start = out.Size();
  // Made in memory first: the image writer, stopped by a full disk halfway
  // through a page, would lose memory on its way out.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!pngPage.save(&buffer, "PNG")) {
    out.Fail(EIO, "the PNG of page " + std::to_string(pageNumber) + " could not be made");
    return false;
  }
  if (!out.Write(png.constData(), static_cast<size_t>(png.size())))
    return false;
  pngPages.emplace_back(start, out.Size() - start);
  return true;
}

// Gives every page of the document its own file; they all appear, or none.
// With a number in the pattern it is the first for which no page's name is
// taken.
bool Printer::Impl::PublishPngPages(std::vector<std::string>& names) {
  const bool numbered = outputName.HasNumber();
  const OutputFile::Replace mode =
      numbered ? OutputFile::Replace::Never : OutputFile::Replace::RegularFile;
  std::vector<char> buffer(1 << 16);
  for (int n = outputName.FirstFreeNumber(); n > 0; n = outputName.FirstFreeNumber(n + 1)) {
    std::vector<std::unique_ptr<OutputFile>> files;
    bool taken = false;
    for (size_t i = 0; i < pngPages.size() && !taken; ++i) {
      const std::string name = outputName.Expand(n, static_cast<int>(i + 1));
      auto file = std::make_unique<OutputFile>();
      if (!file->Open(name, mode))
        return Fail(FailureCode::OutputFile, file->Error());
      for (long long done = 0; done < pngPages[i].second;) {
        const size_t want = static_cast<size_t>(
            std::min<long long>(static_cast<long long>(buffer.size()), pngPages[i].second - done));
        const ssize_t got = ::pread(out.Descriptor(), buffer.data(), want, pngPages[i].first + done);
        if (got <= 0) {
          file->Fail(got < 0 ? errno : EIO, "the page could not be read back");
          break;
        }
        if (!file->Write(buffer.data(), static_cast<size_t>(got)))
          break;
        done += got;
      }
      if (!file->Stage(name, mode)) {
        if (file->Failed())
          return Fail(FailureCode::OutputFile, file->Error());
        taken = true;  // someone has this number: try the next one
        break;
      }
      files.push_back(std::move(file));
    }
    if (taken)
      continue;
    names.clear();
    for (auto& file : files) {
      if (!file->Commit())
        return Fail(FailureCode::OutputFile, file->Error());
      names.push_back(file->PublishedPath());
    }
    return true;
  }
  return Fail(FailureCode::OutputFile,
              "cannot write '" + outputName.Pattern() + "': no free number for the name");
}

Printer& Printer::Global() {
  static Printer p;
  return p;
}

Printer::Printer() : d(std::make_unique<Impl>()) {}
Printer::~Printer() {
  if (!d || !d->printing)
    return;
  if (QCoreApplication::instance()) {
    AbortDoc();
    return;
  }
  // The host ended with a document open: drop what it left half-written.
  d->out.Discard();
}

std::vector<PrinterEntry> Printer::Printers() const { return ListPrinters(); }

bool Printer::SetPrinterIndex(int index) {
  if (d->printing)
    return false;
  const std::vector<PrinterEntry> list = Printers();
  if (index == -1) {
    d->selected = ResolveDefault(list);
  } else if (index >= 0 && static_cast<size_t>(index) < list.size()) {
    d->selected = list[index];
  } else {
    return false;
  }
  d->index = index;
  d->ForgetMetrics();
  return true;
}

int Printer::PrinterIndex() const { return d->index; }

PrinterEntry Printer::Selected() const { return d->Current(); }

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

bool Printer::BeginDoc() {
  if (d->printing || !EnsureApplication())
    return false;
  const PrinterEntry entry = d->Current();
  ClearLastOutput();
  if (!entry.exists) {
    // A print server that does not answer knows no queue at all: say so.
    const bool builtinName = entry.name == "PDF" || entry.name == "PNG";
    const std::string server = builtinName ? "" : PrintServerProblem();
    return Fail(FailureCode::PrinterNotFound, "printer '" + entry.name + "' not found" +
                                                  (server.empty() ? "" : " (" + server + ")"));
  }
  d->ClearJob();
  d->jobKind = entry.kind;
  d->pageNumber = 1;
  const QString title = QString::fromStdString(d->title);
  int dpiX = 0, dpiY = 0;

  switch (entry.kind) {
    case PrinterKind::Pdf: {
      if (!d->OpenOutput(d->PdfName()))
        return false;
      const int dpi = EnvDpi("PELDO16_PDF_DPI", kDefaultPdfDpi);
      dpiX = dpiY = d->pdfDpi = dpi;
      if (!UseQtPdf()) {
        d->StartWriter(title, BuiltinLayout(d->orientation).fullRect(QPageLayout::Point).size(), dpi,
                       QPoint(0, 0));
        break;
      }
      d->pdf = std::make_unique<QPdfWriter>(&d->out.Device());
      d->pdf->setResolution(dpi);
      d->pdf->setPageLayout(BuiltinLayout(d->orientation));
      d->pdf->setTitle(title);
      d->pdf->setCreator(QStringLiteral("PELDO16"));
      if (!d->painter.begin(d->pdf.get())) {
        d->ClearJob();
        return Fail(FailureCode::PrinterStart, "the PDF printer cannot begin a document");
      }
      dpiX = dpiY = dpi;
      break;
    }
    case PrinterKind::Png: {
      if (!d->OpenOutput(d->PngName()))
        return false;
      d->pngDpi = EnvDpi("PELDO16_PNG_DPI", kDefaultPngDpi);
      const QRect r = BuiltinLayout(d->orientation).fullRectPixels(d->pngDpi);
      d->pngPage = QImage(r.size(), QImage::Format_RGB32);
      if (d->pngPage.isNull()) {
        d->ClearJob();
        return Fail(FailureCode::PrinterStart, "the PNG printer has no memory for a page");
      }
      d->pngPage.fill(Qt::white);
      const int dpm = qRound(d->pngDpi / 0.0254);
      d->pngPage.setDotsPerMeterX(dpm);
      d->pngPage.setDotsPerMeterY(dpm);
      if (!d->painter.begin(&d->pngPage)) {
        d->ClearJob();
        return Fail(FailureCode::PrinterStart, "the PNG printer cannot begin a document");
      }
      dpiX = dpiY = d->pngDpi;
      break;
    }
    case PrinterKind::Cups: {
      d->queue = std::make_unique<QPrinter>(QPrinter::HighResolution);
      if (!ConfigureQueue(*d->queue, entry.name, d->orientation)) {
        d->ClearJob();
        return Fail(FailureCode::PrinterNotFound, "printer '" + entry.name + "' not found");
      }
      d->queue->setDocName(title);  // the job's name in the queue
      d->queue->setCreator(QStringLiteral("PELDO16"));
      d->queueName = entry.name;
      d->queueLayout = d->queue->pageLayout();
      // The document is spooled to a file of ours without a name and handed
      // to the spooler at the end, so that an abort really prints nothing
      // (the queue's own engine cannot take a document back) and the
      // spooler's answer can be checked.
      if (!d->out.Open(TempDirectory() + "/peldo16-spool", OutputFile::Replace::Never)) {
        d->ClearJob();
        return Fail(FailureCode::PrinterStart,
                    "printer '" + entry.name + "': no spool file: " + d->out.Error());
      }
      if (!UseQtPdf()) {
        // The queue takes our PDF: the whole sheet, the engine's (0, 0) at
        // the corner of the printable area as on the queue's own device.
        dpiX = d->queue->logicalDpiX();
        dpiY = d->queue->logicalDpiY();
        const QRectF page = d->queue->pageRect(QPrinter::DevicePixel);
        const QRectF paper = d->queue->paperRect(QPrinter::DevicePixel);
        d->StartWriter(title, d->queueLayout.fullRect(QPageLayout::Point).size(), dpiY,
                       QPoint(qRound(page.left() - paper.left()), qRound(page.top() - paper.top())));
        break;
      }
      d->queue->setOutputFileName(
          QStringLiteral("/proc/self/fd/%1").arg(d->out.Descriptor()));
      if (d->queue->outputFormat() != QPrinter::NativeFormat) {
        d->ClearJob();
        return Fail(FailureCode::PrinterStart,
                    "printer '" + entry.name + "' cannot print into a spool file");
      }
      if (!d->painter.begin(d->queue.get())) {
        d->ClearJob();
        return Fail(FailureCode::PrinterStart, "printer '" + entry.name + "' cannot begin a document");
      }
      dpiX = d->queue->logicalDpiX();
      dpiY = d->queue->logicalDpiY();
      break;
    }
  }

  d->printing = true;
  d->ForgetMetrics();
  d->canvas.setPixPerInch(dpiX, dpiY);
  d->canvas.setOrigin(0, 0);
  d->canvas.moveTo(0, 0);
  d->canvas.setFont(d->measure.font());
  return true;
}

bool Printer::NewPage() {
  if (!d->printing)
    return false;
  bool ok = false;
  switch (d->jobKind) {
    case PrinterKind::Pdf:
    case PrinterKind::Cups:
      if (d->writer) {
        ok = d->pages->EndPage() && !d->out.Failed();
        d->pages->BeginPage();
      } else if (d->jobKind == PrinterKind::Pdf) {
        ok = d->pdf && d->pdf->newPage() && !d->out.Failed();
      } else {
        ok = d->queue && d->queue->newPage();
      }
      break;
    case PrinterKind::Png:
      d->EndPainter();
      ok = d->SavePngPage();
      d->pngPage.fill(Qt::white);
      ok = d->painter.begin(&d->pngPage) && ok;
      break;
  }
  ++d->pageNumber;
  return ok;
}

bool Printer::EndDoc() {
  if (!d->printing)
    return false;
  bool ok = false;
  std::vector<std::string> outputs;
  std::string destination;
  switch (d->jobKind) {
    case PrinterKind::Pdf: {
      // The writer's last words, the trailer, go out when it ends.
      if (d->writer)
        d->FinishWriter();
      else if (!d->painter.end() && !d->out.Failed())
        d->out.Fail(EIO, "the PDF could not be completed");
      d->pdf.reset();
      ok = PublishDocument(d->out, d->outputName);
      if (ok)
        outputs.push_back(d->out.PublishedPath());
      else
        ReportFailure(FailureCode::OutputFile, d->out.Error());
      break;
    }
    case PrinterKind::Png:
      d->EndPainter();
      ok = d->SavePngPage();
      if (!ok)
        ReportFailure(FailureCode::OutputFile, d->out.Error());
      else
        ok = d->PublishPngPages(outputs);
      break;
    case PrinterKind::Cups: {
      ok = d->writer ? d->FinishWriter() : d->painter.end();
      d->queue.reset();  // closes the spool file
      if (!ok || !CompletePdf(d->out.Descriptor())) {
        ReportFailure(FailureCode::PrinterStart,
                      "printer '" + d->queueName + "': the document could not be spooled in '" +
                          TempDirectory() + "' (is it full?)");
        ok = false;
        break;
      }
      std::vector<std::pair<std::string, std::string>> options{
          {"media", d->queueLayout.pageSize().key().toStdString()}};
      if (d->queueLayout.orientation() == QPageLayout::Landscape)
        options.emplace_back("landscape", "true");
      const SpoolResult spooled = SubmitToQueue(d->out.Descriptor(), d->queueName, d->title, options);
      ok = spooled.accepted;
      if (ok)
        destination = d->queueName + "-" + std::to_string(spooled.jobId);
      else
        ReportFailure(FailureCode::Spooler, spooled.reason);
      break;
    }
  }
  d->ClearJob();
  d->lastOutput = ok ? outputs : std::vector<std::string>{};
  if (ok && destination.empty() && !outputs.empty())
    destination = outputs.front();
  d->lastDestination = ok ? destination : std::string();
  return ok;
}

void Printer::AbortDoc() {
  if (!d->printing)
    return;
  switch (d->jobKind) {
    case PrinterKind::Pdf:
    case PrinterKind::Png:
      d->EndPainter();
      d->pdf.reset();
      break;  // the unnamed output goes with ClearJob
    case PrinterKind::Cups:
      if (d->queue)
        d->queue->abort();
      d->EndPainter();
      d->queue.reset();
      break;  // the spool file, never handed over, goes with ClearJob
  }
  d->ClearJob();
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
  QRect paint;
  QPoint offset;
  return d->Metrics(x, y, paint, offset);
}

bool Printer::PageSizePx(int& width, int& height) {
  int dx = 0, dy = 0;
  QRect paint;
  QPoint offset;
  if (!d->Metrics(dx, dy, paint, offset))
    return false;
  width = paint.width();
  height = paint.height();
  return width > 0 && height > 0;
}

bool Printer::PrintingOffset(int& x, int& y) {
  int dx = 0, dy = 0;
  QRect paint;
  QPoint offset;
  if (!d->Metrics(dx, dy, paint, offset))
    return false;
  x = offset.x();
  y = offset.y();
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
  d->ForgetMetrics();
  d->orientation = Orientation::Portrait;
  d->title.clear();
  d->pdfOverride.reset();
  d->pngOverride.reset();
  d->lastOutput.clear();
  d->lastDestination.clear();
  d->canvas.setOrigin(0, 0);
}

}  // namespace peldo
