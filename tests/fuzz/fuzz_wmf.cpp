// Metafiles: any bytes are parsed, and what parses is played onto a small
// image, once into an ordinary rectangle and once into a single pixel.
#include "fuzz_support.h"

#include "graphics/Wmf.h"

#include <QImage>
#include <QPainter>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  peldo_fuzz::EnsureGui();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  peldo::Metafile metafile;
  if (!metafile.Parse(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))))
    return 0;
  static QImage image(96, 96, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  metafile.Play(painter, QRectF(4, 4, 88, 88));
  metafile.Play(painter, QRectF(0, 0, 1, 1));
  return 0;
}
