#include "graphics/PdfPainter.h"

#include "pdf/PdfCanvas.h"
#include "pdf/PdfWriter.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace peldo {

namespace {

void Real(std::string& out, double v) { PdfCanvas::AppendReal(out, v); }

// A device coordinate as the whole pixel its mark starts or ends on. A
// metafile may scale its drawing far past the page (or to no number at all);
// such a coordinate is held well outside every page, where the mark stops at
// the page's edge and the step of a pixel around it cannot overflow. One that
// is no number marks to the page's edge, since a mark too many only costs a
// white ground that hides nothing.
constexpr double kMarkLimitPx = 1 << 30;
int MarkStart(double v) {
  if (!(v > -kMarkLimitPx))
    return -static_cast<int>(kMarkLimitPx);
  return v < kMarkLimitPx ? static_cast<int>(std::floor(v)) : static_cast<int>(kMarkLimitPx);
}
int MarkEnd(double v) {
  if (!(v < kMarkLimitPx))
    return static_cast<int>(kMarkLimitPx);
  return v > -kMarkLimitPx ? static_cast<int>(std::ceil(v)) : -static_cast<int>(kMarkLimitPx);
}

uint32_t Rgb(const QColor& c) {
  return (static_cast<uint32_t>(c.red()) << 16) | (static_cast<uint32_t>(c.green()) << 8) |
         static_cast<uint32_t>(c.blue());
}

// Metafiles play through a QPainter: this engine turns what it paints into
// path operators on the same page, each primitive in a q ... Q of its own.
class PdfPaintEngine : public QPaintEngine {
 public:
  explicit PdfPaintEngine(PdfCanvas* canvas) : QPaintEngine(AllFeatures), canvas_(canvas) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState&) override {}

  void drawPath(const QPainterPath& path) override { Emit(path, true); }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    if (count < 2)
      return;
    QPainterPath path;
    path.moveTo(points[0]);
    for (int i = 1; i < count; ++i)
      path.lineTo(points[i]);
    if (mode != PolylineMode)
      path.closeSubpath();
    path.setFillRule(mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
    Emit(path, mode != PolylineMode);
  }
  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
    drawImage(r, pm.toImage(), sr, Qt::AutoColor);
  }
  void drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                 Qt::ImageConversionFlags) override {
    QPainter* p = painter();
    const QImage part = sr.toAlignedRect() == image.rect() ? image : image.copy(sr.toAlignedRect());
    if (part.isNull())
      return;
    const QRectF d = p->combinedTransform().mapRect(r);
    std::string& out = canvas_->Content();
    out += "q\n";
    Clip(out);
    const std::string& name = canvas_->Writer().ImageName(ToPdfImage(part));
    Real(out, d.width());
    out += " 0 0 ";
    Real(out, -d.height());
    out += ' ';
    Real(out, d.left());
    out += ' ';
    Real(out, d.bottom());
    out += " cm /" + name + " Do\nQ\n";
    canvas_->StateUnknown();
    canvas_->Mark(MarkStart(d.left()), MarkStart(d.top()), MarkEnd(d.right()), MarkEnd(d.bottom()));
  }

 private:
  static void PathOps(std::string& out, const QPainterPath& path) {
    for (int i = 0; i < path.elementCount(); ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
        const QPainterPath::Element c2 = path.elementAt(i + 1);
        const QPainterPath::Element end = path.elementAt(i + 2);
        for (const auto* pt : {&e, &c2, &end}) {
          Real(out, pt->x);
          out += ' ';
          Real(out, pt->y);
          out += ' ';
        }
        out += "c\n";
        i += 2;
        continue;
      }
      Real(out, e.x);
      out += ' ';
      Real(out, e.y);
      out += e.type == QPainterPath::MoveToElement ? " m\n" : " l\n";
    }
  }

  void Clip(std::string& out) {
    QPainter* p = painter();
    if (!p->hasClipping())
      return;
    const QPainterPath clip = p->combinedTransform().map(p->clipPath());
    PathOps(out, clip);
    out += clip.fillRule() == Qt::OddEvenFill ? "W* n\n" : "W n\n";
  }

  void Emit(const QPainterPath& logical, bool closed) {
    QPainter* p = painter();
    const QPen pen = p->pen();
    const QBrush brush = p->brush();
    const bool fill = closed && brush.style() != Qt::NoBrush;
    const bool stroke = pen.style() != Qt::NoPen;
    if (!fill && !stroke)
      return;
    const QTransform t = p->combinedTransform();
    const QPainterPath path = t.map(logical);
    std::string& out = canvas_->Content();
    out += "q\n";
    Clip(out);
    if (fill)
      PdfCanvas::AppendColour(out, Rgb(brush.color()), false);
    if (stroke) {
      PdfCanvas::AppendColour(out, Rgb(pen.color()), true);
      double width = pen.widthF();
      if (!pen.isCosmetic())
        width *= std::sqrt(std::abs(t.determinant()));
      if (width < 1)
        width = 1;  // the thinnest pen: one device pixel, as on the raster surfaces
      Real(out, width);
      out += " w\n";
    }
    const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
    const Qt::BrushStyle style = brush.style();
    const bool hatched = fill && style >= Qt::HorPattern && style <= Qt::DiagCrossPattern;
    if (hatched) {
      // Hatching as the raster devices draw it: lines eight device pixels
      // apart in the brush's colour, the ground left as it is.
      out += "q\n";
      PathOps(out, path);
      out += evenOdd ? "W* n\n" : "W n\n";
      PdfCanvas::AppendColour(out, Rgb(brush.color()), true);
      out += "1 w\n";
      // Only over the sheet: a metafile may scale a shape far past the page,
      // and lines eight pixels apart across all of it would never end. The
      // grid stays on multiples of eight, so the lines on the sheet are the
      // same. With the sheet first, a bound that is no number gives the sheet's.
      const QRectF b = path.boundingRect();
      double sheetLeft, sheetTop, sheetRight, sheetBottom;
      canvas_->SheetPx(sheetLeft, sheetTop, sheetRight, sheetBottom);
      const double left = std::max(sheetLeft, b.left()), top = std::max(sheetTop, b.top());
      const double x0 = std::floor(left / 8) * 8, y0 = std::floor(top / 8) * 8;
      const double x1 = std::min(sheetRight, b.right()), y1 = std::min(sheetBottom, b.bottom());
      const double span = (x1 - x0) + (y1 - y0);
      auto seg = [&](double ax, double ay, double bx, double by) {
        Real(out, ax), out += ' ', Real(out, ay), out += " m ";
        Real(out, bx), out += ' ', Real(out, by), out += " l\n";
      };
      if (style == Qt::HorPattern || style == Qt::CrossPattern)
        for (double y = y0; y <= y1; y += 8)
          seg(x0, y, x1, y);
      if (style == Qt::VerPattern || style == Qt::CrossPattern)
        for (double x = x0; x <= x1; x += 8)
          seg(x, y0, x, y1);
      if (style == Qt::BDiagPattern || style == Qt::DiagCrossPattern)
        for (double d = 0; d <= span; d += 8)
          seg(x0 + d, y0, x0 + d - span, y0 + span);
      if (style == Qt::FDiagPattern || style == Qt::DiagCrossPattern)
        for (double d = -span; d <= span; d += 8)
          seg(x0 + d, y0, x0 + d + span, y0 + span);
      out += "S\nQ\n";
    }
    PathOps(out, path);
    if (fill && stroke && !hatched)
      out += evenOdd ? "B*\n" : "B\n";
    else if (fill && !hatched)
      out += evenOdd ? "f*\n" : "f\n";
    else if (stroke)
      out += "S\n";
    else
      out += "n\n";
    out += "Q\n";
    canvas_->StateUnknown();
    const QRectF b = path.boundingRect();
    canvas_->Mark(MarkStart(b.left()) - 1, MarkStart(b.top()) - 1, MarkEnd(b.right()) + 1,
                  MarkEnd(b.bottom()) + 1);
  }

  PdfCanvas* canvas_;
};

