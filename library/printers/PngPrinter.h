// The PNG raster printer, for tests that check exact pixels: A4 sheets
// without an unprintable border at PELDO16_PNG_DPI (default 150), painted by
// Qt (the library's graphics part), each page its own file under PELDO16_PNG_OUTPUT (default
// "peldo16-%n-%p.png"). All pages of a document appear, or none.
#pragma once

#include "platform/OutputFile.h"
#include "platform/OutputFileName.h"
#include "printers/PrintDevice.h"

#include <memory>
#include <utility>
#include <vector>

namespace peldo {

class RasterImage;

class PngPrinter : public PrintDevice {
 public:
  PngPrinter();
  ~PngPrinter() override;

  bool Metrics(Orientation orientation, PageMetrics& metrics) override;
  bool Begin(const DocumentSetup& setup, Canvas& canvas) override;
  bool NewPage() override;
  bool End(DocumentResult& result) override;
  void Abort() override;

 private:
  bool SavePage();
  bool PublishPages(std::vector<std::string>& names);
  void Clear();

  bool printing_ = false;
  int dpi_ = 0;
  int pageNumber_ = 0;
  std::unique_ptr<RasterImage> page_;  // of the graphics part
  OutputFileName name_{""};
  OutputFile out_;  // the pages' PNGs one after another
  std::vector<std::pair<long long, long long>> pages_;  // offset, size in out_
};

}  // namespace peldo
