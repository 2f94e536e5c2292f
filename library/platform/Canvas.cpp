#include "platform/Canvas.h"

#include "platform/FontMetrics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>

namespace peldo {

int MulDiv(int a, int b, int c) {
  if (c == 0)
    return -1;
  // In whole numbers where the product stays below 2^62, which is every
  // font size and resolution: the extended quotient below is then within
  // far less than 1/(2c) of the exact one, so both round alike, and this
  // costs a few instructions instead of floorl's.
  if (a != std::numeric_limits<int>::min() && b != std::numeric_limits<int>::min()) {
    const int64_t p = static_cast<int64_t>(a) * b;
    const int64_t ap = p < 0 ? -p : p;
    const int64_t ac = c < 0 ? -static_cast<int64_t>(c) : c;
    const int64_t q = (2 * ap + ac) / (2 * ac);
    const int64_t r = (p < 0) != (c < 0) ? -q : q;
    if (r > std::numeric_limits<int>::max() || r < std::numeric_limits<int>::min())
      return -1;
    return static_cast<int>(r);
  }
  const long double v = static_cast<long double>(a) * b / c;
  const long double r = v < 0 ? -std::floor(-v + 0.5L) : std::floor(v + 0.5L);
  if (r > std::numeric_limits<int>::max() || r < std::numeric_limits<int>::min())
    return -1;  // the result does not fit, as the system call answers
  return static_cast<int>(r);
}

// ---- Font ------------------------------------------------------------------

namespace {

// Larger em sizes are of no use on a page, and past 16384 pixels Qt's font
// metrics overflow (a negative ascent).
constexpr int kMaxPixelSize = 16000;

}  // namespace

Font::Font() : name_("Arial") { setSize(10); }

void Font::setName(const std::string& name) {
  // Face names are at most 31 bytes, cut at a character boundary.
  if (name.size() <= 31) {
    name_ = name;
    return;
  }
  size_t end = 31;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
    --end;
  name_ = name.substr(0, end);
}

int Font::size() const { return -MulDiv(height_, 72, pixelsPerInch_); }

void Font::setSize(int points) { height_ = -MulDiv(points, pixelsPerInch_, 72); }

void Font::assign(const Font& other) {
  name_ = other.name_;
  styles_ = other.styles_;
  color_ = other.color_;
  setSize(other.size());
}

int Font::pixelSize() const {
  return std::clamp(std::abs(height_ == std::numeric_limits<int>::min() ? 0 : height_), 1,
                    kMaxPixelSize);
}

// ---- Font metrics, shared ----------------------------------------------------

// What a canvas measures and draws a font with: the advance table of the
// font at the layout resolution and the factor from there to the canvas.
struct Canvas::FontMetricsEntry {
  FontMetricsEntry(const Font& font, int layoutPpi) : layout(font) {
    if (layoutPpi > 0 && layoutPpi != font.pixelsPerInch()) {
      layout.setPixelsPerInch(layoutPpi);
      layout.setSize(font.size());
      scale = static_cast<double>(font.pixelsPerInch()) / layoutPpi;
    }
    fm = &FontMetrics::Get(font.name(), font.styles(), layout.pixelSize());
    if (scale == 1.0) {
      ascent = fm->ascentPx();
      height = fm->heightPx();
      baseline = ascent;
    } else {
      ascent = static_cast<int>(std::lround(fm->ascentPx() * scale));
      height = static_cast<int>(std::lround(fm->heightPx() * scale));
      baseline = fm->ascentPx() * scale;
    }
  }
  int width(std::string_view text) const {
    if (scale == 1.0)
      return fm->textWidthPx(text);
    return pixels(fm->textWidth64(text));
  }
  // A width in 1/64 layout pixel as canvas pixels, rounded as width() does.
  int pixels(int64_t width64) const {
    if (scale == 1.0)
      return static_cast<int>((width64 + 32) >> 6);
    return static_cast<int>(std::llround(static_cast<double>(width64) * scale / 64));
  }
  Font layout;                       // the font at the layout resolution
  const FontMetrics* fm = nullptr;
  double scale = 1.0;                // layout pixels to canvas pixels
  int ascent = 0;
  int height = 0;
  double baseline = 0;               // below the cell's top, canvas pixels
};

namespace {

std::string FontKey(const Font& f, int layoutPpi) {
  std::string key = f.name();
  key += '\0';
  key += std::to_string(f.pixelSize());
  key += '/';
  key += std::to_string(f.styles());
  if (layoutPpi > 0 && layoutPpi != f.pixelsPerInch()) {
    key += '@';
    key += std::to_string(f.pixelsPerInch());
    key += '/';
    key += std::to_string(layoutPpi);
  }
  return key;
}

}  // namespace

// ---- Canvas ----------------------------------------------------------------

Canvas::Canvas(int pixPerInchX, int pixPerInchY) : ppiX_(pixPerInchX), ppiY_(pixPerInchY) {}

Canvas::~Canvas() = default;

void Canvas::setBackend(CanvasBackend* backend) {
  backend_ = backend;
  if (backend_)
    backend_->SetOrigin(originX_, originY_);
}

void Canvas::flush() {
  if (backend_)
    backend_->Flush();
}

const Canvas::FontMetricsEntry& Canvas::metrics() {
  if (!metrics_) {
    // Fonts switch back and forth all through a job (every "Font" line of a
    // replay); building Qt metrics anew each time would dominate the replay.
    // Never destroyed: Qt fonts must not outlive the application at exit.
    static auto& cache =
        *new std::unordered_map<std::string, std::shared_ptr<const FontMetricsEntry>>();
    const std::string key = FontKey(font_, layoutPpi_);
    auto it = cache.find(key);
    if (it == cache.end()) {
      if (cache.size() >= 256)
        cache.clear();  // canvases keep their own entry alive
      it = cache.emplace(key, std::make_shared<const FontMetricsEntry>(font_, layoutPpi_)).first;
    }
    metricsHold_ = it->second;
    metrics_ = metricsHold_.get();
  }
  return *metrics_;
}

void Canvas::setFont(const Font& f) {
  if (f == font_)
    return;
  font_ = f;
  fontChanged();
}

void Canvas::fontChanged() { metrics_ = nullptr; }

const Font& Canvas::layoutFont() { return metrics().layout; }

namespace {

// Page coordinates are 16-bit and a text's width stays far below 2^30, so
// with the origin inside this bound every device coordinate worked out from
// it (a coordinate plus the origin, plus a width) fits an int. An origin
// further out (margins of millions of millimetres) is off every sheet anyway.
constexpr int kMostOrigin = 1 << 30;

}  // namespace

void Canvas::setOrigin(int x, int y) {
  originX_ = std::clamp(x, -kMostOrigin, kMostOrigin);
  originY_ = std::clamp(y, -kMostOrigin, kMostOrigin);
  if (backend_)
    backend_->SetOrigin(originX_, originY_);
}

void Canvas::lineTo(int x, int y) {
  if (backend_)
    backend_->Line(penX_ + originX_, penY_ + originY_, x + originX_, y + originY_);
  penX_ = x;
  penY_ = y;
}

int Canvas::textWidth(std::string_view text) { return metrics().width(text); }

int Canvas::textHeight(std::string_view) { return metrics().height; }

void Canvas::textEdges(std::string_view text, QString& units, std::vector<int>& edgesPx) {
  const FontMetricsEntry& m = metrics();
  units.clear();
  edgesPx.clear();
  int64_t width64 = 0;
  ForEachCodePoint(text, [&](char32_t c) {
    const int at = m.pixels(width64);
    edgesPx.push_back(at);
    if (QChar::requiresSurrogates(c)) {
      units += QChar(QChar::highSurrogate(c));
      units += QChar(QChar::lowSurrogate(c));
      edgesPx.push_back(at);
    } else {
      units += QChar(static_cast<char16_t>(c));
    }
    width64 += m.fm->charAdvance64(c);
  });
  edgesPx.push_back(m.pixels(width64));
}

int Canvas::textAscent() { return metrics().ascent; }

TextRun Canvas::Run(int x, int y, std::string_view text, int widthPx) {
  const FontMetricsEntry& m = metrics();
  TextRun run;
  run.metrics = m.fm;
  run.font = &m.layout;
  run.scale = m.scale;
  run.ascent = m.ascent;
  run.baseline = m.baseline;
  run.color = font_.color();
  run.underline = font_.underline();
  run.strikeOut = font_.strikeOut();
  run.x = x + originX_;
  run.y = y + originY_;
  run.widthPx = widthPx;
  run.text = text;
  return run;
}

void Canvas::textOut(int x, int y, std::string_view text) {
  const FontMetricsEntry& m = metrics();
  const int w = m.width(text);
  if (backend_) {
    TextRun run = Run(x, y, text, w);
    run.ground = w > 0;
    run.left = run.x;
    run.top = run.y;
    run.right = run.x + w;
    run.bottom = run.y + m.height;
    backend_->Text(run);
  }
  penX_ = x + w;
  penY_ = y;
}

// True when the first and the last glyph keep their ink within their
// advances (an italic f reaches out of it).
bool Canvas::inkWithinAdvances(std::string_view text) {
  if (text.empty())
    return false;
  const FontFace& face = metrics().fm->face();
  const auto front = static_cast<unsigned char>(text.front());
  const auto back = static_cast<unsigned char>(text.back());
  // An ASCII byte is always a character of its own.
  if (front < 0x80 && back < 0x80)
    return face.inkStartsWithin(front) && face.inkEndsWithin(back);
  char32_t first = 0, last = 0;
  bool any = false;
  ForEachCodePoint(text, [&](char32_t c) {
    if (!any)
      first = c;
    last = c;
    any = true;
  });
  int l = 0, r = 0, l2 = 0, r2 = 0;
  face.bearings(face.glyph(first), l, r);
  face.bearings(face.glyph(last), l2, r2);
  return l >= 0 && r2 >= 0;
}

void Canvas::textRect(int left, int top, int right, int bottom, int x, int y,
                      std::string_view text) {
  // Right and bottom are outside the rectangle; an empty one shows nothing.
  if (!backend_ || right <= left || bottom <= top)
    return;
  textRect(left, top, right, bottom, x, y, text, metrics().width(text));
}

void Canvas::textRect(int left, int top, int right, int bottom, int x, int y,
                      std::string_view text, int width) {
  if (!backend_ || right <= left || bottom <= top)
    return;
  const FontMetricsEntry& m = metrics();
  TextRun run = Run(x, y, text, width);
  run.ground = true;
  run.left = left + originX_;
  run.top = top + originY_;
  run.right = right + originX_;
  run.bottom = bottom + originY_;
  // Most texts fit their box: the clip, a state change of its own on every
  // device, is needed only for those that do not.
  run.clip = !(x >= left && x + width <= right && y >= top && y + m.height <= bottom &&
               inkWithinAdvances(text));
  backend_->Text(run);
}

void Canvas::rectangle(int left, int top, int right, int bottom) {
  if (backend_ && std::abs(right - left) >= 1 && std::abs(bottom - top) >= 1)
    backend_->Shape(left + originX_, top + originY_, right + originX_, bottom + originY_, false);
}

void Canvas::ellipse(int left, int top, int right, int bottom) {
  if (backend_ && std::abs(right - left) >= 1 && std::abs(bottom - top) >= 1)
    backend_->Shape(left + originX_, top + originY_, right + originX_, bottom + originY_, true);
}

void Canvas::fillRect(int left, int top, int right, int bottom) {
  if (backend_)
    backend_->FillWhite(left + originX_, top + originY_, right + originX_, bottom + originY_);
}

void Canvas::drawImage(int x, int y, const QImage& image) {
  if (backend_)
    backend_->Image(x + originX_, y + originY_, image);
}

}  // namespace peldo
