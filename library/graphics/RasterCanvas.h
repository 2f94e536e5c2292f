// Canvases painted by Qt: an image that a canvas draws on through a QPainter
// (the preview's page, the PNG printer's sheet, the images of tests), and
// the Qt forms of our fonts and painters.
#pragma once

#include "platform/Canvas.h"
#include "platform/Graphics.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>

#include <string>

namespace peldo {

// The Qt font for drawing, in device pixels: unhinted and without kerning,
// so that it draws where our own metrics measured.
QFont ToQFont(const Font& font);

// The painter of the canvas's backend for pictures that paint themselves
// (metafiles), with the canvas's pen, brush, origin and font; null when the
// canvas draws nothing. The caller restores what it changes.
QPainter* PreparedPainter(Canvas& canvas);

// An image painted with a painter of its own, begun at the first drawing and
// ended by Flush. Over an image of its own, or over someone else's.
class RasterCanvas : public RasterImage {
 public:
  RasterCanvas();
  explicit RasterCanvas(QImage* image);
  ~RasterCanvas() override;

  bool Resize(int widthPx, int heightPx, double devicePixelRatio = 1.0) override;
  void ResizeLater(int widthPx, int heightPx) override;
  void Clear() override;
  bool IsNull() const override { return image_->isNull(); }
  int Width() const override { return image_->width(); }
  int Height() const override { return image_->height(); }
  int LogicalWidth() const override;
  int LogicalHeight() const override;
  QImage& Image() override;
  bool EncodePng(int dpi, std::string& bytes) override;

  void SetOrigin(int x, int y) override;
  void Flush() override;
  void Line(int x0, int y0, int x1, int y1) override;
  void Shape(int left, int top, int right, int bottom, bool ellipse) override;
  void FillWhite(int left, int top, int right, int bottom) override;
  void Text(const TextRun& run) override;
  void Image(int x, int y, const QImage& image) override;
  QPainter* Painter() override { return Active(); }

 private:
  QPainter* Active();
  void DrawTextAt(QPainter* p, const TextRun& run, int x, int y, const QString& s);

  QImage own_;
  QImage* image_;
  QSize pendingSize_;  // of the image while it is still null
  QPainter painter_;
  int originX_ = 0;
  int originY_ = 0;
  // The Qt form of the font drawn last.
  Font font_;
  QFont qfont_;
  bool hasFont_ = false;
};

// A canvas over someone else's image (tests, tools).
class ImageCanvas : public Canvas {
 public:
  ImageCanvas(QImage* image, int pixPerInchX, int pixPerInchY);
  ~ImageCanvas() override;

 private:
  RasterCanvas raster_;
};

}  // namespace peldo
