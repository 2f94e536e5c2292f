// One kind of printer and its documents. The printer object chooses the
// device once, when a printer is selected (MakePrintDevice); from then on
// it only talks to this interface, so a new kind of printer is one new class
// and one line in MakePrintDevice.
#pragma once

#include "printers/Printer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace peldo {

class Canvas;

// The page of a device: its resolution, the printable area in device pixels
// and the printable area's corner on the sheet.
struct PageMetrics {
  int dpiX = 0, dpiY = 0;
  int width = 0, height = 0;
  int offsetX = 0, offsetY = 0;
};

// What a document is begun with.
struct DocumentSetup {
  std::string title;
  Orientation orientation = Orientation::Portrait;
  // The host's choice of output file names; unset, the environment's.
  std::optional<std::string> pdfOutput;
  std::optional<std::string> pngOutput;
  // PDF/A and attached files, for the PDF printer.
  JobArchive archive;
};

// Where a finished document went.
struct DocumentResult {
  std::vector<std::string> files;  // the files written, in page order
  std::string destination;         // the first file, or "queue-17"
};

class PrintDevice {
 public:
  virtual ~PrintDevice() = default;

  // The page a document in this orientation gets (during a document: the
  // document's). False when the device cannot be asked.
  virtual bool Metrics(Orientation orientation, PageMetrics& metrics) = 0;
  // Begins a document that draws on 'canvas' (the device sets its backend or
  // painter and leaves its resolution and position to the caller). False,
  // with the failure reported, when the device cannot start.
  virtual bool Begin(const DocumentSetup& setup, Canvas& canvas) = 0;
  virtual bool NewPage() = 0;
  // Publishes the document; false, with the failure reported, when it could
  // not be. The canvas is let go of either way.
  virtual bool End(DocumentResult& result) = 0;
  // Drops the document: nothing of it is published.
  virtual void Abort() = 0;
};

// The device for a printer of the list (or a default that does not exist).
std::unique_ptr<PrintDevice> MakePrintDevice(const PrinterEntry& entry);

}  // namespace peldo
