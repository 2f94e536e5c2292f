#include "printers/DocumentOutput.h"

#include "platform/Canvas.h"
#include "printers/PrintDevice.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>

namespace peldo {

namespace {

// Built-in pages are A4: at 1200 dpi the long side is 14031 pixels, well
// inside the 16-bit coordinates the engine works in.
constexpr int kMaxBuiltinDpi = 1200;

}  // namespace

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool EnvFlag(const char* name) {
  const std::string v = Env(name);
  return !v.empty() && v != "0";
}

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

// A4 in whole points, as the print systems name it (210 x 297 mm would be
// 595.3 x 841.9), or Letter where PELDO16_PDF_PAPER names it: the pixels
// follow from the points.
QSizeF BuiltinSheetPt(Orientation o) {
  const std::string paper = Env("PELDO16_PDF_PAPER");
  const bool letter = paper.size() == 6 && ::strcasecmp(paper.c_str(), "letter") == 0;
  const QSizeF portrait = letter ? QSizeF(612, 792) : QSizeF(595, 842);
  return o == Orientation::Landscape ? portrait.transposed() : portrait;
}

PageMetrics BuiltinMetrics(Orientation o, int dpi) {
  const QSizeF pt = BuiltinSheetPt(o);
  PageMetrics m;
  m.dpiX = m.dpiY = dpi;
  m.width = static_cast<int>(pt.width() * dpi / 72.0 + 0.5);
  m.height = static_cast<int>(pt.height() * dpi / 72.0 + 0.5);
  return m;
}

bool Fail(FailureCode code, const std::string& reason) {
  ReportFailure(code, reason);
  return false;
}

bool OpenOutput(OutputFile& out, const OutputFileName& name) {
  const int n = name.FirstFreeNumber();
  if (n == 0)
    return Fail(FailureCode::OutputFile,
                "cannot write '" + name.Pattern() + "': no free number for the name");
  const auto mode = name.HasNumber() ? OutputFile::Replace::Never : OutputFile::Replace::RegularFile;
  if (!out.Open(name.Expand(n), mode))
    return Fail(FailureCode::OutputFile, out.Error());
  return true;
}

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

// The writer's bytes go into the output file, which checks every write.
class PdfDocument::Sink : public ByteSink {
 public:
  explicit Sink(OutputFile& file) : file_(file) {}
  bool Write(const char* data, size_t size) override { return file_.Write(data, size); }

 private:
  OutputFile& file_;
};

PdfDocument::PdfDocument(OutputFile& out, PdfWriter::Info info, double widthPt, double heightPt,
                         int dpi, int offsetX, int offsetY, Canvas& canvas)
    : out_(out),
      sink_(std::make_unique<Sink>(out)),
      writer_(std::make_unique<PdfWriter>(*sink_, std::move(info))),
      pages_(std::make_unique<PdfCanvas>(*writer_, dpi, widthPt, heightPt, offsetX, offsetY)) {
  pages_->BeginPage();
  // From the second page on the pages are drawn, compressed and written on
  // the pipeline's worker, where the job may use more than one CPU; the
  // writer needs no worker of its own until a page with a picture is drawn
  // here (the pipeline then asks for it).
  const bool beside = PdfOutput::SeveralCpus();
  writer_->UseWorker(false);
  pipeline_ = std::make_unique<PdfPipeline>(*pages_, beside);
  canvas.setBackend(pipeline_.get());
}

PdfDocument::~PdfDocument() {
  // A child forked while the document was open ends it on its way out (its
  // exit destroys the printer), but the workers are the parent's: they are
  // not in the child, and the locks they held stay held there, so what they
  // work on is left as it is.
  if (pipeline_ && pipeline_->Forked()) {
    (void)pipeline_.release();
    (void)pages_.release();
    (void)writer_.release();  // the writer's own worker, if any, is the parent's too
  }
}

// The output file is written by the pipeline's worker until Finish: its
// state is not read here; NewPage says when a write to it failed.
bool PdfDocument::NewPage() { return pipeline_->NewPage(); }

PdfWriter& PdfDocument::Writer() {
  pipeline_->Settle();
  return *writer_;
}

bool PdfDocument::Finish() {
  bool ok = pipeline_->Settle();
  ok = pages_->EndPage() && ok;
  ok = writer_->Finish() && ok;
  if (!ok && !out_.Failed())
    out_.Fail(EIO, "the PDF could not be completed");
  return ok && !out_.Failed();
}

}  // namespace peldo
