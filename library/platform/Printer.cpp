// The global printer object over Qt's print support.
//
// Three kinds of device sit behind one interface: a CUPS queue (QPrinter),
// the built-in PDF printer (QPdfWriter) and the PNG raster printer (a QImage
// per page). Whatever the kind, one QPainter and one Canvas over it serve
// every document, so that the engine may keep a pointer to the canvas for
// the whole job.
#include "platform/Printer.h"

#include "platform/App.h"
#include "platform/Canvas.h"
#include "platform/TempFile.h"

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
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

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
// Enough for any directory of output files; past it a pattern is taken as
// unable to make a new name.
constexpr int kMaxFileNumber = 1000000;
// Handing a document to the print spooler takes a moment; never wait forever.
constexpr int kSpoolTimeoutMs = 30000;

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

// "%n" becomes the document number, "%p" the page number, "%%" a percent sign.
std::string Expand(const std::string& pattern, int number, int page) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      const char c = pattern[i + 1];
      if (c == 'n' || c == 'p' || c == '%') {
        out += c == 'n' ? std::to_string(number) : c == 'p' ? std::to_string(page) : "%";
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

bool HasCode(const std::string& pattern, char code) {
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] == '%') {
      if (pattern[i + 1] == code)
        return true;
      ++i;  // "%%" hides what follows
    }
  }
  return false;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The first number from 1 on whose file (page 1 for page patterns) does not
// exist yet; 0 when none can be found.
int FirstFreeNumber(const std::string& pattern) {
  if (!HasCode(pattern, 'n'))
    return 1;
  for (int n = 1; n <= kMaxFileNumber; ++n)
    if (!Exists(Expand(pattern, n, 1)))
      return n;
  return 0;
}

// Makes the directory of a file, as an output setting may name one that a
// fresh checkout or a new user does not have yet.
bool MakeParentDirectory(const std::string& file) {
  const QString dir = QFileInfo(QString::fromStdString(file)).absolutePath();
  return QDir().mkpath(dir);
}

// Files get the mode a plain fopen would give them.
void GiveDefaultMode(int fd) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
}

// A new, empty file beside 'target' (so that a rename can never cross file
// systems), its name into 'path'.
bool CreateSiblingTemp(const std::string& target, std::string& path) {
  if (!MakeParentDirectory(target))
    return false;
  const QFileInfo info(QString::fromStdString(target));
  std::string tmpl = info.absolutePath().toStdString() + "/.peldo16-XXXXXX.part";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  const int fd = ::mkstemps(buf.data(), 5);
  if (fd < 0)
    return false;
  GiveDefaultMode(fd);
  ::close(fd);
  path = buf.data();
  return true;
}

