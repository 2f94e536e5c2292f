// A CUPS queue: its default paper and resolution (at most 600 dpi, and the
// sheet inside 16-bit device coordinates), the printable area starting at
// the printing offset. A document is a PDF of our writer spooled to an
// unnamed file and handed to the spooler at the end, so that an abort
// really prints nothing and the spooler's answer can be checked.
#pragma once

#include "platform/OutputFile.h"
#include "printers/PrintDevice.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace peldo {

class PdfDocument;

// The queues the print server offers (without instances, sorted), the name
// of its default queue (empty when it has none), and why there are none when
// a print server is configured that cannot be asked (empty when it answered,
// and where none is configured).
struct CupsQueueList {
  std::vector<std::string> names;
  std::string defaultQueue;
  std::string problem;
};
CupsQueueList CupsQueues();

class CupsQueue : public PrintDevice {
 public:
  explicit CupsQueue(std::string name);
  ~CupsQueue() override;

  bool Metrics(Orientation orientation, PageMetrics& metrics) override;
  bool Begin(const DocumentSetup& setup, Canvas& canvas) override;
  bool NewPage() override;
  bool End(DocumentResult& result) override;
  void Abort() override;

  // The queue's sheet in one orientation, as the server describes it.
  struct Sheet {
    std::string media;  // the paper's name, for the job
    double widthPt = 0, heightPt = 0;
    PageMetrics page;
  };

 private:
  bool Ask(Orientation orientation, Sheet& sheet);

  const std::string name_;
  // Why the server could not be asked about the queue, when it could not.
  std::string problem_;
  // What the server said, per orientation: asking for every measurement
  // would be slow.
  std::optional<Sheet> asked_[2];
  // The running document.
  Sheet sheet_;
  Orientation orientation_ = Orientation::Portrait;
  std::string title_;
  OutputFile out_;
  std::unique_ptr<PdfDocument> doc_;
};

}  // namespace peldo
