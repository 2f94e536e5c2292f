// The life of a job: the print, recording and preview passes, pages, the job
// transcript and its replay, and the release of the job window.
#include "PELDO16.h"
#include "dialogs/Gauge.h"
#include "Prnform2/Prnform2.h"
#include "platform/App.h"
#include "platform/Failure.h"
#include "platform/Printer.h"

#include <QLabel>
#include <QScrollBar>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

// The job's progress window, when it still exists.
TGaugeForm* JobGauge() { return peldo::Lib().GaugeWindow.data(); }

bool GaugeVisible() {
  TGaugeForm* gauge = JobGauge();
  return gauge && gauge->isVisible();
}

// Reads the transcript line by line, each of any length, and closes it on
// every way out, errors of the interpreter included. getline keeps NUL bytes:
// with an empty separator the engine's own lines hold NULs between their
// words. Its buffer serves every line of the replay.
class TranscriptReader {
 public:
  explicit TranscriptReader(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}
  ~TranscriptReader() {
    if (file_)
      std::fclose(file_);
    std::free(buffer_);
  }
  TranscriptReader(const TranscriptReader&) = delete;
  TranscriptReader& operator=(const TranscriptReader&) = delete;

  // The next line without its line end (CR LF, or a lone LF); false at the
  // end of the file.
  bool Next(std::string& line) {
    if (!file_)
      return false;
    const ssize_t n = ::getline(&buffer_, &capacity_, file_);
    if (n < 0)
      return false;
    size_t len = static_cast<size_t>(n);
    if (len > 0 && buffer_[len - 1] == '\n')
      --len;
    if (len > 0 && buffer_[len - 1] == '\r')
      --len;
    line.assign(buffer_, len);
    return true;
  }

 private:
  std::FILE* file_;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
};

}  // namespace

// Resets the job and starts its first pass: print (print != 0) or record.
void TPrn::StartJob(int16_t print) {
  Printing = print != 0;
  Recording = false;
  Previewing = false;
  Page.CurPage = 1;
  Page.TargetPage = 0;
  Page.PageCount = 0;
  Aborted = false;
  // A job restarted by the print button keeps the font it has.
  if (!Page.JobFont)
    Page.JobFont = lbFont;
  if (Printing)
    StartPrintPass();
  else
    StartRecordingPass();
  ApplyFont(*Page.JobFont);
  ReadDrawSize();
  ResetOutput();
  if (TGaugeForm* gauge = JobGauge()) {
    const auto heightMm = static_cast<int32_t>(PixelToMmY(Page.DrawHeight));
    gauge->OpenGauge("Ausgabe: " + JobTitle, heightMm, true);
  }
  ShowPageStatus();
}

// Begins the printer document and points the output at the printer. When the
// printer cannot start, the job goes on without output onto the preview
// image, which is never shown.
void TPrn::StartPrintPass() {
  peldo::Printer& printer = peldo::Printer::Global();
  Printing = true;
  bool begun = false;
  try {
    printer.SetTitle(JobTitle);
    begun = printer.BeginDoc();
    if (begun) {
      OutCanvas = &printer.GetCanvas();
      Page.DC = OutCanvas;
      int x = 0, y = 0;
      if (!printer.PixPerInch(x, y) || x <= 0 || y <= 0)
        throw std::runtime_error("printer resolution");
      Page.PixPerInchX = Page.PrnPixPerInchX = static_cast<int16_t>(x);
      Page.PixPerInchY = Page.PrnPixPerInchY = static_cast<int16_t>(y);
      ScaleX = ScaleY = 1.0;
      SetMargins(MarginLeft, MarginTop, MarginRight, MarginBottom);
      GoXY(0, 0);
      return;
    }
  } catch (...) {
    if (begun) {
      try {
        printer.AbortDoc();
      } catch (...) {
      }
    }
  }
  OutCanvas = ViewerCanvas.get();
  Page.DC = OutCanvas;
  Printing = false;
}

// Points the output at the invisible recording surface, which measures with
// the printer's resolution.
void TPrn::StartRecordingPass() {
  Recording = true;
  OutCanvas = TempPrn.get();
  Page.DC = OutCanvas;
  int x = 0, y = 0;
  bool asked = false;
  try {
    asked = peldo::Printer::Global().PixPerInch(x, y) && x > 0 && y > 0;
  } catch (...) {
    asked = false;
  }
  if (!asked)
    x = y = 300;
  Page.PixPerInchX = Page.PrnPixPerInchX = static_cast<int16_t>(x);
  Page.PixPerInchY = Page.PrnPixPerInchY = static_cast<int16_t>(y);
  TempPrn->setPixPerInch(x, y);
  ScaleX = ScaleY = 1.0;
  // The first recorded line: it creates the transcript.
  GoXY(0, 0);
  Page.CurPage = 1;
  Page.PageCount = 1;
  SetMargins(MarginLeft, MarginTop, MarginRight, MarginBottom);
}

