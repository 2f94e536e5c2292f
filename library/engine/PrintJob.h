// A print job without any window: the engine state, the millimetre and pixel
// arithmetic, the command interpreter, the passes over the job and its
// transcript. The preview window (TPrn) shows a job and forwards its buttons
// here; the library state owns the job.
//
// The code is split by concern into files that share this prefix:
//   PrintJob_geometry.cpp     millimetres and pixels, position, recording, SkipOutput
//   PrintJob_text.cpp         text output, fonts, line feed, measurements
//   PrintJob_draw.cpp         lines, shapes, pictures, margins
//   PrintJob_interpreter.cpp  ExecuteCommand
//   PrintJob_passes.cpp       passes, pages, transcript, replay
//   PrintJob_zoom.cpp         the zoom of the preview surface, redraw of the shown page
#pragma once

#include "engine/CommandTable.h"
#include "engine/JobDevices.h"
#include "engine/PageGeometry.h"
#include "engine/PageIndex.h"
#include "engine/Transcript.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/Picture.h"

#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace peldo {

// The pass over a job that now runs. A job starts with none; "begin" starts a
// print or a recording, and the end of a recording starts the preview.
enum class Pass { None, Print, Record, Preview };

// The library's job state; the numbers are those a host has always seen.
enum class JobState : int16_t { None = 0, Released = 1, Open = 2 };

// Text alignment in the box of the last text output.
enum class TextAlign : int16_t { Left = 0, Centre = 1, Right = 2 };

// A text drawn on the shown page, in sheet pixels at the applied zoom, kept
// so that the window can mark a part of it: the text as drawn, the left edge
// of its first character, where each of its UTF-16 units begins from there
// (then where it ends), and its cell cut to the box it was drawn in.
struct ShownText {
  QString text;
  int x = 0;
  std::vector<int> edgesPx;
  QRect box;
};

}  // namespace peldo

// The page context: resolution, page size and the position state of a pass.
struct TPageContext {
  peldo::Canvas* DC = nullptr;    // device context of OutCanvas
  double ZoomChoice = 1.0;        // the zoom last asked for, 1.0 for 100 %
  int16_t PixPerInchX = 0;        // logical resolution of the current surface
  int16_t PixPerInchY = 0;
  int16_t PrnPixPerInchX = 0;     // the printer's, from the last print or recording pass
  int16_t PrnPixPerInchY = 0;
  double PageHeightPx = 0;        // page height in screen pixels at zoom 1.0
  double PageWidthPx = 0;         // page width in screen pixels at zoom 1.0
  int32_t PrnPageWidthPx = 0;     // the printer's page, device pixels, from the recording pass
  int32_t PrnPageHeightPx = 0;    // (0 when the printer could not say)
  int16_t DrawWidth = 0;          // drawing surface, device pixels (ReadDrawSize)
  int16_t DrawHeight = 0;
  int16_t BoxLeft = 0;            // text box; also the pen as last read
  int16_t BoxTop = 0;
  int16_t BoxRight = 0;
  int16_t BoxBottom = 0;
  int32_t TextX = 0;              // x argument of the last text output, mm
  int32_t TextWidthArg = 0;       // width argument of the last text output, mm
  double PosX = 0;                // position as last read (ReadPosition), mm on a 0.1 grid
  double PosY = 0;
  peldo::TextAlign TextAlign = peldo::TextAlign::Left;
  std::optional<peldo::Font> JobFont;  // the job's font; none until "begin"
  int16_t CurPage = 0;            // page the current pass is producing
  int16_t TargetPage = 0;         // 0 every page; in the preview the page shown
  int16_t PageCount = 0;          // known once the recording pass has ended
};

