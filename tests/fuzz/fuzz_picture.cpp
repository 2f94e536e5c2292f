// Pictures as "bild" loads them: the first byte chooses the file's extension
// (BMP, ICO, WMF, in either case), the next two the size in pixels the
// picture is given, the rest is the file. What loads is drawn on an image.
#include "fuzz_support.h"

#include "graphics/RasterCanvas.h"
#include "platform/Canvas.h"
#include "platform/Picture.h"

#include <QImage>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  peldo_fuzz::EnsureGui();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"p.bmp", "p.ico", "p.wmf", "P.BMP", "P.ICO", "P.WMF"};
  peldo_fuzz::Input in(data, size);
  const char* name = kNames[in.Byte() % 6];
  const int widthPx = in.Byte() % 80 + 1;
  const int heightPx = in.Byte() % 80 + 1;
  const std::string path = peldo_fuzz::ScratchPath(name);
  peldo_fuzz::WriteScratch(path, in.Rest());

  peldo::Picture picture;
  if (!picture.Load(path))
    return 0;
  if (!picture.SetSize(widthPx, heightPx))
    return 0;
  static QImage image(64, 64, QImage::Format_RGB32);
  image.fill(Qt::white);
  peldo::ImageCanvas canvas(&image, 96, 96);
  picture.Draw(canvas, 2, 2);
  canvas.flush();
  return 0;
}
