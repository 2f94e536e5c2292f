// The job window TPrn: it carries the engine state of one print job and is
// the preview window ("Seitenansicht") in which the user looks at the job.
//
// The code is split by concern into files that share this prefix:
//   Prnform2_geometry.cpp     millimetres and pixels, position, recording, SkipOutput
//   Prnform2_text.cpp         text output, fonts, line feed, measurements
//   Prnform2_draw.cpp         lines, shapes, pictures, margins
//   Prnform2_interpreter.cpp  ExecuteCommand
//   Prnform2_lifecycle.cpp    passes, pages, transcript, replay, release
//   Prnform2_zoom.cpp         zoom, sheet centring, redraw of the shown page
//   Prnform2_window.cpp       the window: controls, buttons, keys, close
#pragma once

#include "platform/Canvas.h"
#include "platform/Picture.h"

#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QScrollArea;
class QScrollBar;
class QToolButton;
class QKeyEvent;
class QCloseEvent;
class QShowEvent;

namespace peldo {
class PageView;  // the widget behind Viewer (Prnform2_window.cpp)
}

// Rounds away from zero: 118.11 -> 119, -118.11 -> -119, 2.0 -> 2, 0.001 -> 1.
int32_t RoundAway(long double v);

// A device coordinate from a position and an offset in whole pixels: the low
// 16 bits of their sum, as the device takes them, computed without overflow
// however large the offset.
inline int16_t PixelSum16(int32_t a, int32_t b) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)));
}

// The page context: resolution, page size and the position state of a pass.
struct TPageContext {
  peldo::Canvas* DC = nullptr;    // device context of OutCanvas
  double ZoomChoice = 1.0;        // percentage of the zoom list's item / 100
  int16_t PixPerInchX = 0;        // logical resolution of the current surface
  int16_t PixPerInchY = 0;
  int16_t PrnPixPerInchX = 0;     // the printer's, from the last print or recording pass
  int16_t PrnPixPerInchY = 0;
  double PageHeightPx = 0;        // page height in screen pixels at zoom 1.0
  double PageWidthPx = 0;         // page width in screen pixels at zoom 1.0
  int16_t DrawWidth = 0;          // drawing surface, device pixels (ReadDrawSize)
  int16_t DrawHeight = 0;
  int16_t BoxLeft = 0;            // text box; also the pen as last read
  int16_t BoxTop = 0;
  int16_t BoxRight = 0;
  int16_t BoxBottom = 0;
  int32_t TextX = 0;              // x argument of the last text output, mm
  int32_t TextWidthArg = 0;       // width argument of the last text output, mm
  double PosX = 0;                // position as last read, mm on a 0.1 grid
  double PosY = 0;
  int16_t TextAlign = 0;          // 0 left, 1 centred, 2 right
  std::optional<peldo::Font> JobFont;  // the job's font; none until "begin"
  int16_t CurPage = 0;            // page the current pass is producing
  int16_t TargetPage = 0;         // 0 every page; in the preview the page shown
  int16_t PageCount = 0;          // known once the recording pass has ended
};

class TPrn : public QWidget {
 public:
  explicit TPrn(QWidget* parent = nullptr);
  ~TPrn() override;

  // ---- Controls (Prnform2_window.cpp builds them) ----------------------------
  QWidget* TopPanel = nullptr;
  QToolButton* btFirst = nullptr;
  QToolButton* btPrior = nullptr;
  QToolButton* btNext = nullptr;
  QToolButton* btLast = nullptr;
  QToolButton* btGoTo = nullptr;
  QToolButton* btPrint = nullptr;
  QToolButton* btClose = nullptr;
  QLabel* lbZoom = nullptr;
  QComboBox* Zoomlist = nullptr;
  QScrollBar* ZoomScroll = nullptr;
  QScrollArea* ScrollBox2 = nullptr;   // grey area around the sheet
  QFrame* Shadow = nullptr;            // black panel behind the sheet
  QWidget* ScrollBox1 = nullptr;       // the white sheet
  peldo::PageView* Viewer = nullptr;   // shows ViewerImage
  QWidget* BottomPanel = nullptr;
  QLabel* SeitenPanel = nullptr;
  QLabel* DatumPanel = nullptr;

  // Hidden controls the engine uses.
  peldo::Font lbFont;                  // the job's first font: Arial 10 at 96 ppi
  QImage ViewerImage;                  // the bitmap behind Viewer: the preview surface
  std::unique_ptr<peldo::Canvas> ViewerCanvas;   // canvas of Viewer
  std::unique_ptr<peldo::Canvas> TempPrn;        // the invisible recording surface
  peldo::Picture Bild1;                // the picture "bild" loaded last
  std::vector<std::string> ListBox;    // the shown-page list

