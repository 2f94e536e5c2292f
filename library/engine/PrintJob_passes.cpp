// The life of a job: the print, recording and preview passes, pages, the job
// transcript and its replay.
#include "engine/PrintJob.h"

#include "engine/Transcript.h"
#include "platform/Failure.h"
#include "platform/TempFile.h"

#include <cstdio>
#include <stdio_ext.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

using peldo::CommandId;
using peldo::Pass;
using peldo::PrintJob;

// Resets the job and starts its first pass: print (print != 0) or record.
void PrintJob::StartJob(int16_t print) {
  pass_ = print != 0 ? Pass::Print : Pass::Record;
  page_.CurPage = 1;
  page_.TargetPage = 0;
  page_.PageCount = 0;
  aborted_ = false;
  // A job restarted by the print button keeps the font it has.
  if (!page_.JobFont)
    page_.JobFont = firstFont_;
  if (Printing())
    StartPrintPass();
  else
    StartRecordingPass();
  ApplyFont(*page_.JobFont);
  ReadDrawSize();
  ResetOutput();
  if (progress_) {
    const auto heightMm = static_cast<int32_t>(PixelToMmY(page_.DrawHeight));
    progress_->Open("Ausgabe: " + title_, heightMm, true);
  }
  ShowPageStatus();
}