namespace peldo {

class PrintJob {
 public:
  // The job prints on 'printer' and keeps the name of its transcript file in
  // 'transcriptName' (the library's, so that an unload still finds it).
  PrintJob(JobPrinter& printer, std::string& transcriptName);
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  // The screen the preview is shown on (its logical pixels per inch): the
  // preview surface and the sheet's size at zoom 1.0 follow it.
  void UseScreen(int pixPerInchX, int pixPerInchY);
  // The preview surface's size in pixels, also while it is not yet made.
  QSize ViewerSize() const {
    return !viewerImage_ || viewerImage_->IsNull()
               ? QSize(kPlaceholderPx, kPlaceholderPx)
               : QSize(viewerImage_->Width(), viewerImage_->Height());
  }
  // The side of the preview surface before a zoom gives it the sheet's size.
  static constexpr int kPlaceholderPx = 1681;

  // ---- What the job works with --------------------------------------------
  void SetProgress(JobProgress* progress) { progress_ = progress; }
  void SetView(JobView* view) { view_ = view; }
  JobView* View() const { return view_; }
  JobPrinter& PrinterDevice() { return printer_; }
  // Called when a print pass has ended ("end" of a direct print, or the end of
  // a print from the preview): the library releases the job's window.
  void SetOnPrintEnded(std::function<void()> f) { onPrintEnded_ = std::move(f); }

  // ---- What the library hands over at "begin" -----------------------------
  // The title of the printed document and of the progress window.
  void SetTitle(std::string_view title) { title_.assign(title); }
  const std::string& Title() const { return title_; }
  // What a PDF printer archives with the document (PDF/A, attached files).
  void SetArchive(const peldo::JobArchive& archive) { archive_ = archive; }
  const peldo::JobArchive& Archive() const { return archive_; }
  // The separator of the job's command lines.
  void SetSeparator(char sep) { separator_ = sep; }
  char Separator() const { return separator_; }
  // What the shown-page list may hold, in bytes of its lines. Past it the
  // list is dropped and a zoom draws the page again from the transcript: a
  // page of a million lines would otherwise keep them all in memory.
  void SetShownPageListLimit(size_t bytes) { shownPageListLimitBytes_ = bytes; }
  // Page changes read only the wanted page through the index; off, they
  // replay from the start (to compare the two).
  void SetUsePageIndex(bool use) { usePageIndex_ = use; }

  // ---- The state, to read -------------------------------------------------
  Pass CurrentPass() const { return pass_; }
  bool Printing() const { return pass_ == Pass::Print; }
  bool Recording() const { return pass_ == Pass::Record; }
  bool Previewing() const { return pass_ == Pass::Preview; }
  // The user (or the host's quitting) has stopped the pass.
  bool Aborted() const { return aborted_; }
  // True while the shown page is drawn again from its list.
  bool Replaying() const { return replaying_; }
  // Resolution, page size, text box, position and pages of the pass.
  const TPageContext& Page() const { return page_; }
  // The job's first font: Arial 10 at 96 ppi.
  const peldo::Font& FirstFont() const { return firstFont_; }
  // The text printed last with "text" or _PRNTEXT.
  const std::string& LastText() const { return lastText_; }
  struct MarginsMm {
    int16_t left, top, right, bottom;
  };
  MarginsMm Margins() const { return {marginLeft_, marginTop_, marginRight_, marginBottom_}; }
  double ScaleX() const { return scaleX_; }
  double ScaleY() const { return scaleY_; }
  // The lines of the shown page, as a zoom draws it again; incomplete (and
  // empty) when the page was too long to keep.
  const std::vector<std::string>& ShownPageLines() const { return shownPageList_; }
  bool ShownPageListComplete() const { return shownPageListComplete_; }
  // The font in effect when the shown page began.
  const std::optional<peldo::Font>& ShownPageFont() const { return shownPageFont_; }
  // Where each recorded page begins in the transcript, and its font; valid
  // while every write reached the file.
  const peldo::PageIndex& PageStarts() const { return pageStarts_; }
  bool PageIndexValid() const { return pageIndexValid_; }
  // The transcript could not be created or written whole.
  bool TranscriptFailed() const { return transcriptFailed_; }
  // A page of the print lacks a part it was given (texts without any face):
  // the document is not published.
  void MarkPageIncomplete() { pageIncomplete_ = true; }
  // Bytes written to the transcript so far, every line with its CR LF.
  int64_t TranscriptBytes() const { return transcriptBytes_; }
  // Where the transcript is read from; empty before the first recorded line.
  const std::string& TranscriptPath() const { return transcriptName_; }

