#include "printers/PdfPrinter.h"

#include "printers/DocumentOutput.h"

namespace peldo {

namespace {

constexpr int kDefaultPdfDpi = 300;

}  // namespace

PdfPrinter::PdfPrinter() = default;

PdfPrinter::~PdfPrinter() { Abort(); }

bool PdfPrinter::Metrics(Orientation orientation, PageMetrics& metrics) {
  metrics = BuiltinMetrics(orientation, doc_ ? dpi_ : EnvDpi("PELDO16_PDF_DPI", kDefaultPdfDpi));
  return true;
}

bool PdfPrinter::Begin(const DocumentSetup& setup, Canvas& canvas) {
  const std::string pattern = setup.pdfOutput ? *setup.pdfOutput : Env("PELDO16_PDF_OUTPUT");
  name_ = OutputFileName(pattern.empty() ? "peldo16-%n.pdf" : pattern);
  if (!OpenOutput(out_, name_))
    return false;
  dpi_ = EnvDpi("PELDO16_PDF_DPI", kDefaultPdfDpi);
  const QSizeF sheet = BuiltinLayout(setup.orientation).fullRect(QPageLayout::Point).size();
  doc_ = std::make_unique<PdfDocument>(out_, setup.title, sheet.width(), sheet.height(), dpi_, 0, 0,
                                       canvas);
  return true;
}

bool PdfPrinter::NewPage() { return doc_ && doc_->NewPage(); }

bool PdfPrinter::End(DocumentResult& result) {
  if (!doc_)
    return false;
  // The writer's last words, the trailer, go out when it ends.
  doc_->Finish();
  doc_.reset();
  const bool ok = PublishDocument(out_, name_);
  if (ok)
    result.files.push_back(out_.PublishedPath());
  else
    ReportFailure(FailureCode::OutputFile, out_.Error());
  out_.Discard();
  return ok;
}

void PdfPrinter::Abort() {
  doc_.reset();
  out_.Discard();  // the unnamed output goes, never published
}

}  // namespace peldo
