#include "platform/Canvas.h"

#include <QPainter>
#include <QPen>

#include <cmath>
#include <cstdlib>

namespace peldo {

int MulDiv(int a, int b, int c) {
  if (c == 0)
    return -1;
  const long double v = static_cast<long double>(a) * b / c;
  return static_cast<int>(v < 0 ? -std::floor(-v + 0.5L) : std::floor(v + 0.5L));
}

// ---- Font ------------------------------------------------------------------

Font::Font() : name_("Arial") { setSize(10); }

void Font::setName(const std::string& name) {
  // Face names are at most 31 bytes, cut at a character boundary.
  std::string n = name.substr(0, 31);
  if (name.size() > 31) {
    size_t end = 31;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
      --end;
    n = name.substr(0, end);
  }
  name_ = n;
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
  int px = std::abs(height_);
  f.setPixelSize(px > 0 ? px : 1);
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

// ---- Canvas ----------------------------------------------------------------

Canvas::Canvas(int pixPerInchX, int pixPerInchY) : ppiX_(pixPerInchX), ppiY_(pixPerInchY) {}

Canvas::Canvas(QImage* image, int pixPerInchX, int pixPerInchY)
    : image_(image), ppiX_(pixPerInchX), ppiY_(pixPerInchY) {}

Canvas::Canvas(QPainter* painter, int pixPerInchX, int pixPerInchY)
    : painter_(painter), ppiX_(pixPerInchX), ppiY_(pixPerInchY) {}

Canvas::~Canvas() { flush(); }

void Canvas::flush() {
  if (own_) {
    own_->end();
    own_.reset();
  }
  painterFontValid_ = false;
}

QPainter* Canvas::activePainter() {
  QPainter* p = painter_;
  if (!p && image_ && !image_->isNull()) {
    if (!own_) {
      own_ = std::make_unique<QPainter>(image_);
      painterFontValid_ = false;
    }
    p = own_.get();
  }
  if (!p || !p->isActive())
    return nullptr;
  p->setRenderHint(QPainter::Antialiasing, false);
  p->setRenderHint(QPainter::TextAntialiasing, true);
  QPen pen(Qt::black);
  pen.setWidth(0);  // cosmetic: one device pixel whatever the transform
  pen.setStyle(Qt::SolidLine);
  p->setPen(pen);
  p->setBrush(QBrush(Qt::white, Qt::SolidPattern));
  p->setTransform(QTransform::fromTranslate(originX_, originY_));
  if (!painterFontValid_)
    applyFont(p);
  return p;
}

QPainter* Canvas::painter() { return activePainter(); }

void Canvas::applyFont(QPainter* p) {
  if (!qfont_)
    qfont_ = font_.toQFont();
  p->setFont(*qfont_);
  painterFontValid_ = true;
}

const QFontMetrics& Canvas::metrics() {
  if (!metrics_) {
    if (!qfont_)
      qfont_ = font_.toQFont();
    metrics_.emplace(*qfont_);
  }
  return *metrics_;
}

void Canvas::setFont(const Font& f) {
  font_ = f;
  fontChanged();
}

void Canvas::fontChanged() {
  metrics_.reset();
  qfont_.reset();
  painterFontValid_ = false;
}

void Canvas::setOrigin(int x, int y) {
  originX_ = x;
  originY_ = y;
}

void Canvas::lineTo(int x, int y) {
  if (QPainter* p = activePainter())
    p->drawLine(penX_, penY_, x, y);
  penX_ = x;
  penY_ = y;
}

int Canvas::textWidth(const std::string& text) {
  return metrics().horizontalAdvance(QString::fromStdString(text));
}

int Canvas::textHeight(const std::string&) {
  // The height of the character cell, the same for every text in a font.
  return metrics().height();
}

void Canvas::textOut(int x, int y, const std::string& text) {
  const QString s = QString::fromStdString(text);
  const int w = metrics().horizontalAdvance(s);
  if (QPainter* p = activePainter()) {
    const QFontMetrics& fm = metrics();
    p->fillRect(x, y, w, fm.height(), Qt::white);
    p->setPen(font_.color());
    p->drawText(x, y + fm.ascent(), s);
  }
  penX_ = x + w;
  penY_ = y;
}

void Canvas::textRect(int left, int top, int right, int bottom, int x, int y,
                      const std::string& text) {
  if (QPainter* p = activePainter()) {
    const QFontMetrics& fm = metrics();
    const QRect r(QPoint(left, top), QPoint(right - 1, bottom - 1));
    if (r.isValid())
      p->fillRect(r, Qt::white);
    p->save();
    p->setClipRect(r.isValid() ? r : QRect(left, top, 0, 0));
    p->setPen(font_.color());
    p->drawText(x, y + fm.ascent(), QString::fromStdString(text));
    p->restore();
  }
}

void Canvas::rectangle(int left, int top, int right, int bottom) {
  if (QPainter* p = activePainter()) {
    if (right - left >= 1 && bottom - top >= 1)
      p->drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
  }
}

void Canvas::ellipse(int left, int top, int right, int bottom) {
  if (QPainter* p = activePainter()) {
    if (right - left >= 1 && bottom - top >= 1)
      p->drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
  }
}

void Canvas::fillRect(int left, int top, int right, int bottom) {
  if (QPainter* p = activePainter()) {
    if (right > left && bottom > top)
      p->fillRect(QRect(left, top, right - left, bottom - top), Qt::white);
  }
}

void Canvas::drawImage(int x, int y, const QImage& image) {
  if (QPainter* p = activePainter())
    p->drawImage(x, y, image);
}

}  // namespace peldo
