#include "pdf/PdfCanvas.h"

#include "platform/FontMetrics.h"
#include "pdf/PdfWriter.h"

#include "platform/Graphics.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace peldo {

namespace {

void Real(std::string& out, double v) { PdfAppendReal(out, v, 3); }

}  // namespace

void PdfCanvas::AppendReal(std::string& out, double v) { Real(out, v); }

void PdfCanvas::AppendColour(std::string& out, uint32_t rgb, bool stroke) {
  const int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
  if (r == g && g == b) {
    Real(out, r / 255.0);
    out += stroke ? " G\n" : " g\n";
    return;
  }
  Real(out, r / 255.0);
  out += ' ';
  Real(out, g / 255.0);
  out += ' ';
  Real(out, b / 255.0);
  out += stroke ? " RG\n" : " rg\n";
}

namespace {

// The bits of cells c0 to c1 that fall into word w of a row.
inline uint64_t RowMask(int w, int c0, int c1) {
  uint64_t mask = ~uint64_t{0};
  if (w == (c0 >> 6))
    mask &= ~uint64_t{0} << (c0 & 63);
  if (w == (c1 >> 6) && (c1 & 63) != 63)
    mask &= (uint64_t{1} << ((c1 & 63) + 1)) - 1;
  return mask;
}

// The height of a row of cells, in device pixels.
constexpr int kRowPx = 4;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

}  // namespace

// ---- PdfCanvas ------------------------------------------------------------------

PdfCanvas::PdfCanvas(PdfWriter& writer, int pixPerInch, double widthPt, double heightPt,
                     int offsetX, int offsetY)
    : writer_(writer), pixPerInch_(pixPerInch > 0 ? pixPerInch : 300), widthPt_(widthPt),
      heightPt_(heightPt), offsetX_(offsetX), offsetY_(offsetY) {
  widthPx_ = static_cast<int>(std::ceil(widthPt_ * pixPerInch_ / 72.0));
  heightPx_ = static_cast<int>(std::ceil(heightPt_ * pixPerInch_ / 72.0));
  // Cells four device pixels high, so that the text of the line above does
  // not count as beneath a box even in small print (a gap of 3 pixels will
  // do), and about 0.7 mm wide.
  cellPx_ = std::max(1, pixPerInch_ / 37);
  cols_ = widthPx_ / cellPx_ + 1;
  rows_ = heightPx_ / kRowPx + 1;
  wordsPerRow_ = (cols_ + 63) / 64;
  cells_.assign(static_cast<size_t>(wordsPerRow_) * rows_, 0);
  lowestRow_.assign(static_cast<size_t>(wordsPerRow_), -1);
}

PdfCanvas::~PdfCanvas() = default;

std::string& PdfCanvas::Content() {
  EndText();
  return writer_.Content();
}

void PdfCanvas::EndText() {
  if (!inText_)
    return;
  inText_ = false;
  writer_.Content() += "ET\n";
}

void PdfCanvas::BeginPage() {
  // A page still open is ended by the writer: its text object first.
  EndText();
  writer_.BeginPage(widthPt_, heightPt_);
  // What a column of words has marked lies between the page's top mark and
  // the column's lowest.
  for (int w = 0; w < wordsPerRow_; ++w) {
    const int lowest = lowestRow_[static_cast<size_t>(w)];
    if (lowest >= markedTop_) {
      uint64_t* const column = &cells_[static_cast<size_t>(w) * rows_];
      std::fill(column + markedTop_, column + lowest + 1, 0);
    }
  }
  markedTop_ = rows_;
  markedBottom_ = -1;
  std::fill(lowestRow_.begin(), lowestRow_.end(), -1);
  // Device pixels, y down, from the sheet's top-left corner; lines one
  // device pixel wide.
  std::string& out = writer_.Content();
  const double s = 72.0 / pixPerInch_;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, s, std::chars_format::fixed, 9);
  std::string scale(buf, r.ptr);
  out += scale + " 0 0 -" + scale + " 0 ";
  Real(out, heightPt_);
  out += " cm\n";
  if (offsetX_ != 0 || offsetY_ != 0) {
    out += "1 0 0 1 ";
    PdfAppendInt(out, offsetX_);
    out += ' ';
    PdfAppendInt(out, offsetY_);
    out += " cm\n";
  }
  fill_ = kBlack;
  stroke_ = kBlack;
  penWidthSet_ = false;
  fontIndex_ = -1;
  fontSize_ = 0;
  inText_ = false;
}

