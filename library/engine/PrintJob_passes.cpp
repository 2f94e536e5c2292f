// The life of a job: the print, recording and preview passes, pages, the job
// transcript and its replay.
#include "engine/PrintJob.h"

#include "engine/Transcript.h"
#include "platform/Failure.h"
#include "platform/TempFile.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>

using peldo::CommandId;
using peldo::Pass;
using peldo::PrintJob;

// Resets the job and starts its first pass: print (print != 0) or record.
void PrintJob::StartJob(int16_t print) {
  CurrentPass = print != 0 ? Pass::Print : Pass::Record;
  Page.CurPage = 1;
  Page.TargetPage = 0;
  Page.PageCount = 0;
  Aborted = false;
  // A job restarted by the print button keeps the font it has.
  if (!Page.JobFont)
    Page.JobFont = lbFont;
  if (Printing())
    StartPrintPass();
  else
    StartRecordingPass();
  ApplyFont(*Page.JobFont);
  ReadDrawSize();
  ResetOutput();
  if (progress_) {
    const auto heightMm = static_cast<int32_t>(PixelToMmY(Page.DrawHeight));
    progress_->Open("Ausgabe: " + JobTitle, heightMm, true);
  }
  ShowPageStatus();
}

// Begins the printer document and points the output at the printer. When the
// printer cannot start, the job goes on without output onto the preview
// image, which is never shown.
void PrintJob::StartPrintPass() {
  peldo::JobPrinter& printer = printer_;
  CurrentPass = Pass::Print;
  PageIncomplete = false;
  bool begun = false;
  try {
    printer.SetTitle(JobTitle);
    printer.SetArchive(JobArchive);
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
  CurrentPass = Pass::None;
}

// Points the output at the invisible recording surface, which measures with
// the printer's resolution.
void PrintJob::StartRecordingPass() {
  CurrentPass = Pass::Record;
  OutCanvas = TempPrn.get();
  Page.DC = OutCanvas;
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
  Page.PrnPageWidthPx = sized ? widthPx : 0;
  Page.PrnPageHeightPx = sized ? heightPx : 0;
  Page.PixPerInchX = Page.PrnPixPerInchX = static_cast<int16_t>(x);
  Page.PixPerInchY = Page.PrnPixPerInchY = static_cast<int16_t>(y);
  TempPrn->setPixPerInch(x, y);
  ScaleX = ScaleY = 1.0;
  // The index describes a transcript of this recording alone.
  PageStarts.Clear();
  PageIndexValid = TranscriptName.empty();
  // The first recorded line: it creates the transcript.
  GoXY(0, 0);
  PageStarts.Add(0, Page.JobFont);
  Page.CurPage = 1;
  Page.PageCount = 1;
  SetMargins(MarginLeft, MarginTop, MarginRight, MarginBottom);
}

// Turns the finished recording into the preview: page 1 on the screen image,
// the page size in screen pixels, the zoom applied, the window shown.
void PrintJob::StartPreviewPass() {
  Page.TargetPage = 1;
  Page.CurPage = 1;
  CurrentPass = Pass::Preview;
  Aborted = false;
  OutCanvas = ViewerCanvas.get();
  Page.DC = OutCanvas;
  // Texts are laid out as the printer measured them while recording.
  ViewerCanvas->setLayoutResolution(Page.PrnPixPerInchY);
  Page.PixPerInchX = static_cast<int16_t>(view_ ? view_->ScreenPixPerInchX() : 96);
  Page.PixPerInchY = static_cast<int16_t>(view_ ? view_->ScreenPixPerInchY() : 96);

  // The sheet as the printer measured it when the recording began, in the
  // resolution the recording was made with.
  const int32_t widthPx = Page.PrnPageWidthPx;
  const int32_t heightPx = Page.PrnPageHeightPx;
  const bool known = widthPx > 0 && heightPx > 0;
  if (known && Page.PrnPixPerInchX > 0 && Page.PrnPixPerInchY > 0) {
    Page.PageWidthPx = static_cast<double>(static_cast<long double>(widthPx) * Page.PixPerInchX /
                                           Page.PrnPixPerInchX);
    Page.PageHeightPx = static_cast<double>(static_cast<long double>(heightPx) *
                                            Page.PixPerInchY / Page.PrnPixPerInchY);
  }

  // The window applies the zoom its controls show (nothing is drawn yet: the
  // shown-page list is empty) and shows itself.
  if (view_)
    view_->PreviewStarting();
  else
    ApplyZoom(Page.ZoomChoice, 1.0, false);
  Replaying = false;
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
  Page.BoxLeft = Page.BoxTop = Page.BoxRight = Page.BoxBottom = 0;
  Page.PosX = Page.PosY = 0.0;
  if (OutCanvas)
    OutCanvas->moveTo(0, 0);
  if (Aborted)
    return;
  ++Page.CurPage;
  if (Recording()) {
    Page.PageCount = Page.CurPage;
    // The new page begins with the "ff" written next.
    if (TranscriptFile)
      PageStarts.Add(TranscriptBytes, Page.JobFont);
    else
      PageIndexValid = false;
  }
  // A zoom redraw of the shown page starts in the font the page began with.
  if (Previewing() && Page.CurPage == Page.TargetPage)
    ShownPageFont = Page.JobFont;
  ShowPageStatus();
  Record(CommandId::FormFeed, {});
}

// "end": finishes the current pass. A print ends its document and releases
// the window; a recording becomes the preview.
void PrintJob::EndPass() {
  const Pass ended = CurrentPass;
  if (ended == Pass::Print) {
    peldo::JobPrinter& printer = printer_;
    try {
      if (Aborted) {
        printer.AbortDoc();
        // Stopped by the user, or by a transcript that could not be read.
        if (!TranscriptFailed)
          peldo::ReportFailure(peldo::FailureCode::Cancelled, "cancelled");
      } else if (PageIncomplete) {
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
  OutCanvas = ViewerCanvas.get();
  Page.DC = OutCanvas;
  if (ended == Pass::Print) {
    CurrentPass = Pass::None;
    if (OnPrintEnded && releaseAfterPrint_)
      OnPrintEnded();
  } else if (ended == Pass::Record) {
    CurrentPass = Pass::None;
    // What is still buffered must reach the disk too, or the last pages are
    // missing from a preview that claims them.
    if (TranscriptFile && !TranscriptFailed && std::fflush(TranscriptFile) != 0)
      FailTranscript("cannot write the job's transcript in '" + peldo::TempDirectory() + "'");
    // A job without its whole transcript has no preview: it would show pages
    // it cannot draw and print part of the job as if it were all.
    if (TranscriptFailed)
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
    ViewerCanvas->flush();
    ViewerImage.fill(Qt::white);
    ListBox.clear();
    ShownPageListBytes = 0;
    ShownPageListComplete = true;
    ShownPageFont.reset();
    Page.CurPage = 1;
  }
  Page.BoxLeft = Page.BoxTop = Page.BoxRight = Page.BoxBottom = 0;
  Page.PosX = Page.PosY = 0.0;
  if (OutCanvas)
    OutCanvas->moveTo(0, 0);
}

void PrintJob::ShowPageStatus() {
  if (Previewing() && view_)
    view_->SetPageStatus("Seite: " + std::to_string(Page.TargetPage) + " von " +
                         std::to_string(Page.PageCount));
  if (ProgressVisible()) {
    std::string status = "Seite " + std::to_string(Page.CurPage);
    // A print of the recorded job knows how many pages there are: the bar
    // follows the position on the page, the line tells how far the job is.
    if (Printing() && !TranscriptName.empty() && PageStarts.Pages() > 0)
      status += " von " + std::to_string(PageStarts.Pages());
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
  if (TranscriptFile && !TranscriptFailed && std::fflush(TranscriptFile) != 0)
    FailTranscript("cannot write the job's transcript in '" + peldo::TempDirectory() + "'");
  {
    peldo::TranscriptReader reader(TranscriptName);
    if (!TranscriptFailed && (TranscriptName.empty() || !reader.IsOpen()))
      FailTranscript("cannot read the job's transcript back");
    // Every pass that began a printer document ends it: without the
    // transcript a print has nothing true to show, and is aborted.
    if (TranscriptFailed) {
      if (Printing())
        Aborted = true;
      EndPass();
      return;
    }
    Page.CurPage = 1;
    std::string line;
    while (reader.Next(line)) {
      ExecuteCommand(line);
      if ((Page.TargetPage > 0 && Page.CurPage > Page.TargetPage) || Aborted)
        break;
    }
    if (reader.Failed()) {
      FailTranscript("cannot read the job's transcript back");
      if (Printing())
        Aborted = true;
    }
  }
  EndPass();
}

// Closes the transcript and removes it from disk.
void PrintJob::DeleteTranscript() {
  if (TranscriptFile) {
    std::fclose(TranscriptFile);
    TranscriptFile = nullptr;
  }
  if (!TranscriptName.empty()) {
    // An unnamed transcript went with its descriptor.
    if (!peldo::IsUnnamedTempPath(TranscriptName))
      ::unlink(TranscriptName.c_str());
    TranscriptName.clear();
  }
}

void PrintJob::ShowPage(int16_t page) {
  if (!Previewing() || page == Page.TargetPage)
    return;
  BusyScope busy(*this);
  Page.TargetPage = page;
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
  return UsePageIndex && PageIndexValid && page >= 1 && page <= PageStarts.Pages() &&
         PageStarts.Pages() == Page.PageCount && !TranscriptName.empty();
}

// The state a replay from the start would have reached where the page
// begins: the page before it counted, its font applied (in the preview the
// shown-page list does not take that line, the page not being the shown
// one yet). The page's own "ff" then starts it as always.
void PrintJob::ReplayFromPage(int16_t page) {
  BusyScope busy(*this);
  // Flushed, not closed: the transcript has no name to reopen it by.
  if (TranscriptFile && !TranscriptFailed && std::fflush(TranscriptFile) != 0)
    FailTranscript("cannot write the job's transcript in '" + peldo::TempDirectory() + "'");
  {
    peldo::TranscriptReader reader(TranscriptName);
    // A transcript that cannot be read is the full replay's to report.
    if (TranscriptFailed || !reader.IsOpen() || !reader.Seek(PageStarts.Offset(page))) {
      Page.CurPage = 1;
      ReplayTranscript();
      return;
    }
    Page.CurPage = static_cast<int16_t>(page - 1);
    if (const std::optional<peldo::Font> font = PageStarts.StartFont(page))
      ApplyFont(*font);
    std::string line;
    while (reader.Next(line)) {
      ExecuteCommand(line);
      if ((Page.TargetPage > 0 && Page.CurPage > Page.TargetPage) || Aborted)
        break;
    }
    if (reader.Failed())
      FailTranscript("cannot read the job's transcript back");
  }
  EndPass();
}

bool PrintJob::PrintPages(int16_t first, int16_t last) {
  if (!Previewing() || first < 1 || last < first || last > Page.PageCount || !Indexed(last))
    return false;
  BusyScope busy(*this);
  // A call of its own: "fehler" tells of this print.
  peldo::StartCall();
  const int16_t shown = Page.TargetPage;
  // A print counts no pages for the job; the preview goes on with its own.
  const int16_t pageCount = Page.PageCount;
  releaseAfterPrint_ = false;
  CurrentPass = Pass::None;
  bool printed = false;
  try {
    StartJob(1);
    if (Printing()) {
      // Flushed, not closed: the transcript has no name to reopen it by.
      if (TranscriptFile && !TranscriptFailed && std::fflush(TranscriptFile) != 0)
        FailTranscript("cannot write the job's transcript in '" + peldo::TempDirectory() + "'");
      peldo::TranscriptReader reader(TranscriptName);
      // The first page's own "ff" is left out: it would end a page of this
      // document before anything is on it. So is the "ff" that ends the last.
      const int64_t end = last < PageStarts.Pages() ? PageStarts.Offset(last + 1) : -1;
      std::string line;
      bool ready = !TranscriptFailed && reader.IsOpen() && reader.Seek(PageStarts.Offset(first));
      if (ready && first > 1) {
        ready = reader.Next(line);
        Page.CurPage = first;
        if (const std::optional<peldo::Font> font = PageStarts.StartFont(first))
          ApplyFont(*font);
        ShowPageStatus();
      }
      while (ready && reader.Offset() != end && reader.Next(line)) {
        ExecuteCommand(line);
        if (Aborted)
          break;
      }
      if (reader.Failed()) {
        FailTranscript("cannot read the job's transcript back");
        ready = false;
      }
      printed = ready && !Aborted;
      if (!ready)
        Aborted = true;
      EndPass();
    }
  } catch (...) {
    AbandonPrint();
    printed = false;
  }
  releaseAfterPrint_ = true;
  Page.PageCount = pageCount;
  RestorePreview(shown);
  return printed;
}

void PrintJob::RestorePreview(int16_t page) {
  CurrentPass = Pass::Preview;
  Aborted = false;
  OutCanvas = ViewerCanvas.get();
  Page.DC = OutCanvas;
  Page.PixPerInchX = static_cast<int16_t>(view_ ? view_->ScreenPixPerInchX() : 96);
  Page.PixPerInchY = static_cast<int16_t>(view_ ? view_->ScreenPixPerInchY() : 96);
  ApplyZoom(AppliedZoom, devicePixelRatio_, false);
  Page.TargetPage = 0;
  ShowPage(page < 1 ? 1 : page);
}

void PrintJob::PrintFromPreview() {
  // A call of its own: "fehler" tells of this print.
  peldo::StartCall();
  BusyScope busy(*this);
  CurrentPass = Pass::None;
  StartJob(1);
  ReplayTranscript();
}

void PrintJob::AbandonPrint() {
  if (!Printing())
    return;
  Aborted = true;
  try {
    printer_.AbortDoc();
  } catch (...) {
  }
  CurrentPass = Pass::None;
}

// The job's own surfaces: the preview image at its design size (every applied
// zoom gives it the sheet's size, so no zoom cuts the page) and the
// invisible recording surface.
PrintJob::PrintJob(JobPrinter& printer, std::string& transcriptName)
    : TranscriptName(transcriptName), printer_(printer) {
  // A new job has no transcript yet.
  TranscriptName.clear();
  TempPrn = std::make_unique<peldo::Canvas>(300, 300);
  UseScreen(96, 96);
}

// The screen's resolution: the preview surface at its design size and an A4
// sheet in screen pixels at zoom 1.0.
void PrintJob::UseScreen(int pixPerInchX, int pixPerInchY) {
  Page.PixPerInchX = static_cast<int16_t>(pixPerInchX);
  Page.PixPerInchY = static_cast<int16_t>(pixPerInchY);
  Page.PageHeightPx = MmToPixelY(297);
  Page.PageWidthPx = MmToPixelX(210);
  if (ViewerCanvas)
    ViewerCanvas->flush();
  // Made only when something draws on it before the preview gives it the
  // sheet's size: a direct print never does, and every "begin" would
  // otherwise paint 11 MB white twice.
  ViewerImage = QImage();
  ViewerCanvas = std::make_unique<peldo::Canvas>(&ViewerImage, QSize(kPlaceholderPx, kPlaceholderPx),
                                                 Page.PixPerInchX, Page.PixPerInchY);
}

PrintJob::~PrintJob() {
  AbandonPrint();
  if (TranscriptFile)
    std::fclose(TranscriptFile);
}