  // ---- Engine fields ---------------------------------------------------------
  peldo::Canvas* OutCanvas = nullptr;
  double AppliedZoom = 1.0;
  double ScaleX = 1.0;
  double ScaleY = 1.0;
  int16_t MarginLeft = 0;
  int16_t MarginTop = 0;
  int16_t MarginRight = 0;
  int16_t MarginBottom = 0;
  bool Replaying = false;
  TPageContext Page;
  bool Printing = false;
  bool Recording = false;
  bool Previewing = false;
  bool Aborted = false;
  std::string JobTitle;
  std::string LastText;
  bool KeepPageList = true;
  char Separator = ';';

  // The font in effect when the shown page began, so that a zoom redraw
  // draws the page in the fonts it was drawn in.
  std::optional<peldo::Font> ShownPageFont;
  // The open transcript file (writing while recording), or null.
  std::FILE* TranscriptFile = nullptr;

  // ---- Geometry and position (Prnform2_geometry.cpp) -------------------------
  int32_t MmToPixelX(long double xMm) const;
  int32_t MmToPixelY(long double yMm) const;
  double PixelToMmX(long double px) const;
  double PixelToMmY(long double py) const;
  void ReadPosition();
  void GoXY(double xMm, double yMm);
  void GoRel(double dxMm, double dyMm);
  void ReadDrawSize();
  void RecordCommand(const std::string& line);
  bool SkipOutput();
  // The canvas that measures text: OutCanvas while previewing, the printer's
  // canvas otherwise.
  peldo::Canvas& MeasureCanvas();
  // OutCanvas, or the recording surface while no pass has set one, so that
  // an operation never draws through a null canvas.
  peldo::Canvas& OutputCanvas();

  // ---- Text and fonts (Prnform2_text.cpp) ------------------------------------
  // "text"/"t" and _PRNTEXT: LastText := text, PlaceText, DrawTextBox.
  void TextOutput(int16_t xMm, int16_t widthMm, const std::string& text);
  void PlaceText(int32_t xMm, int32_t widthMm);
  void DrawTextBox();
  void TextOutAt(int16_t xMm, const std::string& text);
  void ApplyFont(const peldo::Font& font);
  void ApplyFontSize(int16_t size);
  void LineFeed(double lines);
  double LineHeightMm();
  double TextWidthMm(const std::string& text);
  double LastTextWidthMm();
  int16_t RemainingLines();

  // ---- Lines, shapes, pictures, margins (Prnform2_draw.cpp) ------------------
  void TextLine(int16_t x1, int16_t x2);
  void HLine(int16_t x1, int16_t x2, int16_t percent);
  void VLine(int16_t x, int16_t percent);
  void BottomLine(int16_t x1, int16_t x2, int16_t lines);
  void LineToMm(int16_t x, int16_t y);
  void LineRel(int16_t dx, int16_t dy);
  void DrawShape(const std::string& kind, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  void DrawPicture(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const std::string& file);
  bool PlacePicture(int16_t x1, int16_t y1, int16_t x2, int16_t y2, peldo::Picture& picture);
  void SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);

  // ---- Interpreter (Prnform2_interpreter.cpp) --------------------------------
  void ExecuteCommand(const std::string& line);

  // ---- Job lifecycle (Prnform2_lifecycle.cpp) --------------------------------
  void StartJob(int16_t print);
  void StartPrintPass();
  void StartRecordingPass();
  void StartPreviewPass();
  void FormFeed();
  void EndPass();
  void ResetOutput();
  void ShowPageStatus();
  void ReplayTranscript();
  // Closes the transcript file and deletes it; empties the job file name.
  void DeleteTranscript();

  // ---- Zoom (Prnform2_zoom.cpp) ----------------------------------------------
  void ZoomlistChange(QObject* sender);
  void FormResize(QObject* sender);
  void RedrawShownPage();

  // ---- Window (Prnform2_window.cpp) ------------------------------------------
  void FormCreate();
  void FormShow();
  void FormClose();
  void FormDestroy();
  // Esc closes the window; true when the key was consumed.
  bool FormKeyDown(QKeyEvent* event);
  void btFirstClick();
  void btPriorClick();
  void btNextClick();
  void btLastClick();
  void btGoToClick();
  void btPrintClick();
  void btCloseClick();
  // Shows a page: TargetPage := page, ResetOutput, ReplayTranscript,
  // ShowPageStatus; nothing when it is the page shown.
  void ShowPage(int16_t page);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Ends the job's life: JobState 1 and the window released (destroyed once the
// pending events are handled). Nothing when JobState is below 2.
void ReleaseJobWindow();