// Begins the printer document and points the output at the printer. When the
// printer cannot start, the job goes on without output onto the preview
// image, which is never shown.
void PrintJob::StartPrintPass() {
  peldo::JobPrinter& printer = printer_;
  pass_ = Pass::Print;
  pageIncomplete_ = false;
  bool begun = false;
  try {
    printer.SetTitle(title_);
    printer.SetArchive(archive_);
    begun = printer.BeginDoc();
    if (begun) {
      outCanvas_ = &printer.GetCanvas();
      page_.DC = outCanvas_;
      int x = 0, y = 0;
      if (!printer.PixPerInch(x, y) || x <= 0 || y <= 0)
        throw std::runtime_error("printer resolution");
      page_.PixPerInchX = page_.PrnPixPerInchX = static_cast<int16_t>(x);
      page_.PixPerInchY = page_.PrnPixPerInchY = static_cast<int16_t>(y);
      scaleX_ = scaleY_ = 1.0;
      SetMargins(marginLeft_, marginTop_, marginRight_, marginBottom_);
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
  // Drawn on unseen: the graphics are loaded for it, as a print that fails
  // to begin is rare.
  PreviewImage();
  outCanvas_ = viewerCanvas_.get();
  page_.DC = outCanvas_;
  pass_ = Pass::None;
}

// Points the output at the invisible recording surface, which measures with
// the printer's resolution.
void PrintJob::StartRecordingPass() {
  pass_ = Pass::Record;
  outCanvas_ = tempPrn_.get();
  page_.DC = outCanvas_;
  int x = 0, y = 0;
  bool asked = false;
  try {
    asked = printer_.PixPerInch(x, y) && x > 0 && y > 0;
  } catch (...) {
    asked = false;
  }
  if (!asked)
    x = y = 300;
  // The page size belongs with the resolution: a printer chosen while the
  // job records must not give the preview a sheet of another resolution.
  int widthPx = 0, heightPx = 0;
  bool sized = false;
  try {
    sized = asked && printer_.PageSizePx(widthPx, heightPx);
  } catch (...) {
    sized = false;
  }
  page_.PrnPageWidthPx = sized ? widthPx : 0;
  page_.PrnPageHeightPx = sized ? heightPx : 0;
  page_.PixPerInchX = page_.PrnPixPerInchX = static_cast<int16_t>(x);
  page_.PixPerInchY = page_.PrnPixPerInchY = static_cast<int16_t>(y);
  tempPrn_->setPixPerInch(x, y);
  scaleX_ = scaleY_ = 1.0;
  // The index describes a transcript of this recording alone.
  pageStarts_.Clear();
  pageIndexValid_ = transcriptName_.empty();
  // The first recorded line: it creates the transcript.
  GoXY(0, 0);
  pageStarts_.Add(0, page_.JobFont);
  page_.CurPage = 1;
  page_.PageCount = 1;
  SetMargins(marginLeft_, marginTop_, marginRight_, marginBottom_);
}

// Turns the finished recording into the preview: page 1 on the screen image,
// the page size in screen pixels, the zoom applied, the window shown.
void PrintJob::StartPreviewPass() {
  page_.TargetPage = 1;
  page_.CurPage = 1;
  pass_ = Pass::Preview;
  aborted_ = false;
  PreviewImage();
  outCanvas_ = viewerCanvas_.get();
  page_.DC = outCanvas_;
  // Texts are laid out as the printer measured them while recording.
  viewerCanvas_->setLayoutResolution(page_.PrnPixPerInchY);
  page_.PixPerInchX = static_cast<int16_t>(view_ ? view_->ScreenPixPerInchX() : 96);
  page_.PixPerInchY = static_cast<int16_t>(view_ ? view_->ScreenPixPerInchY() : 96);

  // The sheet as the printer measured it when the recording began, in the
  // resolution the recording was made with.
  const int32_t widthPx = page_.PrnPageWidthPx;
  const int32_t heightPx = page_.PrnPageHeightPx;
  const bool known = widthPx > 0 && heightPx > 0;
  if (known && page_.PrnPixPerInchX > 0 && page_.PrnPixPerInchY > 0) {
    page_.PageWidthPx = static_cast<double>(static_cast<long double>(widthPx) * page_.PixPerInchX /
                                           page_.PrnPixPerInchX);
    page_.PageHeightPx = static_cast<double>(static_cast<long double>(heightPx) *
                                            page_.PixPerInchY / page_.PrnPixPerInchY);
  }

  // The window applies the zoom its controls show (nothing is drawn yet: the
  // shown-page list is empty) and shows itself.
  if (view_)
    view_->PreviewStarting();
  else
    ApplyZoom(page_.ZoomChoice, 1.0, false);
  replaying_ = false;
  ResetOutput();
}

// "ff": ends the current page.
void PrintJob::FormFeed() {
  if (Printing() && !SkipOutput()) {
    try {
      printer_.NewPage();
    } catch (...) {
    }
  }
  page_.BoxLeft = page_.BoxTop = page_.BoxRight = page_.BoxBottom = 0;
  page_.PosX = page_.PosY = 0.0;
  if (outCanvas_)
    outCanvas_->moveTo(0, 0);
  if (aborted_)
    return;
  ++page_.CurPage;
  if (Recording()) {
    page_.PageCount = page_.CurPage;
    // The new page begins with the "ff" written next.
    if (transcriptFile_)
      pageStarts_.Add(transcriptBytes_, page_.JobFont);
    else
      pageIndexValid_ = false;
  }
  // A zoom redraw of the shown page starts in the font the page began with.
  if (Previewing() && page_.CurPage == page_.TargetPage)
    shownPageFont_ = page_.JobFont;
  ShowPageStatus();
  Record(CommandId::FormFeed, {});
}

// "end": finishes the current pass. A print ends its document and releases
// the window; a recording becomes the preview.
void PrintJob::EndPass() {
  const Pass ended = pass_;
  if (ended == Pass::Print) {
    peldo::JobPrinter& printer = printer_;
    try {
      if (aborted_) {
        printer.AbortDoc();
        // Stopped by the user, or by a transcript that could not be read.
        if (!transcriptFailed_)
          peldo::ReportFailure(peldo::FailureCode::Cancelled, "cancelled");
      } else if (pageIncomplete_) {
        printer.AbortDoc();  // the reason was told when the page lost a part
      } else {
        printer.EndDoc();  // reports why when it fails
      }
    } catch (...) {
    }
  }
  if (ProgressVisible())
    progress_->Close();
  ShowPageStatus();
  outCanvas_ = viewerCanvas_.get();
  page_.DC = outCanvas_;
  if (ended == Pass::Print) {
    pass_ = Pass::None;
    if (onPrintEnded_ && releaseAfterPrint_)
      onPrintEnded_();
  } else if (ended == Pass::Record) {
    pass_ = Pass::None;
    // What is still buffered must reach the disk too, or the last pages are
    // missing from a preview that claims them.
    FlushTranscript();
    // A job without its whole transcript has no preview: it would show pages
    // it cannot draw and print part of the job as if it were all.
    if (transcriptFailed_)
      return;
    StartPreviewPass();
    // The replay of page 1 runs the transcript through ExecuteCommand: the
    // one place where the interpreter re-enters itself.
    ReplayTranscript();
  }
}

// Starts output again from page 1: an empty sheet and list in the preview,
// the position at the corner in every pass.
void PrintJob::ResetOutput() {
  if (Previewing()) {
    if (peldo::RasterImage* image = PreviewImage())
      image->Clear();
    shownPageList_.clear();
    shownPageListBytes_ = 0;
    shownPageListComplete_ = true;
    shownPageFont_.reset();
    ForgetShownTexts();
    page_.CurPage = 1;
  }
  page_.BoxLeft = page_.BoxTop = page_.BoxRight = page_.BoxBottom = 0;
  page_.PosX = page_.PosY = 0.0;
  if (outCanvas_)
    outCanvas_->moveTo(0, 0);
}

std::string PrintJob::StatusText() const {
  return "Seite: " + std::to_string(page_.TargetPage) + " von " + std::to_string(page_.PageCount);
}

void PrintJob::ShowPageStatus() {
  if (Previewing() && view_)
    view_->SetPageStatus(StatusText());
  if (ProgressVisible()) {
    std::string status = "Seite " + std::to_string(page_.CurPage);
    // A print of the recorded job knows how many pages there are: the bar
    // follows the position on the page, the line tells how far the job is.
    if (Printing() && !transcriptName_.empty() && pageStarts_.Pages() > 0)
      status += " von " + std::to_string(pageStarts_.Pages());
    progress_->SetStatusText(status + " wird aufbereitet");
  }
}

// Runs the transcript through the interpreter from its first line, up to the
// end of the target page (every page when TargetPage is 0), then ends the
// pass.
void PrintJob::ReplayTranscript() {
  BusyScope busy(*this);
  // The file stays open for the job's life (it has no name to reopen it by
  // once closed); what is buffered goes to it before it is read back.
  FlushTranscript();
  {
    peldo::TranscriptReader reader(transcriptName_);
    if (!transcriptFailed_ && (transcriptName_.empty() || !reader.IsOpen()))
      FailTranscript("cannot read the job's transcript back");
    // Every pass that began a printer document ends it: without the
    // transcript a print has nothing true to show, and is aborted.
    if (transcriptFailed_) {
      if (Printing())
        aborted_ = true;
      EndPass();
      return;
    }
    page_.CurPage = 1;
    std::string line;
    while (reader.Next(line)) {
      ExecuteCommand(line);
      if ((page_.TargetPage > 0 && page_.CurPage > page_.TargetPage) || aborted_)
        break;
    }
    if (reader.Failed()) {
      FailTranscript("cannot read the job's transcript back");
      if (Printing())
        aborted_ = true;
    }
  }
  EndPass();
}

bool PrintJob::FlushTranscript() {
  if (transcriptFile_ && !transcriptFailed_ && !transcriptBuffer_.Flush())
    FailTranscript("cannot write the job's transcript in '" + peldo::TempDirectory() + "'");
  return !transcriptFailed_;
}

void PrintJob::DropTranscriptBuffer(bool close) {
  if (!transcriptFile_)
    return;
  transcriptBuffer_.Drop();
  __fpurge(transcriptFile_);
  if (close) {
    std::fclose(transcriptFile_);
    transcriptFile_ = nullptr;
  }
}

// Closes the transcript and removes it from disk.
void PrintJob::DeleteTranscript() {
  if (transcriptFile_) {
    std::fclose(transcriptFile_);
    transcriptFile_ = nullptr;
  }
  if (!transcriptName_.empty()) {
    // An unnamed transcript went with its descriptor.
    if (!peldo::IsUnnamedTempPath(transcriptName_))
      ::unlink(transcriptName_.c_str());
    transcriptName_.clear();
  }
}

void PrintJob::ShowPage(int16_t page) {
  if (!Previewing() || page == page_.TargetPage)
    return;
  BusyScope busy(*this);
  page_.TargetPage = page;
  ResetOutput();
  // Page 1 is read from the start in any case.
  if (page > 1 && Indexed(page))
    ReplayFromPage(page);
  else
    ReplayTranscript();
  ShowPageStatus();
  if (view_)
    view_->ShownPageChanged();
}

bool PrintJob::Indexed(int page) const {
  return usePageIndex_ && pageIndexValid_ && page >= 1 && page <= pageStarts_.Pages() &&
         pageStarts_.Pages() == page_.PageCount && !transcriptName_.empty();
}

// The state a replay from the start would have reached where the page
// begins: the page before it counted, its font applied (in the preview the
// shown-page list does not take that line, the page not being the shown
// one yet). The page's own "ff" then starts it as always.
void PrintJob::ReplayFromPage(int16_t page) {
  BusyScope busy(*this);
  // Flushed, not closed: the transcript has no name to reopen it by.
  FlushTranscript();
  {
    peldo::TranscriptReader reader(transcriptName_);
    // A transcript that cannot be read is the full replay's to report.
    if (transcriptFailed_ || !reader.IsOpen() || !reader.Seek(pageStarts_.Offset(page))) {
      page_.CurPage = 1;
      ReplayTranscript();
      return;
    }
    page_.CurPage = static_cast<int16_t>(page - 1);
    if (const std::optional<peldo::Font> font = pageStarts_.StartFont(page))
      ApplyFont(*font);
    std::string line;
    while (reader.Next(line)) {
      ExecuteCommand(line);
      if ((page_.TargetPage > 0 && page_.CurPage > page_.TargetPage) || aborted_)
        break;
    }
    if (reader.Failed())
      FailTranscript("cannot read the job's transcript back");
  }
  EndPass();
}

bool PrintJob::PrintPages(int16_t first, int16_t last) {
  if (!Previewing() || first < 1 || last < first || last > page_.PageCount || !Indexed(last))
    return false;
  BusyScope busy(*this);
  // A call of its own: "fehler" tells of this print.
  peldo::StartCall();
  const int16_t shown = page_.TargetPage;
  // A print counts no pages for the job; the preview goes on with its own.
  const int16_t pageCount = page_.PageCount;
  releaseAfterPrint_ = false;
  pass_ = Pass::None;
  bool printed = false;
  try {
    StartJob(1);
    if (Printing()) {
      // Flushed, not closed: the transcript has no name to reopen it by.
      FlushTranscript();
      peldo::TranscriptReader reader(transcriptName_);
      // The first page's own "ff" is left out: it would end a page of this
      // document before anything is on it. So is the "ff" that ends the last.
      const int64_t end = last < pageStarts_.Pages() ? pageStarts_.Offset(last + 1) : -1;
      std::string line;
      bool ready = !transcriptFailed_ && reader.IsOpen() && reader.Seek(pageStarts_.Offset(first));
      if (ready && first > 1) {
        ready = reader.Next(line);
        page_.CurPage = first;
        if (const std::optional<peldo::Font> font = pageStarts_.StartFont(first))
          ApplyFont(*font);
        ShowPageStatus();
      }
      while (ready && reader.Offset() != end && reader.Next(line)) {
        ExecuteCommand(line);
        if (aborted_)
          break;
      }
      if (reader.Failed()) {
        FailTranscript("cannot read the job's transcript back");
        ready = false;
      }
      printed = ready && !aborted_;
      if (!ready)
        aborted_ = true;
      EndPass();
    }
  } catch (...) {
    AbandonPrint();
    printed = false;
  }
  releaseAfterPrint_ = true;
  page_.PageCount = pageCount;
  RestorePreview(shown);
  return printed;
}

void PrintJob::RestorePreview(int16_t page) {
  pass_ = Pass::Preview;
  aborted_ = false;
  outCanvas_ = viewerCanvas_.get();
  page_.DC = outCanvas_;
  page_.PixPerInchX = static_cast<int16_t>(view_ ? view_->ScreenPixPerInchX() : 96);
  page_.PixPerInchY = static_cast<int16_t>(view_ ? view_->ScreenPixPerInchY() : 96);
  ApplyZoom(appliedZoom_, devicePixelRatio_, false);
  page_.TargetPage = 0;
  ShowPage(page < 1 ? 1 : page);
}

void PrintJob::PrintFromPreview() {
  // A call of its own: "fehler" tells of this print.
  peldo::StartCall();
  BusyScope busy(*this);
  pass_ = Pass::None;
  StartJob(1);
  ReplayTranscript();
}

void PrintJob::AbandonPrint() {
  if (!Printing())
    return;
  aborted_ = true;
  try {
    printer_.AbortDoc();
  } catch (...) {
  }
  pass_ = Pass::None;
}

// The job's own surfaces: the preview image at its design size (every applied
// zoom gives it the sheet's size, so no zoom cuts the page) and the
// invisible recording surface.
PrintJob::PrintJob(JobPrinter& printer, std::string& transcriptName)
    : transcriptName_(transcriptName), printer_(printer) {
  // A new job has no transcript yet.
  transcriptName_.clear();
  tempPrn_ = std::make_unique<peldo::Canvas>(300, 300);
  UseScreen(96, 96);
}

// The screen's resolution: the preview surface at its design size and an A4
// sheet in screen pixels at zoom 1.0.
void PrintJob::UseScreen(int pixPerInchX, int pixPerInchY) {
  page_.PixPerInchX = static_cast<int16_t>(pixPerInchX);
  page_.PixPerInchY = static_cast<int16_t>(pixPerInchY);
  page_.PageHeightPx = MmToPixelY(297);
  page_.PageWidthPx = MmToPixelX(210);
  // Made only when something draws on it before the preview gives it the
  // sheet's size: a direct print never does, and every "begin" would
  // otherwise paint 11 MB white twice.
  viewerCanvas_ = std::make_unique<peldo::Canvas>(page_.PixPerInchX, page_.PixPerInchY);
  if (viewerImage_) {
    viewerImage_->ResizeLater(kPlaceholderPx, kPlaceholderPx);
    viewerCanvas_->setBackend(viewerImage_.get());
  }
}

PrintJob::~PrintJob() {
  AbandonPrint();
  if (transcriptFile_)
    std::fclose(transcriptFile_);
}
