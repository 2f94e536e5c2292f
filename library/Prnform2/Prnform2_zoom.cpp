// The zoom of the preview: the two zoom controls, the sheet's size and its
// place in the window, and the redraw of the shown page at the new scale.
#include "Prnform2/Prnform2.h"

#include "Prnform2/Prnform2_pageview.h"
#include "util/util.h"

#include <QComboBox>
#include <QFrame>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <vector>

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

// The change of either zoom control, and the start of every preview (the
// window as sender: the zoom is applied even when it is the same).
void TPrn::ZoomlistChange(QObject* sender) {
  if (!Zoomlist || !ZoomScroll)
    return;
  // Bring the other control into step; its own change event comes back here
  // and one of the two runs applies the zoom.
  if (sender == Zoomlist)
    ZoomScroll->setValue(Zoomlist->currentIndex());
  else
    Zoomlist->setCurrentIndex(ZoomScroll->value());

  const std::string item = Zoomlist->currentText().toStdString();
  int32_t percent = 0;
  if (!peldo::TryParseInt(item.substr(0, item.find('%')), percent) || percent <= 0)
    return;
  Page.ZoomChoice = percent / 100.0;
  if (sender != this && Page.ZoomChoice == AppliedZoom)
    return;

  Shadow->hide();
  AppliedZoom = ScaleX = ScaleY = Page.ZoomChoice;
  const int sheetHeight = SheetPx(Page.PageHeightPx, ScaleY);
  const int sheetWidth = SheetPx(Page.PageWidthPx, ScaleX);
  ScrollBox1->resize(sheetWidth, sheetHeight);

  // The preview image takes the sheet's size at every applied zoom, so no
  // zoom cuts the page and no memory is held for a larger one. On a high
  // resolution screen it holds device pixels, so text is sharp, while the
  // engine keeps drawing in screen pixels.
  const qreal dpr = std::max<qreal>(1.0, devicePixelRatioF());
  if (ViewerCanvas)
    ViewerCanvas->flush();
  ViewerImage = QImage(static_cast<int>(std::ceil(sheetWidth * dpr)),
                       static_cast<int>(std::ceil(sheetHeight * dpr)), QImage::Format_RGB32);
  ViewerImage.setDevicePixelRatio(dpr);
  ViewerImage.fill(Qt::white);
  Viewer->setGeometry(0, 0, sheetWidth, sheetHeight);

  FormResize(sender);
  ApplyFontSize(0);
  RedrawShownPage();
  Viewer->update();
}

// Centres the sheet in the grey ground, 5 pixels left of the true centre,
// with the shadow 3 pixels right and down. Only a zoom runs this: resizing
// the window leaves the sheet where it is.
void TPrn::FormResize(QObject*) {
  Shadow->hide();
  ScrollBox2->horizontalScrollBar()->setValue(0);
  ScrollBox2->verticalScrollBar()->setValue(0);
  // Before the window first shows, its layout has not placed the ground yet.
  if (!isVisible() && layout()) {
    layout()->invalidate();
    layout()->activate();
  }

  const int16_t groundWidth = peldo::Narrow16(ScrollBox2->width());
  const int16_t groundHeight = peldo::Narrow16(ScrollBox2->height());
  const int16_t sheetWidth = peldo::Narrow16(ScrollBox1->width());
  const int16_t sheetHeight = peldo::Narrow16(ScrollBox1->height());
  int16_t left = static_cast<int16_t>(peldo::Narrow16(groundWidth - sheetWidth - 10) / 2);
  int16_t top = static_cast<int16_t>(peldo::Narrow16(groundHeight - sheetHeight) / 2);
  if (top < 0)
    top = 0;
  if (left < 0)
    left = 0;
  ScrollBox1->move(left, top);
  Shadow->setGeometry(left + 3, top + 3, sheetWidth, sheetHeight);
  // The scrolled area reaches to the shadow's edge.
  if (QWidget* ground = ScrollBox2->widget())
    ground->resize(left + sheetWidth + 3, top + sheetHeight + 3);
  Shadow->stackUnder(ScrollBox1);
  Shadow->show();
}

// Draws the shown page again from the shown-page list alone; the transcript
// is not read, and nothing is recorded.
void TPrn::RedrawShownPage() {
  ReplayingScope replaying(Replaying);
  Page.CurPage = Page.TargetPage;
  OutputCanvas().fillRect(0, 0, Viewer->width(), Viewer->height());
  Page.BoxLeft = Page.BoxTop = Page.BoxRight = Page.BoxBottom = 0;
  GoXY(0, 0);
  // The page is drawn in the fonts it was drawn in, whatever font the last
  // replay left: its start font is not in the list when earlier pages set it.
  if (ShownPageFont)
    ApplyFont(*ShownPageFont);
  // Item 0 is the page's "ff" (or, on page 1, the move to the corner); run
  // again it would advance the page.
  const std::vector<std::string> lines = ListBox;
  for (size_t i = 1; i < lines.size(); ++i)
    ExecuteCommand(lines[i]);
}
