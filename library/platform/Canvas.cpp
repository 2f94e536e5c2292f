#include "platform/Canvas.h"

#include "platform/FontMetrics.h"

#include <QGuiApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>

namespace peldo {

int MulDiv(int a, int b, int c) {
  if (c == 0)
    return -1;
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

QFont Font::toQFont() const {
  QFont f(QString::fromStdString(name_));
  // The em size: a negative height leaves out the internal leading.
  const int px = std::clamp(std::abs(height_ == std::numeric_limits<int>::min() ? 0 : height_), 1,
                            kMaxPixelSize);
  f.setPixelSize(px);
  f.setBold(bold());
  f.setItalic(italic());
  f.setUnderline(underline());
  f.setStrikeOut(strikeOut());
  // Unhinted metrics are the same on every surface and platform, so a layout
  // measured while recording holds in the preview and on paper.
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(false);
  return f;
}

// ---- Font metrics, shared ----------------------------------------------------

// What a canvas measures and draws a font with: the advance table of the
// font at the layout resolution and the factor from there to the canvas.
struct Canvas::FontMetricsEntry {
  FontMetricsEntry(const Font& font, int layoutPpi) {
    Font layout = font;
    if (layoutPpi > 0 && layoutPpi != font.pixelsPerInch()) {
      layout.setPixelsPerInch(layoutPpi);
      layout.setSize(font.size());
      scale = static_cast<double>(font.pixelsPerInch()) / layoutPpi;
    }
    qfont = layout.toQFont();
    fm = &FontMetrics::Get(font.name(), font.styles(), qfont.pixelSize());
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
  QFont qfont;                       // at the layout resolution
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
  key += std::to_string(std::clamp(std::abs(f.height() == std::numeric_limits<int>::min() ? 0 : f.height()), 1, kMaxPixelSize));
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

Canvas::Canvas(QImage* image, int pixPerInchX, int pixPerInchY)
    : image_(image), ppiX_(pixPerInchX), ppiY_(pixPerInchY) {}

Canvas::Canvas(QImage* image, QSize size, int pixPerInchX, int pixPerInchY)
    : image_(image), pendingSize_(size), ppiX_(pixPerInchX), ppiY_(pixPerInchY) {}

Canvas::Canvas(QPainter* painter, int pixPerInchX, int pixPerInchY)
    : painter_(painter), ppiX_(pixPerInchX), ppiY_(pixPerInchY) {}

Canvas::~Canvas() { flush(); }

void Canvas::flush() {
  if (own_) {
    own_->end();
    own_.reset();
  }
}

// The painter with the canvas's pen, brush, origin and font, or null when
// the canvas draws nothing.
QPainter* Canvas::activePainter() {
  QPainter* p = backend_ ? backend_->Painter() : painter_;
  if (!p && image_ && image_->isNull() && !pendingSize_.isEmpty()) {
    *image_ = QImage(pendingSize_, QImage::Format_RGB32);
    image_->fill(Qt::white);
  }
  if (!p && image_ && !image_->isNull()) {
    if (!own_)
      own_ = std::make_unique<QPainter>(image_);
    p = own_.get();
  }
  if (!p || !p->isActive())
    return nullptr;
  p->setRenderHint(QPainter::Antialiasing, false);
  p->setRenderHint(QPainter::TextAntialiasing, true);
  QPen pen(Qt::black);
  pen.setWidth(0);  // cosmetic: one device pixel whatever the transform
  pen.setStyle(Qt::SolidLine);
  pen.setCapStyle(Qt::FlatCap);  // a line leaves out its end point
  p->setPen(pen);
  p->setBrush(QBrush(Qt::white, Qt::SolidPattern));
  const QTransform origin = QTransform::fromTranslate(originX_, originY_);
  if (p->transform() != origin)
    p->setTransform(origin);
  if (p->font() != metrics().qfont)
    p->setFont(metrics().qfont);
  return p;
}

QPainter* Canvas::painter() { return activePainter(); }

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

void Canvas::setOrigin(int x, int y) {
  originX_ = x;
  originY_ = y;
}

namespace {

// A one-pixel line from (x0, y0) towards (x1, y1), the end point left out
// whichever way the line runs, so that chained lines meet without painting a
// corner twice. Qt leaves out the far end in its own sorting order instead,
// which puts the gap at the start of lines that run left or up.
void RasterLine(QPainter* p, int x0, int y0, int x1, int y1) {
  const int dx = std::abs(x1 - x0);
  const int dy = std::abs(y1 - y0);
  const int steps = std::max(dx, dy);
  if (steps == 0)
    return;
  if (dx == 0 || dy == 0) {
    // Straight lines as one span (the common case: rules and boxes).
    const int ex = x1 - (x1 > x0 ? 1 : x1 < x0 ? -1 : 0);
    const int ey = y1 - (y1 > y0 ? 1 : y1 < y0 ? -1 : 0);
    QPen square = p->pen();
    square.setCapStyle(Qt::SquareCap);
    p->save();
    p->setPen(square);
    if (ex == x0 && ey == y0)
      p->drawPoint(x0, y0);
    else
      p->drawLine(x0, y0, ex, ey);
    p->restore();
    return;
  }
  QPolygon points;
  points.reserve(std::min(steps, 1 << 16));
  const int sx = x1 > x0 ? 1 : -1;
  const int sy = y1 > y0 ? 1 : -1;
  int err = dx - dy;
  int x = x0;
  int y = y0;
  for (int i = 0; i < steps && i < (1 << 16); ++i) {
    points.append(QPoint(x, y));
    const int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
  }
  p->drawPoints(points);
}

}  // namespace

void Canvas::lineTo(int x, int y) {
  if (backend_) {
    backend_->Line(penX_ + originX_, penY_ + originY_, x + originX_, y + originY_);
  } else if (QPainter* p = activePainter()) {
    if (p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Raster)
      RasterLine(p, penX_, penY_, x, y);
    else
      p->drawLine(penX_, penY_, x, y);
  }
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

// Draws a text whose cell's top-left corner is at (x, y): at the layout
// resolution, scaled to the canvas where the two differ, so that every
// surface shows the glyphs where the printer puts them.
void Canvas::drawTextAt(QPainter* p, int x, int y, const QString& s) {
  // Qt draws texts with its fonts, which need an application object. Without
  // one the surface is never shown (a direct print whose printer could not
  // begin goes on onto its hidden preview image): there is nothing to draw.
  if (!QGuiApplication::instance())
    return;
  const FontMetricsEntry& m = metrics();
  p->setPen(font_.color());
  if (m.scale == 1.0) {
    p->drawText(x, y + m.ascent, s);
    return;
  }
  p->save();
  p->translate(x, y + m.baseline);
  p->scale(m.scale, m.scale);
  p->drawText(0, 0, s);
  p->restore();
}

// The text as Qt is to draw it: a character no installed face has becomes
// U+FFFD, which the PDF printer shows and copies for it too, instead of the
// .notdef glyph of whichever face Qt tries last.
QString Canvas::Shown(std::string_view text) {
  const FontFace& face = metrics().fm->face();
  bool replace = false;
  size_t at = 0;
  while (at < text.size() && !replace) {
    const char32_t c = NextCodePoint(text, at);
    replace = face.glyph(c) == 0 && face.Replaced(c);
  }
  if (!replace)
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QString s;
  s.reserve(static_cast<qsizetype>(text.size()));
  ForEachCodePoint(text, [&](char32_t c) {
    if (face.glyph(c) == 0 && face.Replaced(c))
      c = 0xFFFD;
    const char32_t one[1] = {c};
    s += QString::fromUcs4(one, 1);
  });
  return s;
}

TextRun Canvas::Run(int x, int y, std::string_view text, int widthPx) {
  TextRun run;
  run.metrics = metrics().fm;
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
  if (backend_ && m.scale == 1.0) {
    TextRun run = Run(x, y, text, w);
    run.ground = w > 0;
    run.left = run.x;
    run.top = run.y;
    run.right = run.x + w;
    run.bottom = run.y + m.height;
    backend_->Text(run);
  } else if (QPainter* p = activePainter()) {
    if (w > 0)
      p->fillRect(QRect(x, y, w, m.height), Qt::white);
    drawTextAt(p, x, y, Shown(text));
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
  char32_t first = 0, last = 0;
  const auto front = static_cast<unsigned char>(text.front());
  const auto back = static_cast<unsigned char>(text.back());
  if (front < 0x80 && back < 0x80) {
    // An ASCII byte is always a character of its own.
    first = front;
    last = back;
  } else {
    bool any = false;
    ForEachCodePoint(text, [&](char32_t c) {
      if (!any)
        first = c;
      last = c;
      any = true;
    });
  }
  int l = 0, r = 0, l2 = 0, r2 = 0;
  face.bearings(face.glyph(first), l, r);
  face.bearings(face.glyph(last), l2, r2);
  return l >= 0 && r2 >= 0;
}

void Canvas::textRect(int left, int top, int right, int bottom, int x, int y,
                      std::string_view text) {
  if (backend_ && metrics().scale == 1.0) {
    if (right <= left || bottom <= top)
      return;
    const FontMetricsEntry& m = metrics();
    const int width = m.width(text);
    TextRun run = Run(x, y, text, width);
    run.ground = true;
    run.left = left + originX_;
    run.top = top + originY_;
    run.right = right + originX_;
    run.bottom = bottom + originY_;
    run.clip = !(x >= left && x + width <= right && y >= top && y + m.height <= bottom &&
                 inkWithinAdvances(text));
    backend_->Text(run);
  } else if (QPainter* p = activePainter()) {
    const FontMetricsEntry& m = metrics();
    // Right and bottom are outside the rectangle; an empty one shows nothing.
    if (right <= left || bottom <= top)
      return;
    const QRect r(left, top, right - left, bottom - top);
    p->fillRect(r, Qt::white);
    const QString s = Shown(text);
    // Most texts fit their box: the clip, a state change of its own on
    // every device, is needed only for those that do not.
    const int width = m.width(text);
    if (x >= left && x + width <= right && y >= top && y + m.height <= bottom &&
        inkWithinAdvances(text)) {
      drawTextAt(p, x, y, s);
      return;
    }
    p->save();
    p->setClipRect(r);
    drawTextAt(p, x, y, s);
    p->restore();
  }
}

namespace {

// The corners in either order; right and bottom stay outside.
QRect OutlineRect(int left, int top, int right, int bottom) {
  if (right < left)
    std::swap(left, right);
  if (bottom < top)
    std::swap(top, bottom);
  return QRect(left, top, right - left - 1, bottom - top - 1);
}

}  // namespace

void Canvas::rectangle(int left, int top, int right, int bottom) {
  if (backend_) {
    if (std::abs(right - left) >= 1 && std::abs(bottom - top) >= 1)
      backend_->Shape(left + originX_, top + originY_, right + originX_, bottom + originY_, false);
  } else if (QPainter* p = activePainter()) {
    if (std::abs(right - left) >= 1 && std::abs(bottom - top) >= 1)
      p->drawRect(OutlineRect(left, top, right, bottom));
  }
}

void Canvas::ellipse(int left, int top, int right, int bottom) {
  if (backend_) {
    if (std::abs(right - left) >= 1 && std::abs(bottom - top) >= 1)
      backend_->Shape(left + originX_, top + originY_, right + originX_, bottom + originY_, true);
  } else if (QPainter* p = activePainter()) {
    if (std::abs(right - left) >= 1 && std::abs(bottom - top) >= 1)
      p->drawEllipse(OutlineRect(left, top, right, bottom));
  }
}

void Canvas::fillRect(int left, int top, int right, int bottom) {
  if (backend_) {
    backend_->FillWhite(left + originX_, top + originY_, right + originX_, bottom + originY_);
  } else if (QPainter* p = activePainter()) {
    if (right > left && bottom > top)
      p->fillRect(QRect(left, top, right - left, bottom - top), Qt::white);
  }
}

void Canvas::drawImage(int x, int y, const QImage& image) {
  if (backend_)
    backend_->Image(x + originX_, y + originY_, image);
  else if (QPainter* p = activePainter())
    p->drawImage(x, y, image);
}

}  // namespace peldo