// Turns the finished recording into the preview: page 1 on the screen image,
// the page size in screen pixels, the zoom applied, the window shown.
void TPrn::StartPreviewPass() {
  Page.TargetPage = 1;
  Page.CurPage = 1;
  Previewing = true;
  Aborted = false;
  OutCanvas = ViewerCanvas.get();
  Page.DC = OutCanvas;
  Page.PixPerInchX = static_cast<int16_t>(logicalDpiX());
  Page.PixPerInchY = static_cast<int16_t>(logicalDpiY());

  int widthPx = 0, heightPx = 0;
  bool known = false;
  try {
    known = peldo::Printer::Global().PageSizePx(widthPx, heightPx);
  } catch (...) {
    known = false;
  }
  if (known && Page.PrnPixPerInchX > 0 && Page.PrnPixPerInchY > 0) {
    Page.PageWidthPx = static_cast<double>(static_cast<long double>(widthPx) * Page.PixPerInchX /
                                           Page.PrnPixPerInchX);
    Page.PageHeightPx = static_cast<double>(static_cast<long double>(heightPx) *
                                            Page.PixPerInchY / Page.PrnPixPerInchY);
  }

  ZoomlistChange(this);
  Replaying = false;
  ResetOutput();

  // Without any display the preview runs invisibly for a host that has no
  // event loop; a Qt host gets its modeless window as always.
  if (!(peldo::OwnsApplication() && !peldo::HasDisplay()))
    showMaximized();
}

// "ff": ends the current page.
void TPrn::FormFeed() {
  if (Printing && !SkipOutput()) {
    try {
      peldo::Printer::Global().NewPage();
    } catch (...) {
    }
  }
  Page.BoxLeft = Page.BoxTop = Page.BoxRight = Page.BoxBottom = 0;
  Page.PosX = Page.PosY = 0.0;
  if (OutCanvas)
    OutCanvas->moveTo(0, 0);
  if (Aborted)
    return;
  ++Page.CurPage;
  if (Recording)
    Page.PageCount = Page.CurPage;
  // A zoom redraw of the shown page starts in the font the page began with.
  if (Previewing && Page.CurPage == Page.TargetPage)
    ShownPageFont = Page.JobFont;
  ShowPageStatus();
  RecordCommand("ff");
}

// "end": finishes the current pass. A print ends its document and releases
// the window; a recording becomes the preview.
void TPrn::EndPass() {
  if (Printing) {
    peldo::Printer& printer = peldo::Printer::Global();
    try {
      if (Aborted) {
        printer.AbortDoc();
        peldo::ReportFailure(peldo::FailureCode::Cancelled, "cancelled");
      } else {
        printer.EndDoc();  // reports why when it fails
      }
    } catch (...) {
    }
  }
  if (GaugeVisible())
    JobGauge()->CloseGauge();
  ShowPageStatus();
  OutCanvas = ViewerCanvas.get();
  Page.DC = OutCanvas;
  if (Printing)
    ReleaseJobWindow();
  Printing = false;
  if (Recording) {
    Recording = false;
    StartPreviewPass();
    ReplayTranscript();
  }
}

// Starts output again from page 1: an empty sheet and list in the preview,
// the position at the corner in every pass.
void TPrn::ResetOutput() {
  if (Previewing) {
    ViewerCanvas->flush();
    ViewerImage.fill(Qt::white);
    ListBox.clear();
    ShownPageFont.reset();
    Page.CurPage = 1;
  }
  Page.BoxLeft = Page.BoxTop = Page.BoxRight = Page.BoxBottom = 0;
  Page.PosX = Page.PosY = 0.0;
  if (OutCanvas)
    OutCanvas->moveTo(0, 0);
}

void TPrn::ShowPageStatus() {
  if (Previewing && SeitenPanel)
    SeitenPanel->setText(QStringLiteral("Seite: %1 von %2").arg(Page.TargetPage).arg(Page.PageCount));
  if (GaugeVisible())
    JobGauge()->SetStatusText("Seite " + std::to_string(Page.CurPage) + " wird aufbereitet");
}

// Runs the transcript through the interpreter from its first line, up to the
// end of the target page (every page when TargetPage is 0), then ends the
// pass.
void TPrn::ReplayTranscript() {
  peldo::LibraryState& lib = peldo::Lib();
  if (lib.JobFileName.empty())
    return;
  if (TranscriptFile) {
    std::fclose(TranscriptFile);
    TranscriptFile = nullptr;
  }
  {
    TranscriptReader reader(lib.JobFileName);
    Page.CurPage = 1;
    std::string line;
    while (reader.Next(line)) {
      ExecuteCommand(line);
      if ((Page.TargetPage > 0 && Page.CurPage > Page.TargetPage) || Aborted)
        break;
    }
  }
  EndPass();
}

// Closes the transcript and removes it from disk.
void TPrn::DeleteTranscript() {
  peldo::LibraryState& lib = peldo::Lib();
  if (TranscriptFile) {
    std::fclose(TranscriptFile);
    TranscriptFile = nullptr;
  }
  if (!lib.JobFileName.empty()) {
    ::unlink(lib.JobFileName.c_str());
    lib.JobFileName.clear();
  }
}

void ReleaseJobWindow() {
  peldo::LibraryState& lib = peldo::Lib();
  if (lib.JobState < 2)
    return;
  lib.JobState = 1;
  try {
    if (TPrn* window = lib.JobWindow.data())
      window->deleteLater();
  } catch (...) {
  }
}