// Puts a finished file under its final name. With a number in the pattern
// the name is chosen only now, and link() refuses a name that someone took
// meanwhile, so no existing file is ever overwritten.
bool PublishFile(const std::string& temp, const std::string& pattern, std::string& finalPath) {
  if (!HasCode(pattern, 'n')) {
    finalPath = Expand(pattern, 1, 1);
    return ::rename(temp.c_str(), finalPath.c_str()) == 0;
  }
  for (int n = FirstFreeNumber(pattern); n > 0 && n <= kMaxFileNumber; ++n) {
    const std::string name = Expand(pattern, n, 1);
    if (::link(temp.c_str(), name.c_str()) == 0) {
      ::unlink(temp.c_str());
      finalPath = name;
      return true;
    }
    if (errno != EEXIST)
      break;
  }
  return false;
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
  std::unique_ptr<QPrinter> queue;
  std::string tempPath;        // PDF, or a queue's spool file
  std::string outputPattern;   // PDF or PNG
  std::string queueName;
  QPageLayout queueLayout;
  QImage pngPage;
  int pngDpi = kDefaultPngDpi;
  int pngNumber = 0;
  int pageNumber = 0;
  std::vector<std::string> written;  // PNG pages so far
  std::vector<std::string> lastOutput;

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
  std::string PdfPattern() const {
    if (pdfOverride)
      return *pdfOverride;
    const std::string v = Env("PELDO16_PDF_OUTPUT");
    return v.empty() ? "peldo16-%n.pdf" : v;
  }
  std::string PngPattern() const {
    std::string p = pngOverride ? *pngOverride : Env("PELDO16_PNG_OUTPUT");
    if (p.empty())
      p = "peldo16-%n-%p.png";
    // Every page needs a name of its own.
    if (!HasCode(p, 'p')) {
      const size_t dot = p.rfind('.');
      const size_t slash = p.rfind('/');
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        p.insert(dot, "-%p");
      else
        p += "-%p";
    }
    return p;
  }
  bool SavePngPage();
  void EndPainter() {
    if (painter.isActive())
      painter.end();
  }
  void ClearJob() {
    pdf.reset();
    queue.reset();
    pngPage = QImage();
    tempPath.clear();
    written.clear();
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
  for (const PrinterEntry& e : list)
    if (e.kind != PrinterKind::Cups && e.name == wanted)
      return e;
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
  if (cur.kind != PrinterKind::Cups || !EnsureApplication())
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
                      : (printing && pdf ? pdf->resolution()
                                         : EnvDpi("PELDO16_PDF_DPI", kDefaultPdfDpi));
  dpiX = dpiY = dpi;
  paintPx = BuiltinLayout(orientation).fullRectPixels(dpi);
  offsetPx = QPoint(0, 0);
  return true;
}

bool Printer::Impl::SavePngPage() {
  const std::string path = Expand(outputPattern, pngNumber, pageNumber);
  if (!MakeParentDirectory(path) || !pngPage.save(QString::fromStdString(path), "PNG"))
    return false;
  written.push_back(path);
  return true;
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
  if (!d->tempPath.empty())
    ::unlink(d->tempPath.c_str());
  for (const std::string& f : d->written)
    ::unlink(f.c_str());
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
  return true;
}

int Printer::PrinterIndex() const { return d->index; }

PrinterEntry Printer::Selected() const { return d->Current(); }

bool Printer::SetOrientation(Orientation o) {
  if (d->printing)
    return false;
  d->orientation = o;
  return true;
}

Orientation Printer::GetOrientation() const { return d->orientation; }

void Printer::SetTitle(const std::string& title) { d->title = title; }

const std::string& Printer::Title() const { return d->title; }

bool Printer::BeginDoc() {
  if (d->printing || !EnsureApplication())
    return false;
  const PrinterEntry entry = d->Current();
  d->lastOutput.clear();
  d->ClearJob();
  d->jobKind = entry.kind;
  d->pageNumber = 1;
  const QString title = QString::fromStdString(d->title);
  int dpiX = 0, dpiY = 0;

  switch (entry.kind) {
    case PrinterKind::Pdf: {
      d->outputPattern = d->PdfPattern();
      if (!CreateSiblingTemp(Expand(d->outputPattern, 1, 1), d->tempPath))
        return false;
      const int dpi = EnvDpi("PELDO16_PDF_DPI", kDefaultPdfDpi);
      d->pdf = std::make_unique<QPdfWriter>(QString::fromStdString(d->tempPath));
      d->pdf->setResolution(dpi);
      d->pdf->setPageLayout(BuiltinLayout(d->orientation));
      d->pdf->setTitle(title);
      d->pdf->setCreator(QStringLiteral("PELDO16"));
      if (!d->painter.begin(d->pdf.get())) {
        d->pdf.reset();
        ::unlink(d->tempPath.c_str());
        d->ClearJob();
        return false;
      }
      dpiX = dpiY = dpi;
      break;
    }
    case PrinterKind::Png: {
      d->outputPattern = d->PngPattern();
      d->pngNumber = FirstFreeNumber(d->outputPattern);
      if (d->pngNumber == 0)
        return false;
      d->pngDpi = EnvDpi("PELDO16_PNG_DPI", kDefaultPngDpi);
      const QRect r = BuiltinLayout(d->orientation).fullRectPixels(d->pngDpi);
      d->pngPage = QImage(r.size(), QImage::Format_RGB32);
      if (d->pngPage.isNull())
        return false;
      d->pngPage.fill(Qt::white);
      const int dpm = qRound(d->pngDpi / 0.0254);
      d->pngPage.setDotsPerMeterX(dpm);
      d->pngPage.setDotsPerMeterY(dpm);
      if (!d->painter.begin(&d->pngPage)) {
        d->ClearJob();
        return false;
      }
      dpiX = dpiY = d->pngDpi;
      break;
    }
    case PrinterKind::Cups: {
      d->queue = std::make_unique<QPrinter>(QPrinter::HighResolution);
      if (!ConfigureQueue(*d->queue, entry.name, d->orientation)) {
        d->ClearJob();
        return false;
      }
      d->queue->setDocName(title);  // the job's name in the queue
      d->queue->setCreator(QStringLiteral("PELDO16"));
      d->queueName = entry.name;
      d->queueLayout = d->queue->pageLayout();
      // With the spooler's client at hand the document is spooled to a file
      // of ours and handed over at the end, so that an abort really prints
      // nothing (the queue's own engine cannot take a document back).
      if (!QStandardPaths::findExecutable(QStringLiteral("lp")).isEmpty()) {
        std::string path;
        if (std::FILE* f = CreateTempFile(path, "peldo16-spool-")) {
          std::fclose(f);
          d->tempPath = path;
          d->queue->setOutputFileName(QString::fromStdString(path));
          if (d->queue->outputFormat() != QPrinter::NativeFormat) {
            ::unlink(path.c_str());
            d->ClearJob();
            return false;
          }
        }
      }
      if (!d->painter.begin(d->queue.get())) {
        if (!d->tempPath.empty())
          ::unlink(d->tempPath.c_str());
        d->ClearJob();
        return false;
      }
      dpiX = d->queue->logicalDpiX();
      dpiY = d->queue->logicalDpiY();
      break;
    }
  }

  d->printing = true;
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
      ok = d->pdf && d->pdf->newPage();
      break;
    case PrinterKind::Cups:
      ok = d->queue && d->queue->newPage();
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
  switch (d->jobKind) {
    case PrinterKind::Pdf: {
      ok = d->painter.end();
      d->pdf.reset();  // closes the file
      std::string finalPath;
      if (ok && PublishFile(d->tempPath, d->outputPattern, finalPath)) {
        outputs.push_back(finalPath);
      } else {
        ok = false;
        ::unlink(d->tempPath.c_str());
      }
      break;
    }
    case PrinterKind::Png:
      d->EndPainter();
      ok = d->SavePngPage();
      if (ok) {
        outputs = d->written;
      } else {
        for (const std::string& f : d->written)
          ::unlink(f.c_str());
      }
      break;
    case PrinterKind::Cups: {
      ok = d->painter.end();
      d->queue.reset();
      if (!d->tempPath.empty()) {
        if (ok) {
          QStringList args{QStringLiteral("-d"), QString::fromStdString(d->queueName),
                           QStringLiteral("-o"),
                           QStringLiteral("media=") + d->queueLayout.pageSize().key(),
                           QStringLiteral("-o"), QStringLiteral("sides=one-sided")};
          if (d->queueLayout.orientation() == QPageLayout::Landscape)
            args << QStringLiteral("-o") << QStringLiteral("landscape");
          if (!d->title.empty())
            args << QStringLiteral("-t") << QString::fromStdString(d->title);
          args << QStringLiteral("--") << QString::fromStdString(d->tempPath);
          QProcess lp;
          lp.setProcessChannelMode(QProcess::MergedChannels);
          lp.setStandardInputFile(QProcess::nullDevice());
          lp.start(QStringLiteral("lp"), args);
          if (!lp.waitForFinished(kSpoolTimeoutMs)) {
            lp.kill();
            lp.waitForFinished(1000);
            ok = false;
          } else {
            ok = lp.exitStatus() == QProcess::NormalExit && lp.exitCode() == 0;
          }
        }
        ::unlink(d->tempPath.c_str());
      }
      break;
    }
  }
  d->ClearJob();
  d->lastOutput = ok ? outputs : std::vector<std::string>{};
  return ok;
}

void Printer::AbortDoc() {
  if (!d->printing)
    return;
  switch (d->jobKind) {
    case PrinterKind::Pdf:
      d->EndPainter();
      d->pdf.reset();
      ::unlink(d->tempPath.c_str());
      break;
    case PrinterKind::Png:
      d->EndPainter();
      for (const std::string& f : d->written)
        ::unlink(f.c_str());
      break;
    case PrinterKind::Cups:
      if (d->queue)
        d->queue->abort();
      d->EndPainter();
      d->queue.reset();
      if (!d->tempPath.empty())
        ::unlink(d->tempPath.c_str());  // never handed to the spooler
      break;
  }
  d->ClearJob();
  d->lastOutput.clear();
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

void Printer::ResetForTests() {
  AbortDoc();
  d->index = -1;
  d->selected.reset();
  d->orientation = Orientation::Portrait;
  d->title.clear();
  d->pdfOverride.reset();
  d->pngOverride.reset();
  d->lastOutput.clear();
  d->canvas.setOrigin(0, 0);
}

}  // namespace peldo