class PdfPaintDevice : public QPaintDevice {
 public:
  PdfPaintDevice(PdfCanvas* canvas, int widthPx, int heightPx, int dpi)
      : engine_(canvas), widthPx_(widthPx), heightPx_(heightPx), dpi_(dpi) {}
  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
        return widthPx_;
      case PdmHeight:
        return heightPx_;
      case PdmWidthMM:
        return static_cast<int>(widthPx_ * 25.4 / dpi_);
      case PdmHeightMM:
        return static_cast<int>(heightPx_ * 25.4 / dpi_);
      case PdmNumColors:
        return 0x7fffffff;
      case PdmDepth:
        return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return dpi_;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  mutable PdfPaintEngine engine_;
  int widthPx_;
  int heightPx_;
  int dpi_;
};


// The painter over the page, begun at first need.
class PdfPagePainter : public PagePainter {
 public:
  PdfPagePainter(PdfCanvas& page, int widthPx, int heightPx, int dpi)
      : device_(&page, widthPx, heightPx, dpi) {}
  ~PdfPagePainter() override { End(); }
  void End() override {
    if (painter_.isActive())
      painter_.end();
  }
  QPainter* Painter() override {
    if (!painter_.isActive() && !painter_.begin(&device_))
      return nullptr;
    return &painter_;
  }

 private:
  PdfPaintDevice device_;
  QPainter painter_;
};

}  // namespace

std::unique_ptr<PagePainter> NewPdfPagePainter(PdfCanvas& page, int widthPx, int heightPx, int dpi) {
  return std::make_unique<PdfPagePainter>(page, widthPx, heightPx, dpi);
}

PdfImage ToPdfImage(const QImage& source) {
  PdfImage image;
  const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
  image.hasAlpha = source.hasAlphaChannel();
  image.width = rgb.width();
  image.height = rgb.height();
  const size_t width = static_cast<size_t>(image.width);
  image.rgb.reserve(width * image.height * 3);
  for (int y = 0; y < image.height; ++y)
    image.rgb.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), width * 3);
  if (image.hasAlpha) {
    const QImage mask = source.convertToFormat(QImage::Format_Alpha8);
    for (int y = 0; y < image.height; ++y)
      image.alpha.append(reinterpret_cast<const char*>(mask.constScanLine(y)), width);
  }
  return image;
}

void PlacePdfImage(PdfCanvas& page, int x, int y, const QImage& image) {
  if (image.isNull())
    return;
  page.PlaceImage(x, y, ToPdfImage(image));
}

}  // namespace peldo