bool PdfCanvas::EndPage() {
  if (painter_)
    painter_->End();
  EndText();
  return writer_.EndPage();
}

void PdfCanvas::StateUnknown() {
  // Every primitive of the metafile engine is wrapped in q ... Q, which
  // restores what it changed; nothing to forget but to be safe about fonts.
}

void PdfCanvas::Mark(int left, int top, int right, int bottom) {
  if (right < left)
    std::swap(left, right);
  if (bottom < top)
    std::swap(top, bottom);
  left += offsetX_, right += offsetX_, top += offsetY_, bottom += offsetY_;
  if (right <= 0 || bottom <= 0 || left >= widthPx_ || top >= heightPx_)
    return;
  const int c0 = std::max(left, 0) / cellPx_;
  const int c1 = std::min(right, widthPx_ - 1) / cellPx_;
  const int r0 = std::max(top, 0) / kRowPx;
  const int r1 = std::min(bottom, heightPx_ - 1) / kRowPx;
  markedTop_ = std::min(markedTop_, r0);
  markedBottom_ = std::max(markedBottom_, r1);
  const int w0 = c0 >> 6, w1 = c1 >> 6;
  for (int w = w0; w <= w1; ++w)
    lowestRow_[static_cast<size_t>(w)] = std::max(lowestRow_[static_cast<size_t>(w)], r1);
  // Word by word down the rows, which lie one after another: each word's
  // mask is worked out once.
  for (int w = w0; w <= w1; ++w) {
    const uint64_t mask = RowMask(w, c0, c1);
    uint64_t* const column = &cells_[static_cast<size_t>(w) * rows_];
    for (int r = r0; r <= r1; ++r)
      column[r] |= mask;
  }
}

bool PdfCanvas::Covered(int left, int top, int right, int bottom) const {
  left += offsetX_, right += offsetX_, top += offsetY_, bottom += offsetY_;
  if (right <= 0 || bottom <= 0 || left >= widthPx_ || top >= heightPx_)
    return false;
  const int c0 = std::max(left, 0) / cellPx_;
  const int c1 = std::min(right - 1, widthPx_ - 1) / cellPx_;
  const int r0 = std::max(std::max(top, 0) / kRowPx, markedTop_);
  const int r1 = std::min(std::min(bottom - 1, heightPx_ - 1) / kRowPx, markedBottom_);
  if (r0 > r1)
    return false;
  const int w0 = c0 >> 6, w1 = c1 >> 6;
  // A page is mostly drawn from the top down: nothing lies below a box's
  // columns yet.
  bool below = true;
  for (int w = w0; w <= w1 && below; ++w)
    below = lowestRow_[static_cast<size_t>(w)] < r0;
  if (below)
    return false;
  for (int w = w0; w <= w1; ++w) {
    const uint64_t mask = RowMask(w, c0, c1);
    const uint64_t* const column = &cells_[static_cast<size_t>(w) * rows_];
    for (int r = r0; r <= r1; ++r)
      if (column[r] & mask)
        return true;
  }
  return false;
}

void PdfCanvas::SetFill(uint32_t rgb) {
  if (fill_ == rgb)
    return;
  fill_ = rgb;
  AppendColour(writer_.Content(), rgb, false);
}

void PdfCanvas::SetStroke(uint32_t rgb) {
  if (stroke_ == rgb)
    return;
  stroke_ = rgb;
  AppendColour(writer_.Content(), rgb, true);
}

// The pen is one pixel of the resolution the job is laid out in (0.24 pt
// at 300 dpi), as on the raster surfaces; a width of 0 would be the
// thinnest line of whatever device prints the file, a hairline at 1200 dpi.
void PdfCanvas::SetPenWidth() {
  if (penWidthSet_)
    return;
  penWidthSet_ = true;
  writer_.Content() += "1 w\n";
}

void PdfCanvas::RectPath(int left, int top, int right, int bottom) {
  std::string& out = Content();
  PdfAppendInt(out, left);
  out += ' ';
  PdfAppendInt(out, top);
  out += ' ';
  PdfAppendInt(out, right - left);
  out += ' ';
  PdfAppendInt(out, bottom - top);
  out += " re\n";
}

