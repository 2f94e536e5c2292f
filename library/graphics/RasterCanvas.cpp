#include "graphics/RasterCanvas.h"

#include "platform/FontMetrics.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QPen>
#include <QPolygon>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace peldo {

QFont ToQFont(const Font& font) {
  QFont f(QString::fromStdString(font.name()));
  f.setPixelSize(font.pixelSize());
  f.setBold(font.bold());
  f.setItalic(font.italic());
  f.setUnderline(font.underline());
  f.setStrikeOut(font.strikeOut());
  // Unhinted metrics are the same on every surface and platform, so a layout
  // measured while recording holds in the preview and on paper.
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(false);
  return f;
}

namespace {

// The canvas's pen and brush, at its origin: every drawing starts from them.
void Prepare(QPainter* p, int originX, int originY) {
  p->setRenderHint(QPainter::Antialiasing, false);
  p->setRenderHint(QPainter::TextAntialiasing, true);
  QPen pen(Qt::black);
  pen.setWidth(0);  // cosmetic: one device pixel whatever the transform
  pen.setStyle(Qt::SolidLine);
  pen.setCapStyle(Qt::FlatCap);  // a line leaves out its end point
  p->setPen(pen);
  p->setBrush(QBrush(Qt::white, Qt::SolidPattern));
  const QTransform origin = QTransform::fromTranslate(originX, originY);
  if (p->transform() != origin)
    p->setTransform(origin);
}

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

// The corners in either order; right and bottom stay outside.
QRect OutlineRect(int left, int top, int right, int bottom) {
  if (right < left)
    std::swap(left, right);
  if (bottom < top)
    std::swap(top, bottom);
  return QRect(left, top, right - left - 1, bottom - top - 1);
}

// The text as Qt is to draw it: a character no installed face has becomes
// U+FFFD, which the PDF printer shows and copies for it too, instead of the
// .notdef glyph of whichever face Qt tries last.
QString Shown(const TextRun& run) {
  const std::string_view text = run.text;
  const FontFace& face = run.metrics->face();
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

}  // namespace

QPainter* PreparedPainter(Canvas& canvas) {
  CanvasBackend* backend = canvas.backend();
  QPainter* p = backend ? backend->Painter() : nullptr;
  if (!p || !p->isActive())
    return nullptr;
  Prepare(p, canvas.originX(), canvas.originY());
  p->setFont(ToQFont(canvas.layoutFont()));
  return p;
}

// ---- RasterCanvas ----------------------------------------------------------------

RasterCanvas::RasterCanvas() : image_(&own_) {}

RasterCanvas::RasterCanvas(QImage* image) : image_(image) {}

RasterCanvas::~RasterCanvas() { Flush(); }

bool RasterCanvas::Resize(int widthPx, int heightPx, double devicePixelRatio) {
  Flush();
  pendingSize_ = QSize();
  *image_ = QImage(widthPx, heightPx, QImage::Format_RGB32);
  if (image_->isNull())
    return false;
  image_->setDevicePixelRatio(devicePixelRatio);
  image_->fill(Qt::white);
  return true;
}

void RasterCanvas::ResizeLater(int widthPx, int heightPx) {
  Flush();
  *image_ = QImage();
  pendingSize_ = QSize(widthPx, heightPx);
}

void RasterCanvas::Clear() {
  Flush();
  if (!image_->isNull())
    image_->fill(Qt::white);
}

int RasterCanvas::LogicalWidth() const {
  return image_->deviceIndependentSize().toSize().width();
}

int RasterCanvas::LogicalHeight() const {
  return image_->deviceIndependentSize().toSize().height();
}

QImage& RasterCanvas::Image() {
  Flush();
  return *image_;
}

bool RasterCanvas::EncodePng(int dpi, std::string& bytes) {
  Flush();
  const int dpm = qRound(dpi / 0.0254);
  image_->setDotsPerMeterX(dpm);
  image_->setDotsPerMeterY(dpm);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image_->save(&buffer, "PNG"))
    return false;
  bytes.assign(png.constData(), static_cast<size_t>(png.size()));
  return true;
}