  // ---- The pages of the preview, for its window ---------------------------
  int16_t PageCount() const { return page_.PageCount; }
  int16_t ShownPage() const { return page_.TargetPage; }
  // The shown page as drawn so far (for the window that shows it, which
  // has the graphics part loaded).
  const QImage& ShownPageImage();
  // Shows a page of the preview: ShownPage() := page, drawn from the
  // transcript; nothing when it is the page shown.
  void ShowPage(int16_t page);
  // Applies a zoom (1.0 for 100 %) to the preview surface: the scale, the
  // sheet's size and an image of that size, the font scaled to it. With
  // 'redraw' the shown page is drawn again from its list. Returns the
  // sheet's size in screen pixels.
  QSize ApplyZoom(double zoom, double devicePixelRatio, bool redraw);
  double AppliedZoom() const { return appliedZoom_; }
  QSize SheetSize() const { return {sheetWidthPx_, sheetHeightPx_}; }
  // "Seite: n von m", as the window's status bar shows it.
  std::string StatusText() const;
  // While the search marks words, the preview keeps the texts it draws on
  // the shown page; turned on, it draws the shown page again to have them.
  // Off (the default), drawing keeps nothing, and what was kept goes.
  void KeepShownTexts(bool keep);
  // The texts of the shown page as it was last drawn, in the order they
  // were drawn; a page too long to keep them all has its first ones.
  const std::vector<peldo::ShownText>& ShownTexts() const { return shownTexts_; }

  // ---- Lifetime ---------------------------------------------------------------
  // A job is busy while a call into it runs; nothing may free it then.
  bool Busy() const { return busy_ > 0; }
  class BusyScope {
   public:
    explicit BusyScope(PrintJob& job) : job_(job) { ++job_.busy_; }
    ~BusyScope() { --job_.busy_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    PrintJob& job_;
  };
  // Stops the running pass as the progress window's cancel does.
  void Abort() { aborted_ = true; }
  // Ends a print document still open without publishing it (a job given up
  // in the middle of a print).
  void AbandonPrint();

  // ---- Geometry and position (PrintJob_geometry.cpp) --------------------------
  int32_t MmToPixelX(double xMm) const;
  int32_t MmToPixelY(double yMm) const;
  double PixelToMmX(double px) const;
  double PixelToMmY(double py) const;
  // The pen into the box corner and the millimetre fields (PosX, PosY).
  void ReadPosition();
  // The pen into the box corner only, for operations that place from it.
  void ReadPen();
  void GoXY(double xMm, double yMm);
  void GoRel(double dxMm, double dyMm);
  void ReadDrawSize();
  void RecordCommand(std::string_view line);
  // True when an operation's line goes anywhere (the transcript or the
  // shown-page list): a direct print and a redraw from the list build none.
  bool Records() const { return !replaying_ && !Printing(); }
  bool SkipOutput();
  // The canvas that measures text: the output canvas while previewing, the printer's
  // canvas otherwise.
  peldo::Canvas& MeasureCanvas();
  // The pass's output canvas, or the recording surface while no pass has set one, so that
  // an operation never draws through a null canvas.
  peldo::Canvas& OutputCanvas();

  // ---- Text and fonts (PrintJob_text.cpp) -------------------------------------
  // "text"/"t" and _PRNTEXT: LastText() := text, PlaceText, DrawTextBox.
  void TextOutput(int16_t xMm, int16_t widthMm, std::string_view text);
  void PlaceText(int32_t xMm, int32_t widthMm);
  void DrawTextBox();
  void TextOutAt(int16_t xMm, std::string_view text);
  void ApplyFont(const peldo::Font& font);
  void ApplyFontSize(int16_t size);
  void LineFeed(double lines);
  double LineHeightMm();
  double TextWidthMm(std::string_view text);
  double LastTextWidthMm();
  int16_t RemainingLines();