void PdfCanvas::Line(int x0, int y0, int x1, int y1) {
  std::string& out = Content();
  SetStroke(kBlack);
  SetPenWidth();
  PdfAppendInt(out, x0);
  out += ' ';
  PdfAppendInt(out, y0);
  out += " m ";
  PdfAppendInt(out, x1);
  out += ' ';
  PdfAppendInt(out, y1);
  out += " l S\n";
  Mark(std::min(x0, x1) - 1, std::min(y0, y1) - 1, std::max(x0, x1) + 1, std::max(y0, y1) + 1);
}

void PdfCanvas::FillWhite(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top || !Covered(left, top, right, bottom))
    return;
  EndText();
  SetFill(kWhite);
  RectPath(left, top, right, bottom);
  writer_.Content() += "f\n";
}

// Outlined with the pen; filled white only where the fill hides something.
// The outline runs through the pixel centres' corners as on the other
// devices: left to right - 1, top to bottom - 1.
void PdfCanvas::Shape(int left, int top, int right, int bottom, bool ellipse) {
  if (right < left)
    std::swap(left, right);
  if (bottom < top)
    std::swap(top, bottom);
  const bool fill = Covered(left, top, right, bottom);
  std::string& out = Content();
  SetStroke(kBlack);
  SetPenWidth();
  if (fill)
    SetFill(kWhite);
  const double l = left, t = top, r = right - 1, b = bottom - 1;
  if (!ellipse) {
    RectPath(left, top, right - 1, bottom - 1);
  } else {
    // Four Bézier quarters.
    const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
    const double k = 0.5522847498307936;
    auto pt = [&](double x, double y) {
      Real(out, x);
      out += ' ';
      Real(out, y);
      out += ' ';
    };
    pt(cx + rx, cy);
    out += "m\n";
    pt(cx + rx, cy + k * ry), pt(cx + k * rx, cy + ry), pt(cx, cy + ry);
    out += "c\n";
    pt(cx - k * rx, cy + ry), pt(cx - rx, cy + k * ry), pt(cx - rx, cy);
    out += "c\n";
    pt(cx - rx, cy - k * ry), pt(cx - k * rx, cy - ry), pt(cx, cy - ry);
    out += "c\n";
    pt(cx + k * rx, cy - ry), pt(cx + rx, cy - k * ry), pt(cx + rx, cy);
    out += "c\n";
  }
  out += fill ? "B\n" : "S\n";
  Mark(left - 1, top - 1, right + 1, bottom + 1);
}

// The part of a cut text that shows in its box: the glyphs whose ink (or,
// for a blank, whose advance) reaches into it, and the advance of those
// left out before them. Nothing when the box misses the text's cell.
static std::string_view Visible(const TextRun& run, int64_t& skipped64) {
  const FontMetrics& m = *run.metrics;
  skipped64 = 0;
  if (run.y >= run.bottom || run.y + m.heightPx() <= run.top)
    return {};
  const std::string_view text = run.text;
  const int64_t left64 = int64_t{run.left} * 64, right64 = int64_t{run.right} * 64;
  int64_t pos64 = int64_t{run.x} * 64;
  size_t first = std::string_view::npos, end = 0;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = at;
    const char32_t c = NextCodePoint(text, at);
    int64_t inkLeft = 0, inkRight = 0;
    m.inkSpan64(c, inkLeft, inkRight);
    if (pos64 + inkLeft < right64 && pos64 + inkRight > left64) {
      if (first == std::string_view::npos) {
        first = start;
        skipped64 = pos64 - int64_t{run.x} * 64;
      }
      end = at;
    } else if (first != std::string_view::npos) {
      break;  // glyphs only go further right
    }
    pos64 += m.charAdvance64(c);
  }
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, end - first);
}

