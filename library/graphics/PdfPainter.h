// Qt's drawing on the PDF printer's pages: a paint engine that turns what a
// QPainter paints (metafiles) into path operators on the page, and Qt images
// placed as image objects.
#pragma once

#include "platform/Graphics.h"
#include "pdf/PdfWriter.h"

#include <QImage>

#include <memory>

namespace peldo {

class PdfCanvas;

std::unique_ptr<PagePainter> NewPdfPagePainter(PdfCanvas& page, int widthPx, int heightPx, int dpi);
// The image's pixels as the writer embeds them.
PdfImage ToPdfImage(const QImage& image);
// The image at its own size, its top-left corner at (x, y) device pixels.
void PlacePdfImage(PdfCanvas& page, int x, int y, const QImage& image);

}  // namespace peldo
