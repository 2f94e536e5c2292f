// The zoom of the preview surface and the redraw of the shown page at the
// new scale.
#include "engine/PrintJob.h"

#include <algorithm>
#include <cmath>
#include <vector>

using peldo::PrintJob;

namespace {

// The sheet is never smaller than its 3-pixel rim nor larger than an image
// can reasonably be; a wild page size from a driver must not exhaust memory.
constexpr int kMaxSheetPx = 16384;

int SheetPx(double pagePx, double scale) {
  const long double v = std::trunc(static_cast<long double>(pagePx) * scale);
  if (!(v >= 0))
    return 3;
  return static_cast<int>(std::min<long double>(v, kMaxSheetPx - 3)) + 3;
}

// Keeps the replay flag honest when the interpreter throws.
struct ReplayingScope {
  bool& flag;
  explicit ReplayingScope(bool& f) : flag(f) { flag = true; }
  ~ReplayingScope() { flag = false; }
};

}  // namespace

QSize PrintJob::ApplyZoom(double zoom, double devicePixelRatio, bool redraw) {
  BusyScope busy(*this);
  page_.ZoomChoice = zoom;
  appliedZoom_ = scaleX_ = scaleY_ = zoom;
  sheetHeightPx_ = SheetPx(page_.PageHeightPx, scaleY_);
  sheetWidthPx_ = SheetPx(page_.PageWidthPx, scaleX_);

  // The preview image takes the sheet's size at every applied zoom, so no
  // zoom cuts the page and no memory is held for a larger one. On a high
  // resolution screen it holds device pixels, so text is sharp, while the
  // engine keeps drawing in screen pixels.
  const double dpr = std::max(1.0, devicePixelRatio);
  devicePixelRatio_ = dpr;
  if (peldo::RasterImage* image = PreviewImage())
    image->Resize(static_cast<int>(std::ceil(sheetWidthPx_ * dpr)),
                  static_cast<int>(std::ceil(sheetHeightPx_ * dpr)), dpr);

  ApplyFontSize(0);
  if (redraw)
    RedrawShownPage();
  return SheetSize();
}

// Null when the graphics cannot be loaded.
peldo::RasterImage* PrintJob::PreviewImage() {
  if (!viewerImage_) {
    peldo::GraphicsPart* graphics = peldo::Graphics();
    if (!graphics)
      return nullptr;
    viewerImage_ = graphics->NewRasterImage();
    viewerImage_->ResizeLater(kPlaceholderPx, kPlaceholderPx);
    viewerCanvas_->setBackend(viewerImage_.get());
  }
  return viewerImage_.get();
}

const QImage& PrintJob::ShownPageImage() {
  // The image ends its painter before it is read.
  return PreviewImage()->Image();
}

// Draws the shown page again from the shown-page list alone; the transcript
// is not read, and nothing is recorded.
void PrintJob::RedrawShownPage() {
  BusyScope busy(*this);
  if (!shownPageListComplete_) {
    // Too long a page to keep: drawn again from the transcript.
    ResetOutput();
    ReplayTranscript();
    return;
  }
  ReplayingScope replaying(replaying_);
  ForgetShownTexts();
  page_.CurPage = page_.TargetPage;
  OutputCanvas().fillRect(0, 0, sheetWidthPx_, sheetHeightPx_);
  page_.BoxLeft = page_.BoxTop = page_.BoxRight = page_.BoxBottom = 0;
  GoXY(0, 0);
  // The page is drawn in the fonts it was drawn in, whatever font the last
  // replay left: its start font is not in the list when earlier pages set it.
  if (shownPageFont_)
    ApplyFont(*shownPageFont_);
  // Item 0 is the page's "ff" (or, on page 1, the move to the corner); run
  // again it would advance the page.
  // Nothing is recorded while replaying, so the list stays as it is; each
  // line is copied on its own rather than the whole list at once.
  for (size_t i = 1; i < shownPageList_.size(); ++i)
    ExecuteCommand(std::string(shownPageList_[i]));
}
