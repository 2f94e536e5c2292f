// The engine on a printer: margins move page (0, 0) on the sheet, less the
// printable area's offset, and the page shows what the operations drew, as
// the preview does.
#include "engine_fixture.h"

namespace {

class PrinterSurfaceTest : public EngineTest {
 protected:
  // Prints one page with the lines, as a direct print does, and returns it.
  QImage PrintPage(const std::vector<std::string>& lines) {
    prn->ExecuteCommand("begin;1");
    if (!prn->Printing())
      return {};
    Run(lines);
    prn->ExecuteCommand("end");
    if (printer->pages.empty())
      return {};
    return printer->pages.front();
  }
};

// "rand;6;6;6;6" puts page (0, 0) 6 mm from the sheet's edges (71 px at
// 300 dpi), less the printable area's offset; the preview stays unshifted.
TEST_F(PrinterSurfaceTest, MarginsShiftThePrint) {
  QImage page = PrintPage({"go;0;0", "lt;10;0"});
  ASSERT_FALSE(page.isNull());
  EXPECT_EQ(InkOf(page), QRect(QPoint(0, 0), QPoint(118, 0)));  // 10 mm: 119 px, end left out

  // The printable area begins 12 and 17 px from the sheet's corner.
  printer->offset = QPoint(12, 17);
  const int offsetX = printer->offset.x(), offsetY = printer->offset.y();

  page = PrintPage({"rand;6;6;6;6", "go;0;0", "lt;10;0"});
  ASSERT_FALSE(page.isNull());
  const int shift = prn->MmToPixelX(6);
  EXPECT_EQ(shift, 71);
  EXPECT_EQ(InkOf(page), QRect(QPoint(shift - offsetX, shift - offsetY), QPoint(shift - offsetX + 118, shift - offsetY)));
}

// The printed page shows the same pixels as the preview surface at the same
// resolution: one paint path.
TEST_F(PrinterSurfaceTest, PrinterAndPreviewDrawAlike) {
  const std::vector<std::string> job = {"go;10;10", "T;10;40;Rechnung", "l;10;60",
                                        "draw;box;10;20;60;40", "draw;e;20;22;50;38"};
  const QImage page = PrintPage(job);
  ASSERT_FALSE(page.isNull());
  UsePreview(page.width(), 600, 300);
  Run(job);
  const QImage preview = Image();
  EXPECT_EQ(page.copy(0, 0, page.width(), 600), preview);
}

// The preview's surface is made only when something draws on it: a direct
// print never does; a print whose printer cannot begin goes on, unseen, on a
// white surface of the placeholder's size.
TEST_F(PrinterSurfaceTest, ThePreviewSurfaceIsMadeOnlyWhenDrawnOn) {
  const std::vector<std::string> job = {"begin;1", "T;10;40;Rechnung", "l;10;60", "end"};
  Run(job);
  EXPECT_EQ(printer->documents, 1);
  EXPECT_EQ(printer->pages.size(), 1u);
  EXPECT_TRUE(Image().isNull());
  const QSize placeholder(peldo::PrintJob::kPlaceholderPx, peldo::PrintJob::kPlaceholderPx);
  EXPECT_EQ(prn->ViewerSize(), placeholder);

  printer->canBegin = false;
  Run({"begin;1", "T;10;40;Rechnung"});
  EXPECT_EQ(prn->CurrentPass(), peldo::Pass::None);
  ASSERT_EQ(Image().size(), placeholder);
  EXPECT_EQ(Image().pixel(1600, 1600), qRgb(255, 255, 255));
  bool ink = false;
  for (int y = 0; y < 200 && !ink; ++y)
    for (int x = 0; x < 1000 && !ink; ++x)
      ink = qGray(Image().pixel(x, y)) < 160;
  EXPECT_TRUE(ink);
}

}  // namespace
