// Lines, shapes, pictures and the page margins.
#include "engine/PrintJob.h"

#include "platform/Failure.h"
#include "util/util.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

namespace {

// y of a rule at a percentage of the text height: the product in 16 bits,
// the division truncated.
int16_t PercentOfLine(int16_t top, int16_t percent, int cellHeight) {
  const int16_t product = peldo::Narrow16(static_cast<int32_t>(percent) * cellHeight);
  return peldo::Narrow16(top + product / 100);
}

int ClampToInt(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}

}  // namespace

using peldo::CommandId;
using peldo::PrintJob;

// "line"/"l": a rule through the middle of the current text line; the pen
// stays where it was.
void PrintJob::TextLine(int16_t x1, int16_t x2) {
  if (SkipOutput())
    return;
  ReadPosition();
  peldo::Canvas& c = OutputCanvas();
  const int16_t y = peldo::Narrow16(page_.BoxTop + c.textHeight("X") / 2);
  c.moveTo(peldo::Narrow16(MmToPixelX(x1)), y);
  c.lineTo(peldo::Narrow16(MmToPixelX(x2)), y);
  c.moveTo(page_.BoxLeft, page_.BoxTop);
  ReadPosition();
  Record(CommandId::Line, {x1, x2});
}

// "hline": 0 % is the top of the text line, 100 % the bottom of its cell.
void PrintJob::HLine(int16_t x1, int16_t x2, int16_t percent) {
  if (SkipOutput())
    return;
  ReadPosition();
  peldo::Canvas& c = OutputCanvas();
  const int16_t y = PercentOfLine(page_.BoxTop, percent, c.textHeight("X"));
  c.moveTo(peldo::Narrow16(MmToPixelX(x1)), y);
  c.lineTo(peldo::Narrow16(MmToPixelX(x2)), y);
  c.moveTo(page_.BoxLeft, page_.BoxTop);
  Record(CommandId::HLine, {x1, x2, percent});
}

// "vline": down from the top of the text line by a percentage of its height.
void PrintJob::VLine(int16_t x, int16_t percent) {
  if (SkipOutput())
    return;
  ReadPosition();
  peldo::Canvas& c = OutputCanvas();
  const int16_t y = PercentOfLine(page_.BoxTop, percent, c.textHeight("X"));
  const int16_t xPx = peldo::Narrow16(MmToPixelX(x));
  c.moveTo(xPx, page_.BoxTop);
  c.lineTo(xPx, y);
  c.moveTo(page_.BoxLeft, page_.BoxTop);
  Record(CommandId::VLine, {x, percent});
}

// "bline": moves to the text line n line heights above the bottom margin and
// rules it. It records the move and the rule, never itself.
void PrintJob::BottomLine(int16_t x1, int16_t x2, int16_t lines) {
  ReadDrawSize();
  const long double y = static_cast<long double>(PixelToMmY(page_.DrawHeight)) - marginTop_ -
                        marginBottom_ - static_cast<long double>(LineHeightMm()) * lines;
  GoXY(0, static_cast<double>(std::trunc(y)));
  TextLine(x1, x2);
}

// "lineto"/"lt": from the pen to a point; the pen stays at the end, so lines chain.
void PrintJob::LineToMm(int16_t x, int16_t y) {
  if (SkipOutput())
    return;
  OutputCanvas().lineTo(peldo::Narrow16(MmToPixelX(x)), peldo::Narrow16(MmToPixelY(y)));
  Record(CommandId::LineTo, {x, y});
}

// "linerel"/"lr": from the pen by an offset, each offset in whole pixels.
void PrintJob::LineRel(int16_t dx, int16_t dy) {
  if (SkipOutput())
    return;
  ReadPosition();
  OutputCanvas().lineTo(PixelSum16(page_.BoxLeft, MmToPixelX(dx)),
                        PixelSum16(page_.BoxTop, MmToPixelY(dy)));
  Record(CommandId::LineRel, {dx, dy});
}

