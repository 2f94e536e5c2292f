// What a job needs from the world around it, as small interfaces: the
// printer it prints on, the progress window it reports to, and the window
// that shows its preview. The job never asks which printer or window it is;
// a test hands it its own.
#pragma once

#include <string>
#include <vector>

namespace peldo {

class Canvas;

// A file a host attaches to its documents ("anhang"): where it is, the name
// and MIME type it has in the document, how it relates to the document,
// and, for an electronic invoice's XML, its conformance level and version.
struct JobAttachment {
  std::string path;
  std::string name;
  std::string mimeType;
  std::string relationship;
  std::string invoiceLevel;
  std::string invoiceVersion;
};

// What a PDF printer archives with a document: PDF/A-2b or -3b ("2b",
// "3b"; empty for none) and the attached files. Other printers ignore it.
struct JobArchive {
  std::string pdfa;
  std::vector<JobAttachment> attachments;
};

// A printer: its resolution and page, its documents, the canvas that draws
// on the page. Every call may throw; the job catches where it must go on.
class JobPrinter {
 public:
  virtual ~JobPrinter() = default;

  // The device's logical pixels per inch; false when it cannot be asked.
  virtual bool PixPerInch(int& x, int& y) = 0;
  // Width and height of the printable area in device pixels.
  virtual bool PageSizePx(int& width, int& height) = 0;
  // The printable area's corner on the sheet, in device pixels.
  virtual bool PrintingOffset(int& x, int& y) = 0;
  // Moves page coordinate (0, 0) to this device position.
  virtual void SetViewportOrigin(int x, int y) = 0;

  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetArchive(const JobArchive&) {}
  // A document: false from BeginDoc when the device cannot start. Only a
  // document that ends with EndDoc is published; AbortDoc leaves nothing.
  virtual bool BeginDoc() = 0;
  virtual bool NewPage() = 0;
  virtual bool EndDoc() = 0;
  virtual void AbortDoc() = 0;
  virtual bool Printing() const = 0;

  // While a document is open the canvas that draws on its page; otherwise
  // one that measures with the printer's resolution.
  virtual Canvas& GetCanvas() = 0;
};

// The progress window of a pass, with the user's cancel.
class JobProgress {
 public:
  virtual ~JobProgress() = default;

  virtual void Open(const std::string& title, int maximum, bool showCancel) = 0;
  virtual void Close() = 0;
  virtual bool Visible() const = 0;
  virtual void SetPosition(int value) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  // The user asked to stop since Open.
  virtual bool Cancelled() const = 0;
};

// The window that shows a job's preview. The job calls it when the preview
// starts and when what it shows changes; the window calls the job for
// everything else.
class JobView {
 public:
  virtual ~JobView() = default;

  // The screen's logical pixels per inch.
  virtual int ScreenPixPerInchX() const = 0;
  virtual int ScreenPixPerInchY() const = 0;
  // The preview pass has begun: the window applies the zoom its controls
  // show (through PrintJob::ApplyZoom) and shows itself.
  virtual void PreviewStarting() = 0;
  // "Seite: n von m".
  virtual void SetPageStatus(const std::string& text) = 0;
  // The shown page's image has changed.
  virtual void ShownPageChanged() = 0;
};

}  // namespace peldo
