// Text output, fonts, the line feed and the measurements a host asks for.
#include "engine/PrintJob.h"

#include "engine/PageGeometry.h"
#include "util/util.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using peldo::CommandId;
using peldo::PrintJob;
using peldo::TextAlign;

namespace {

// The style letters of a font line: B, I, U, D in this order, in 'buffer'.
std::string_view StyleLetters(char (&buffer)[4], const peldo::Font& f) {
  size_t n = 0;
  if (f.bold())
    buffer[n++] = 'B';
  if (f.italic())
    buffer[n++] = 'I';
  if (f.underline())
    buffer[n++] = 'U';
  if (f.strikeOut())
    buffer[n++] = 'D';
  return {buffer, n};
}

}  // namespace

// "text"/"t" and _PRNTEXT.
void PrintJob::TextOutput(int16_t xMm, int16_t widthMm, std::string_view text) {
  lastText_.assign(text);
  PlaceText(xMm, widthMm);
  DrawTextBox();
}

// Places the text box: width > 0 left-aligned, 0 centred, < 0 right-aligned.
// A negative x continues from the pen (or, right-aligned, from the end of the
// previous box).
void PrintJob::PlaceText(int32_t xMm, int32_t widthMm) {
  page_.TextX = xMm;
  page_.TextWidthArg = widthMm;
  ReadPen();
  if (widthMm > 0) {
    page_.TextAlign = TextAlign::Left;
    if (xMm >= 0)
      page_.BoxLeft = peldo::Narrow16(MmToPixelX(xMm));
    page_.BoxRight = peldo::Narrow16(page_.BoxLeft + MmToPixelX(widthMm));
  } else if (widthMm == 0) {
    page_.TextAlign = TextAlign::Centre;
    const int32_t t = OutputCanvas().textWidth(lastText_) + 1;
    if (xMm >= 0)
      page_.BoxLeft = peldo::Narrow16(MmToPixelX(xMm) - t / 2);
    page_.BoxRight = peldo::Narrow16(page_.BoxLeft + t);
  } else {
    page_.TextAlign = TextAlign::Right;
    if (xMm >= 0)
      page_.BoxRight = peldo::Narrow16(MmToPixelX(xMm));
    page_.BoxLeft = peldo::Narrow16(page_.BoxRight - MmToPixelX(-static_cast<double>(widthMm)));
  }
}

// Draws lastText_ into the box on a white ground that hides what lies beneath.
void PrintJob::DrawTextBox() {
  peldo::Canvas& c = OutputCanvas();
  page_.BoxBottom = peldo::Narrow16(page_.BoxTop + c.textHeight(lastText_));
  int32_t tx = page_.BoxLeft;
  int32_t width = -1;  // measured only where the box needs it, and then once
  if (page_.TextAlign != TextAlign::Left) {
    width = c.textWidth(lastText_);
    if (page_.TextAlign == TextAlign::Centre)
      page_.BoxRight = peldo::Narrow16(page_.BoxLeft + width);
    else
      tx = page_.BoxRight - width;
  }
  if (SkipOutput()) {
    c.moveTo(page_.BoxRight, page_.BoxTop);
    return;
  }
  if (width < 0)
    c.textRect(page_.BoxLeft, page_.BoxTop, page_.BoxRight, page_.BoxBottom, peldo::Narrow16(tx),
               page_.BoxTop, lastText_);
  else
    c.textRect(page_.BoxLeft, page_.BoxTop, page_.BoxRight, page_.BoxBottom, peldo::Narrow16(tx),
               page_.BoxTop, lastText_, width);
  if (keepShownTexts_ && Previewing())
    KeepShownText(page_.BoxLeft, page_.BoxTop, page_.BoxRight, page_.BoxBottom, tx, lastText_);
  c.moveTo(page_.BoxRight, page_.BoxTop);
  Record(CommandId::Text, {page_.TextX, page_.TextWidthArg, lastText_});
}

// "textout"/"to": the text at x on the current line, without a box.
void PrintJob::TextOutAt(int16_t xMm, std::string_view text) {
  ReadPen();
  if (SkipOutput())
    return;
  peldo::Canvas& c = OutputCanvas();
  const int16_t x = peldo::Narrow16(MmToPixelX(xMm));
  c.textOut(x, page_.BoxTop, text);
  if (keepShownTexts_ && Previewing())
    KeepShownText(x, page_.BoxTop, c.penX(), page_.BoxTop + c.textHeight(text), x, text);
  c.moveTo(peldo::Narrow16(c.penX()), c.penY());
  Record(CommandId::TextOut, {xMm, text});
}

// The place of every text the preview draws, for the search's marks. Only
// the shown page's texts are drawn, so only they are kept.
void PrintJob::KeepShownText(int left, int top, int right, int bottom, int x, std::string_view text) {
  if (right <= left || bottom <= top || text.empty() || shownTextsBytes_ > shownPageListLimitBytes_)
    return;
  peldo::ShownText& shown = shownTexts_.emplace_back();
  OutputCanvas().textEdges(text, shown.text, shown.edgesPx);
  shown.x = x;
  shown.box = QRect(left, top, right - left, bottom - top);
  shownTextsBytes_ += sizeof shown + shown.edgesPx.size() * (sizeof(int) + sizeof(QChar));
}

