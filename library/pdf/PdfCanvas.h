// The canvas backend that draws on the pages of a PdfWriter: content
// operators written directly, in device pixels under one page transform,
// each state (colour, font, line width) set only when it changes, texts that
// follow one another in one BT ... ET, and the white ground
// of a text or a filled shape painted only where something lies beneath it.
#pragma once

#include "platform/Canvas.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace peldo {

class FontFace;
class PagePainter;
class PdfWriter;
struct PdfImage;

class PdfCanvas : public CanvasBackend {
 public:
  // Pages of widthPt x heightPt points, drawn at pixPerInch device pixels;
  // device (0, 0) lies offsetX, offsetY pixels into the sheet (the corner of
  // a printer's printable area).
  PdfCanvas(PdfWriter& writer, int pixPerInch, double widthPt, double heightPt, int offsetX = 0,
            int offsetY = 0);
  ~PdfCanvas() override;

  void BeginPage();
  bool EndPage();

  void Line(int x0, int y0, int x1, int y1) override;
  void Shape(int left, int top, int right, int bottom, bool ellipse) override;
  void FillWhite(int left, int top, int right, int bottom) override;
  void Text(const TextRun& run) override;
  void Image(int x, int y, const QImage& image) override;
  QPainter* Painter() override;
  // An image's pixels at their own size, the top-left corner at (x, y).
  void PlaceImage(int x, int y, PdfImage image);

  // For the metafile player's engine: what it draws is marked as lying on
  // the page, and the state it leaves behind is forgotten.
  void Mark(int left, int top, int right, int bottom);
  // The sheet in device pixels, from its top-left corner to its bottom-right:
  // nothing drawn outside it is ever seen.
  void SheetPx(double& left, double& top, double& right, double& bottom) const {
    left = -offsetX_, top = -offsetY_, right = widthPx_ - offsetX_, bottom = heightPx_ - offsetY_;
  }
  void StateUnknown();
  // The page's content, outside any text object, for graphics operators.
  std::string& Content();
  PdfWriter& Writer() { return writer_; }
  // "r g b rg" (or "g" for greys) for a fill, upper case for a stroke.
  static void AppendColour(std::string& out, uint32_t rgb, bool stroke);
  // Page coordinates and colours: a thousandth of a point is finer than any
  // device.
  static void AppendReal(std::string& out, double v);

 private:
  bool Covered(int left, int top, int right, int bottom) const;
  void EndText();
  void SetFill(uint32_t rgb);
  void SetStroke(uint32_t rgb);
  void SetPenWidth();
  void RectPath(int left, int top, int right, int bottom);

  PdfWriter& writer_;
  int pixPerInch_;
  double widthPt_;
  double heightPt_;
  int widthPx_;
  int heightPx_;
  int offsetX_;
  int offsetY_;

  // What is set in the page's graphics state; -1 unknown.
  int64_t fill_ = -1;
  int64_t stroke_ = -1;
  bool penWidthSet_ = false;
  int fontIndex_ = -1;  // the writer's font set, -1 none
  int fontSize_ = 0;
  // An open text object, and where its last text started (device pixels,
  // the baseline).
  bool inText_ = false;
  bool textPlaced_ = false;
  double textX_ = 0;
  int textY_ = 0;

  // Cells of the page that something has been drawn on, so that a white
  // ground is painted only where it hides something; Mark takes its right
  // and bottom edges as part of the area.
  int cellPx_;
  int cols_;
  int rows_;
  std::vector<uint64_t> cells_;  // by word of a row, then row: a column's rows in a run
  int wordsPerRow_;
  int markedTop_ = 0;  // the rows marked on this page, none while top > bottom
  int markedBottom_ = -1;
  std::vector<int> lowestRow_;  // the lowest row marked in each word of a row

  std::unique_ptr<PagePainter> painter_;  // for metafiles, made at first need
};

}  // namespace peldo