  // ---- Lines, shapes, pictures, margins (PrintJob_draw.cpp) -------------------
  void TextLine(int16_t x1, int16_t x2);
  void HLine(int16_t x1, int16_t x2, int16_t percent);
  void VLine(int16_t x, int16_t percent);
  void BottomLine(int16_t x1, int16_t x2, int16_t lines);
  void LineToMm(int16_t x, int16_t y);
  void LineRel(int16_t dx, int16_t dy);
  void DrawShape(std::string_view kind, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  void DrawPicture(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const std::string& file);
  bool PlacePicture(int16_t x1, int16_t y1, int16_t x2, int16_t y2, peldo::Picture& picture);
  void LackOfMemoryFor(const std::string& file);
  void SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);

  // ---- Interpreter (PrintJob_interpreter.cpp) ---------------------------------
  // Runs one command line, split at the job's separator.
  void ExecuteCommand(std::string_view line);
  // Runs a command whose word has been looked up already: 'words' stand
  // after the word, on a line split at the job's separator.
  void ExecuteCommand(const CommandSpec& desc, CommandWords& words);

  // ---- Passes (PrintJob_passes.cpp) -------------------------------------------
  void StartJob(int16_t print);
  void StartPrintPass();
  void StartRecordingPass();
  void StartPreviewPass();
  void FormFeed();
  void EndPass();
  void ResetOutput();
  void ShowPageStatus();
  void ReplayTranscript();
  // Marks the transcript as failed and reports why (errno as left by the
  // call that failed).
  void FailTranscript(const std::string& what);
  // What is still buffered goes to the transcript file, so that it can be
  // read back; false when the transcript is not whole.
  bool FlushTranscript();
  // In a forked child: the transcript's buffered lines are the parent's too,
  // and are dropped unwritten; with 'close' the child's copy of the file is
  // closed as well.
  void DropTranscriptBuffer(bool close);
  // Closes the transcript file and deletes it; empties the job file name.
  void DeleteTranscript();
  // Prints every page of the previewed job in one document.
  void PrintFromPreview();
  // Prints pages first..last of the previewed job in one document, replaying
  // only those pages from the index, then shows the preview's page again.
  // False when nothing was printed (not previewing, no such pages, the
  // printer could not begin, or the print was cancelled).
  bool PrintPages(int16_t first, int16_t last);
  // The index holds 'page' and may be used (PrintPages can print up to it).
  bool Indexed(int page) const;

  // ---- Zoom (PrintJob_zoom.cpp) -----------------------------------------------
  // Draws the shown page again from the shown-page list alone.
  void RedrawShownPage();

 private:
  Pass pass_ = Pass::None;
  // True while the shown page is drawn again from its list: nothing is
  // recorded then.
  bool replaying_ = false;
  bool aborted_ = false;

  peldo::Font firstFont_;                         // Arial 10 at 96 ppi
  // The preview surface, made through the graphics part when the preview
  // first needs it (a direct print never does), and given to viewerCanvas_.
  std::unique_ptr<peldo::RasterImage> viewerImage_;
  std::unique_ptr<peldo::Canvas> viewerCanvas_;   // canvas of viewerImage_
  std::unique_ptr<peldo::Canvas> tempPrn_;        // the invisible recording surface
  peldo::Picture bild1_;                          // the picture "bild" loaded last
  std::vector<std::string> shownPageList_;
  size_t shownPageListLimitBytes_ = size_t{8} << 20;
  bool shownPageListComplete_ = true;
  size_t shownPageListBytes_ = 0;

  peldo::Canvas* outCanvas_ = nullptr;
  double appliedZoom_ = 1.0;
  double scaleX_ = 1.0;
  double scaleY_ = 1.0;
  int sheetWidthPx_ = 0;                          // the preview sheet at the applied zoom
  int sheetHeightPx_ = 0;
  int16_t marginLeft_ = 0;
  int16_t marginTop_ = 0;
  int16_t marginRight_ = 0;
  int16_t marginBottom_ = 0;
  TPageContext page_;
  std::string title_;
  peldo::JobArchive archive_;
  std::string lastText_;
  char separator_ = ';';