void PrintJob::KeepShownTexts(bool keep) {
  if (keep == keepShownTexts_)
    return;
  keepShownTexts_ = keep;
  if (!keep)
    ForgetShownTexts();
  else if (Previewing())
    RedrawShownPage();
}

void PrintJob::ForgetShownTexts() {
  shownTexts_.clear();
  shownTextsBytes_ = 0;
}

// Makes the font the job's and the canvas's (at the canvas's resolution).
void PrintJob::ApplyFont(const peldo::Font& font) {
  page_.JobFont = font;
  peldo::Canvas& c = OutputCanvas();
  c.font().assign(font);
  c.fontChanged();
  if (Recording()) {
    // Measurements on the printer's canvas must match the recorded layout.
    printer_.GetCanvas().setFont(c.font());
  }
  ApplyFontSize(0);
  if (Records()) {
    char letters[4];
    Record(CommandId::Font, {page_.JobFont->name(), StyleLetters(letters, c.font()), page_.JobFont->size()});
  }
}

// Sets the job's size (0 keeps it) and scales the canvas font to the
// surface's vertical resolution and scale.
void PrintJob::ApplyFontSize(int16_t size) {
  if (!page_.JobFont)
    page_.JobFont = firstFont_;
  peldo::Font& job = *page_.JobFont;
  if (size != 0)
    job.setSize(size);
  if (job.size() < 0)
    job.setSize(std::abs(job.size()));
  // The size in points is worked out from the height: once for all below.
  const int points = job.size();
  peldo::Canvas& c = OutputCanvas();
  // Half to even, as the default rounding mode does.
  const int ppi = static_cast<int>(std::nearbyint(static_cast<long double>(page_.PixPerInchY) * scaleY_));
  c.font().setPixelsPerInch(ppi);
  c.font().setSize(points);
  c.fontChanged();
  if (Recording()) {
    peldo::Canvas& printer = printer_.GetCanvas();
    peldo::Font f = printer.font();
    f.setPixelsPerInch(ppi);
    f.setSize(c.font().size());
    printer.setFont(f);
  }
  if (size != 0)
    Record(CommandId::FontSize, {points});
}

// Moves down n line heights in tenths of a line, back to x = 0. The move is
// recorded as the position it reached, so every surface places the line
// where the recording put it.
void PrintJob::LineFeed(double lines) {
  // Whole lines, the usual feed, are whole tenths as they stand; only a
  // fraction needs the rounding (which costs more than the rest of the feed).
  const bool whole = lines > -1e9 && lines < 1e9 &&
                     static_cast<double>(static_cast<int64_t>(lines)) == lines;
  const long double tenths = whole ? static_cast<long double>(lines) * 10
                                   : std::nearbyint(static_cast<long double>(lines) * 10);
  if (tenths == 0)
    return;
  const long double n = tenths / 10;
  ReadPosition();
  GoXY(0, static_cast<double>(LineHeightMm() * n + page_.PosY));
}

// 110 % of the height of "Xy", rounded away from zero to 0.1 mm. Asked for
// every line, and it changes only with the font and the resolution.
double PrintJob::LineHeightMm() {
  const int cellPx = MeasureCanvas().textHeight("Xy");
  LineHeightMemo& m = lineHeight_;
  if (cellPx != m.cellPx || page_.PixPerInchY != m.pixPerInchY || scaleY_ != m.scaleY) {
    const double h = PixelToMmY(cellPx);
    m.mm = static_cast<double>(RoundAway(static_cast<long double>(h) * 11) / 10.0L);
    m.cellPx = cellPx;
    m.pixPerInchY = page_.PixPerInchY;
    m.scaleY = scaleY_;
  }
  return m.mm;
}

double PrintJob::TextWidthMm(std::string_view text) {
  return PixelToMmX(MeasureCanvas().textWidth(text));
}

double PrintJob::LastTextWidthMm() { return TextWidthMm(lastText_); }

// Whole lines that still fit between the position and the bottom margin.
int16_t PrintJob::RemainingLines() {
  ReadPosition();
  ReadDrawSize();
  const double lineHeight = LineHeightMm();
  if (lineHeight <= 0)
    return 0;
  const int spacePx = page_.DrawHeight - page_.BoxTop;
  RemainingLinesMemo& m = remainingLines_;
  if (m.lineHeightMm != lineHeight || m.marginTopMm != marginTop_ || m.marginBottomMm != marginBottom_ ||
      m.pixPerInchY != page_.PixPerInchY || m.scaleY != scaleY_) {
    m = RemainingLinesMemo{lineHeight, marginTop_, marginBottom_, page_.PixPerInchY, scaleY_};
  }
  RemainingLinesMemo::Slot& slot = m.bySpace[static_cast<uint32_t>(spacePx) % RemainingLinesMemo::kSlots];
  if (slot.spacePx != spacePx) {
    slot.spacePx = spacePx;
    slot.lines = peldo::WholeLines(PixelToMmY(spacePx), marginTop_, marginBottom_, lineHeight);
  }
  return slot.lines;
}
