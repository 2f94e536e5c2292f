// The graphics part: what the core needs of Qt's graphics, behind
// platform/Graphics.h.
#include "platform/Graphics.h"

#include "graphics/PdfPainter.h"
#include "graphics/PictureFiles.h"
#include "graphics/RasterCanvas.h"

namespace peldo {

namespace {

// Passes the core's requests on to the raster, picture and PDF code; it holds no state, so a
// single shared object is enough.
class QtGraphics final : public GraphicsPart {
 public:
  std::unique_ptr<RasterImage> NewRasterImage() override { return std::make_unique<RasterCanvas>(); }
  std::unique_ptr<PictureImage> NewPicture() override { return NewPictureFile(); }
  std::unique_ptr<PagePainter> NewPagePainter(PdfCanvas& page, int widthPx, int heightPx,
                                              int dpi) override {
    return NewPdfPagePainter(page, widthPx, heightPx, dpi);
  }
  void PlaceImage(PdfCanvas& page, int x, int y, const QImage& image) override {
    PlacePdfImage(page, x, y, image);
  }
  bool PdfPixels(const QImage& image, PdfImage& pixels) override {
    // A null image leaves 'pixels' as it was; PlaceImage has no such test because PlacePdfImage
    // makes it.
    if (image.isNull())
      return false;
    pixels = ToPdfImage(image);
    return true;
  }
};

}  // namespace

}  // namespace peldo

// C linkage and default visibility export the function under its unmangled name. The static object
// is built on the first call and stays owned here, so a caller must not delete it.
extern "C" __attribute__((visibility("default"))) peldo::GraphicsPart* peldo16_graphics_part() {
  static peldo::QtGraphics part;
  return &part;
}
