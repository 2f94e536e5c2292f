// What needs Qt's graphics: images painted by Qt (the preview's page, the PNG
// printer's sheet), pictures decoded by Qt's image readers, metafiles played
// through a QPainter. They live in the library's window part, loaded when one
// of them is first needed, so that a direct print of text and lines loads
// neither Qt's graphics nor the many libraries they bring (X, EGL, D-Bus).
#pragma once

#include "platform/Canvas.h"

#include <memory>
#include <string>

class QImage;
class QPainter;

namespace peldo {

class PdfCanvas;
struct PdfImage;

// An image that a canvas paints on through Qt (as its backend).
class RasterImage : public CanvasBackend {
 public:
  // White, widthPx x heightPx device pixels, made now; false without the
  // memory (the image is then null).
  virtual bool Resize(int widthPx, int heightPx, double devicePixelRatio = 1.0) = 0;
  // Null until something first draws on it; made white at this size then.
  // A surface nothing draws on costs no memory and no time.
  virtual void ResizeLater(int widthPx, int heightPx) = 0;
  // Paints a made image white again.
  virtual void Clear() = 0;
  virtual bool IsNull() const = 0;
  // In device pixels; 0 while null.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Logical (screen) pixels: the device pixels over the pixel ratio.
  virtual int LogicalWidth() const = 0;
  virtual int LogicalHeight() const = 0;
  // The image itself, for whoever shows or checks it: the painter is ended
  // first.
  virtual QImage& Image() = 0;
  // The image as a PNG file's bytes, at dpi dots per inch.
  virtual bool EncodePng(int dpi, std::string& bytes) = 0;
};

// A picture's decoded data (see Picture.h, which forwards to it).
class PictureImage {
 public:
  virtual ~PictureImage() = default;
  virtual bool Load(const std::string& path) = 0;
  virtual bool LackedMemory() const = 0;
  virtual void Clear() = 0;
  virtual bool Empty() const = 0;
  virtual bool SetSize(int widthPx, int heightPx) = 0;
  virtual void Draw(Canvas& canvas, int x, int y) = 0;
};

// A painter that draws on a PDF page, for metafiles.
class PagePainter {
 public:
  virtual ~PagePainter() = default;
  // The painter, begun; null when it cannot begin.
  virtual QPainter* Painter() = 0;
  // Ends the painter with the page.
  virtual void End() = 0;
};

class GraphicsPart {
 public:
  virtual std::unique_ptr<RasterImage> NewRasterImage() = 0;
  virtual std::unique_ptr<PictureImage> NewPicture() = 0;
  // Draws with Qt onto the page that 'page' writes: a page of widthPx x
  // heightPx device pixels at dpi.
  virtual std::unique_ptr<PagePainter> NewPagePainter(PdfCanvas& page, int widthPx, int heightPx,
                                                      int dpi) = 0;
  // Places a Qt image on the PDF page at (x, y), device pixels.
  virtual void PlaceImage(PdfCanvas& page, int x, int y, const QImage& image) = 0;
  // The image's pixels as the PDF writer embeds them (PdfCanvas::PlaceImage
  // places them), for a page drawn on another thread; false for a null
  // image, which draws nothing.
  virtual bool PdfPixels(const QImage& image, PdfImage& pixels) = 0;

 protected:
  ~GraphicsPart() = default;
};

// The graphics, loaded at the first call; null when they cannot be loaded.
GraphicsPart* Graphics();
// Whether they are loaded already; never loads them.
bool GraphicsLoaded();

// How the graphics are found: the shared core loads them with the window
// part from its own folder; the static library has them linked in.
GraphicsPart* LoadGraphicsPart(std::string& why);

}  // namespace peldo

// The graphics' one entry point (graphics/GraphicsPart.cpp).
extern "C" peldo::GraphicsPart* peldo16_graphics_part();