// "draw" and _PRNDRAW. A kind that is none of the eight words draws nothing
// but is recorded all the same, so the preview reproduces the job as given.
void PrintJob::DrawShape(std::string_view kind, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (SkipOutput())
    return;
  ReadPosition();
  peldo::Canvas& c = OutputCanvas();
  const int16_t left = peldo::Narrow16(MmToPixelX(x1));
  const int16_t top = peldo::Narrow16(MmToPixelY(y1));
  const int16_t right = peldo::Narrow16(MmToPixelX(x2));
  const int16_t bottom = peldo::Narrow16(MmToPixelY(y2));
  c.moveTo(left, top);
  const std::string k = peldo::LowerAscii(kind);
  if (k == "line" || k == "l") {
    c.lineTo(right, bottom);
  } else if (k == "elipse" || k == "e") {
    c.ellipse(left, top, right, bottom);
  } else if (k == "rect" || k == "r") {
    c.rectangle(left, top, right, bottom);
  } else if (k == "box" || k == "b") {
    c.lineTo(right, top);
    c.lineTo(right, bottom);
    c.lineTo(left, bottom);
    c.lineTo(left, top);
  }
  c.moveTo(page_.BoxLeft, page_.BoxTop);
  Record(CommandId::Draw, {k, x1, y1, x2, y2});
}

// "bild": a picture from a file. A file that cannot be loaded or sized draws
// and records nothing; the job goes on.
void PrintJob::DrawPicture(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const std::string& file) {
  if (!SkipOutput()) {
    ReadPosition();
    // Read anew in every pass: the preview and the print need the file too.
    bool placed = false;
    bool lackedMemory = false;
    try {
      placed = bild1_.Load(file) && PlacePicture(x1, y1, x2, y2, bild1_);
      lackedMemory = !placed && bild1_.LackedMemory();
    } catch (const std::bad_alloc&) {
      bild1_.Clear();
      lackedMemory = true;
    }
    if (lackedMemory)
      LackOfMemoryFor(file);  // recorded all the same: the print from the preview tries again
    else if (!placed)
      return;
    else
      OutputCanvas().moveTo(page_.BoxLeft, page_.BoxTop);
  }
  Record(CommandId::Picture, {x1, y1, x2, y2, file});
}

// A sound picture that could not be decoded or drawn for want of memory is
// no damaged file to pass over: the host learns it, and a page printed
// without it fails the job.
void PrintJob::LackOfMemoryFor(const std::string& file) {
  if (Printing())
    pageIncomplete_ = true;
  peldo::ReportFailure(peldo::FailureCode::PictureMemory,
                       "picture '" + file + "' cannot be decoded: not enough memory", Printing());
}

// Sizes the picture to the rectangle in device pixels (a bitmap is cut or
// extended, a metafile scaled, an icon refuses) and draws it at its corner.
bool PrintJob::PlacePicture(int16_t x1, int16_t y1, int16_t x2, int16_t y2, peldo::Picture& picture) {
  if (SkipOutput())
    return true;
  if (!picture.SetSize(MmToPixelX(static_cast<int32_t>(x2) - x1), MmToPixelY(static_cast<int32_t>(y2) - y1)))
    return false;
  picture.Draw(OutputCanvas(), peldo::Narrow16(MmToPixelX(x1)), peldo::Narrow16(MmToPixelY(y1)));
  return true;
}

// "rand": stores the margins and, on the printer, moves page (0, 0) to
// left/top mm from the sheet's edges. The preview is never shifted.
void PrintJob::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  marginLeft_ = peldo::Narrow16(left);
  marginTop_ = peldo::Narrow16(top);
  marginRight_ = peldo::Narrow16(right);
  marginBottom_ = peldo::Narrow16(bottom);
  if (!Printing() && !Recording())
    return;
  try {
    peldo::JobPrinter& printer = printer_;
    int offsetX = 0;
    int offsetY = 0;
    if (printer.PrintingOffset(offsetX, offsetY))
      printer.SetViewportOrigin(ClampToInt(static_cast<int64_t>(MmToPixelX(left)) - offsetX),
                                ClampToInt(static_cast<int64_t>(MmToPixelY(top)) - offsetY));
  } catch (...) {
    // A driver that fails here leaves the origin at the printable corner.
  }
}