void RasterCanvas::SetOrigin(int x, int y) {
  originX_ = x;
  originY_ = y;
}

void RasterCanvas::Flush() {
  if (painter_.isActive())
    painter_.end();
}

// The painter with the canvas's pen, brush and origin, or null when the
// image cannot be painted.
QPainter* RasterCanvas::Active() {
  if (!painter_.isActive()) {
    if (image_->isNull() && !pendingSize_.isEmpty()) {
      *image_ = QImage(pendingSize_, QImage::Format_RGB32);
      image_->fill(Qt::white);
    }
    if (image_->isNull() || !painter_.begin(image_))
      return nullptr;
  }
  Prepare(&painter_, originX_, originY_);
  return &painter_;
}

// The backend's coordinates have the origin applied; the painter applies it
// itself, so that everything is drawn exactly as it was drawn relative to it.
void RasterCanvas::Line(int x0, int y0, int x1, int y1) {
  QPainter* p = Active();
  if (!p)
    return;
  x0 -= originX_, x1 -= originX_, y0 -= originY_, y1 -= originY_;
  if (p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Raster)
    RasterLine(p, x0, y0, x1, y1);
  else
    p->drawLine(x0, y0, x1, y1);
}

void RasterCanvas::Shape(int left, int top, int right, int bottom, bool ellipse) {
  QPainter* p = Active();
  if (!p)
    return;
  const QRect r = OutlineRect(left - originX_, top - originY_, right - originX_, bottom - originY_);
  if (ellipse)
    p->drawEllipse(r);
  else
    p->drawRect(r);
}

void RasterCanvas::FillWhite(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top)
    return;
  if (QPainter* p = Active())
    p->fillRect(QRect(left - originX_, top - originY_, right - left, bottom - top), Qt::white);
}

// Draws a text whose cell's top-left corner is at (x, y): at the layout
// resolution, scaled to the canvas where the two differ, so that every
// surface shows the glyphs where the printer puts them.
void RasterCanvas::DrawTextAt(QPainter* p, const TextRun& run, int x, int y, const QString& s) {
  // Qt draws texts with its fonts, which need an application object. Without
  // one the surface is never shown (a direct print whose printer could not
  // begin goes on onto its hidden preview image): there is nothing to draw.
  if (!QGuiApplication::instance())
    return;
  if (!hasFont_ || !(font_ == *run.font)) {
    font_ = *run.font;
    qfont_ = ToQFont(font_);
    hasFont_ = true;
  }
  if (p->font() != qfont_)
    p->setFont(qfont_);
  p->setPen(QColor::fromRgb(0xFF000000u | run.color));
  if (run.scale == 1.0) {
    p->drawText(x, y + run.ascent, s);
    return;
  }
  p->save();
  p->translate(x, y + run.baseline);
  p->scale(run.scale, run.scale);
  p->drawText(0, 0, s);
  p->restore();
}

void RasterCanvas::Text(const TextRun& run) {
  QPainter* p = Active();
  if (!p)
    return;
  const QRect ground(run.left - originX_, run.top - originY_, run.right - run.left,
                     run.bottom - run.top);
  if (run.ground)
    p->fillRect(ground, Qt::white);
  const QString s = Shown(run);
  const int x = run.x - originX_;
  const int y = run.y - originY_;
  if (!run.clip) {
    DrawTextAt(p, run, x, y, s);
    return;
  }
  p->save();
  p->setClipRect(ground);
  DrawTextAt(p, run, x, y, s);
  p->restore();
}

void RasterCanvas::Image(int x, int y, const QImage& image) {
  if (QPainter* p = Active())
    p->drawImage(x - originX_, y - originY_, image);
}

// ---- ImageCanvas -----------------------------------------------------------------

ImageCanvas::ImageCanvas(QImage* image, int pixPerInchX, int pixPerInchY)
    : Canvas(pixPerInchX, pixPerInchY), raster_(image) {
  setBackend(&raster_);
}

ImageCanvas::~ImageCanvas() { setBackend(nullptr); }

}  // namespace peldo