// Texts that follow one another share one text object: each moves from the
// last one's start with a Td, so that a page of lines repeats the same few
// offsets. Anything else drawn ends the object.
void PdfCanvas::Text(const TextRun& run) {
  const FontMetrics& m = *run.metrics;
  const FontFace& face = m.face();
  // A cut text keeps only what shows: copying and searching find what the
  // page shows, not what the host cut off.
  int64_t skipped64 = 0;
  const std::string_view text = run.clip ? Visible(run, skipped64) : run.text;
  if (face.path().empty() || text.empty()) {
    // No font file at all, or nothing to show: only the ground.
    if (run.ground)
      FillWhite(run.left, run.top, run.right, run.bottom);
    return;
  }
  bool clipped = false;
  if (run.ground) {
    if (run.clip) {
      // The clip holds only for this text: the state it saves is the state
      // that holds afterwards.
      std::string& out = Content();
      out += "q\n";
      RectPath(run.left, run.top, run.right, run.bottom);
      out += "W n\n";
      clipped = true;
    }
    FillWhite(run.left, run.top, run.right, run.bottom);
  }
  const int64_t savedFill = fill_;
  const int savedFont = fontIndex_;
  const int savedSize = fontSize_;
  std::string& out = writer_.Content();
  const int baseline = run.y + m.ascentPx();
  const double x = run.x + skipped64 / 64.0;
  if (!inText_) {
    out += "BT\n";
    inText_ = true;
    textPlaced_ = false;
  }
  SetFill(run.color);
  if (fontSize_ != m.pixelSize()) {
    fontSize_ = m.pixelSize();
    fontIndex_ = -1;
  }
  // The move goes into the content in one append: a page of a list has
  // hundreds of them.
  char move[128];
  char* p = move;
  if (!textPlaced_) {
    p = PdfWordChars(p, "1 0 0 -1 ");
    p = PdfRealChars(p, x, 3);
    *p++ = ' ';
    p = PdfIntChars(p, baseline);
    p = PdfWordChars(p, " Tm\n");
  } else {
    // Text space is upside down: down the page is negative.
    p = PdfRealChars(p, x - textX_, 3);
    *p++ = ' ';
    p = PdfIntChars(p, textY_ - baseline);
    p = PdfWordChars(p, " Td\n");
  }
  out.append(move, static_cast<size_t>(p - move));
  textPlaced_ = true;
  textX_ = x;
  textY_ = baseline;
  writer_.ShowText(face, m.pixelSize(), text, out, fontIndex_);
  if (run.underline || run.strikeOut) {
    std::string& bars = Content();
    const double thick = m.lineThickness64() / 64.0;
    const int width = run.widthPx;
    auto bar = [&](double centre) {
      Real(bars, run.x);
      bars += ' ';
      Real(bars, centre - thick / 2);
      bars += ' ';
      PdfAppendInt(bars, width);
      bars += ' ';
      Real(bars, thick);
      bars += " re f\n";
    };
    if (run.underline)
      bar(baseline + m.underlineOffset64() / 64.0);
    if (run.strikeOut)
      bar(baseline - m.strikeoutOffset64() / 64.0);
  }
  if (clipped) {
    Content() += "Q\n";
    fill_ = savedFill;
    fontIndex_ = savedFont;
    fontSize_ = savedSize;
  }
  // What now lies on the page is the text's ink: its cell, widened by a
  // quarter em for glyphs that reach out of their advances, within the box
  // when it is cut. The rest of an unpainted box stays empty.
  const int reach = m.pixelSize() / 4;
  int left = run.x - reach, right = run.x + run.widthPx + reach;
  int top = run.y, bottom = run.y + m.heightPx();
  if (run.clip) {
    left = std::max(left, run.left), right = std::min(right, run.right);
    top = std::max(top, run.top), bottom = std::min(bottom, run.bottom);
  }
  if (left < right && top < bottom)
    Mark(left, top, right, bottom - 1);
}

// Pictures are decoded by the graphics part, which places them.
void PdfCanvas::Image(int x, int y, const QImage& image) {
  if (GraphicsPart* graphics = Graphics())
    graphics->PlaceImage(*this, x, y, image);
}

void PdfCanvas::PlaceImage(int x, int y, PdfImage image) {
  const int width = image.width;
  const int height = image.height;
  const std::string& name = writer_.ImageName(std::move(image));
  std::string& out = Content();
  out += "q ";
  PdfAppendInt(out, width);
  out += " 0 0 ";
  PdfAppendInt(out, -height);
  out += ' ';
  PdfAppendInt(out, x);
  out += ' ';
  PdfAppendInt(out, y + height);
  out += " cm /" + name + " Do Q\n";
  Mark(x, y, x + width, y + height);
}

QPainter* PdfCanvas::Painter() {
  if (!painter_) {
    GraphicsPart* graphics = Graphics();
    if (!graphics)
      return nullptr;
    painter_ = graphics->NewPagePainter(*this, widthPx_, heightPx_, pixPerInch_);
  }
  return painter_->Painter();
}

}  // namespace peldo