  // The font in effect when the shown page began, so that a zoom redraw
  // draws the page in the fonts it was drawn in.
  std::optional<peldo::Font> shownPageFont_;
  // The open transcript file (writing while recording), or null.
  std::FILE* transcriptFile_ = nullptr;
  std::string& transcriptName_;
  bool transcriptFailed_ = false;
  // A page of the print lacks a part it was given (a picture without the
  // memory to decode it, texts without any face): the document is not
  // published.
  bool pageIncomplete_ = false;
  // Bytes written to the transcript so far, every line with its CR LF.
  int64_t transcriptBytes_ = 0;
  peldo::PageIndex pageStarts_;
  // False when a write to the transcript fell short: the index then no
  // longer matches the file, and page changes replay from the start.
  bool pageIndexValid_ = false;
  bool usePageIndex_ = true;
  std::function<void()> onPrintEnded_;

  JobPrinter& printer_;
  JobProgress* progress_ = nullptr;
  JobView* view_ = nullptr;
  int busy_ = 0;

  bool ProgressVisible() const { return progress_ && progress_->Visible(); }
  // Replays the transcript from where 'page' begins, with its start font.
  void ReplayFromPage(int16_t page);
  // After a print from the preview that keeps the window: the preview pass
  // again, showing 'page'.
  void RestorePreview(int16_t page);
  // The preview surface, made at the first call; null when the graphics
  // cannot be loaded.
  peldo::RasterImage* PreviewImage();

  // Keeps a text the preview draws on the shown page (its box: right and
  // bottom outside), up to the shown-page list's limit.
  void KeepShownText(int left, int top, int right, int bottom, int x, std::string_view text);
  void ForgetShownTexts();
  bool keepShownTexts_ = false;
  std::vector<peldo::ShownText> shownTexts_;
  size_t shownTextsBytes_ = 0;

  bool releaseAfterPrint_ = true;
  double devicePixelRatio_ = 1.0;

  // The line of the operation being recorded, built here so that recording
  // allocates nothing once the buffer has grown.
  std::string recordLine_;
  // What the transcript is written through, for as long as the job lives.
  peldo::TranscriptBuffer transcriptBuffer_;
  // Records the operation as the command table writes 'id' with these
  // arguments; nothing when the job records nothing now.
  void Record(peldo::CommandId id, std::initializer_list<peldo::ArgValue> args);
  // The line height as last computed, with what it was computed from: the
  // cell height and the resolution and scale it was converted with.
  struct LineHeightMemo {
    int cellPx = -1;
    int16_t pixPerInchY = 0;
    double scaleY = 0;
    double mm = 0;
  } lineHeight_;
  // The whole lines left for each space below the position, in pixels:
  // asked after every line of a long job, at the same few dozen positions on
  // every page. The slots hold for the line height, margins, resolution and
  // scale above them; any other makes them all stale.
  struct RemainingLinesMemo {
    // A prime: positions a line height apart fall into slots of their own.
    static constexpr uint32_t kSlots = 251;
    struct Slot {
      int32_t spacePx = std::numeric_limits<int32_t>::min();  // no space is this
      int16_t lines = 0;
    };
    double lineHeightMm = -1;
    int marginTopMm = 0;
    int marginBottomMm = 0;
    int16_t pixPerInchY = 0;
    double scaleY = 0;
    std::array<Slot, kSlots> bySpace{};
  } remainingLines_;
  // Every conversion between millimetres and pixels, per axis and way: the
  // same positions are converted for every text, line and query.
  mutable ConversionMemo<int32_t> mmToPixelX_, mmToPixelY_;
  mutable ConversionMemo<double> pixelToMmX_, pixelToMmY_;
};

}  // namespace peldo
