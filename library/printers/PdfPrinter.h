// The built-in PDF printer: A4 sheets without an unprintable border at
// PELDO16_PDF_DPI (default 300), each document one PDF of our writer,
// published under PELDO16_PDF_OUTPUT (default "peldo16-%n.pdf").
#pragma once

#include "platform/OutputFile.h"
#include "platform/OutputFileName.h"
#include "printers/PrintDevice.h"

#include <memory>

namespace peldo {

class PdfDocument;

class PdfPrinter : public PrintDevice {
 public:
  PdfPrinter();
  ~PdfPrinter() override;

  bool Metrics(Orientation orientation, PageMetrics& metrics) override;
  bool Begin(const DocumentSetup& setup, Canvas& canvas) override;
  bool NewPage() override;
  bool End(DocumentResult& result) override;
  void Abort() override;

 private:
  int dpi_ = 0;  // of the running document
  int pdfaPart_ = 0;
  JobArchive archive_;
  OutputFileName name_{""};
  OutputFile out_;
  std::unique_ptr<PdfDocument> doc_;
};

}  // namespace peldo
