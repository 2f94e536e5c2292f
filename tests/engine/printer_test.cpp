// The engine on the printer itself (the PNG raster printer): margins move
// page (0, 0) on the sheet, and the page shows what the operations drew.
#include "engine_fixture.h"

#include "printers/Printer.h"

#include "env_guard.h"
#include "printer_environment.h"

namespace {

class PrinterSurfaceTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(env.valid());
    peldo::Printer& printer = peldo::Printer::Global();
    const std::vector<peldo::PrinterEntry> list = printer.Printers();
    int png = -1;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].kind == peldo::PrinterKind::Png)
        png = static_cast<int>(i);
    ASSERT_GE(png, 0);
    ASSERT_TRUE(printer.SetPrinterIndex(png));
    printer.SetPngOutput(env.Path("page-%p.png"));
  }

  // Prints one page with the lines on the printer's canvas, as a print pass
  // sets it up, and returns the page.
  QImage PrintPage(const std::vector<std::string>& lines) {
    peldo::Printer& printer = peldo::Printer::Global();
    if (!printer.BeginDoc())
      return {};
    peldo::Canvas& c = printer.GetCanvas();
    prn->OutCanvas = prn->Page.DC = &c;
    prn->Page.PixPerInchX = static_cast<int16_t>(c.pixPerInchX());
    prn->Page.PixPerInchY = static_cast<int16_t>(c.pixPerInchY());
    prn->ScaleX = prn->ScaleY = 1.0;
    prn->CurrentPass = peldo::Pass::Print;
    prn->Page.CurPage = 1;
    prn->Page.TargetPage = 0;
    prn->ApplyFont(prn->lbFont);
    prn->GoXY(0, 0);
    Run(lines);
    printer.EndDoc();
    prn->CurrentPass = peldo::Pass::None;
    prn->OutCanvas = prn->Page.DC = nullptr;
    const std::vector<std::string> files = printer.LastOutputFiles();
    if (files.empty())
      return {};
    return QImage(QString::fromStdString(files.front())).convertToFormat(QImage::Format_RGB32);
  }

  static QRect InkOf(const QImage& im) {
    QRect r;
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x)
        if (qGray(im.pixel(x, y)) < 160)
          r |= QRect(x, y, 1, 1);
    return r;
  }

  // The PNG printer at 300 dpi, put back after the test.
  peldo_test::PrinterEnvironment env{peldo_test::BuiltInPrinter::Png, "page-%p.png", 300};
};

// "rand;6;6;6;6" puts page (0, 0) 6 mm from the sheet's edges (71 px at
// 300 dpi), less the printable area's offset; the preview stays unshifted.
TEST_F(PrinterSurfaceTest, MarginsShiftThePrint) {
  int offsetX = 0, offsetY = 0;
  ASSERT_TRUE(peldo::Printer::Global().PrintingOffset(offsetX, offsetY));
  QImage page = PrintPage({"go;0;0", "lt;10;0"});
  ASSERT_FALSE(page.isNull());
  EXPECT_EQ(InkOf(page), QRect(QPoint(0, 0), QPoint(118, 0)));  // 10 mm: 119 px, end left out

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
  EXPECT_EQ(peldo::Printer::Global().LastOutputFiles().size(), 1u);
  EXPECT_TRUE(prn->ViewerImage.isNull());
  const QSize placeholder(peldo::PrintJob::kPlaceholderPx, peldo::PrintJob::kPlaceholderPx);
  EXPECT_EQ(prn->ViewerSize(), placeholder);

  peldo_test::EnvGuard missing{{"PRINTER", "no-such-queue"}};
  ASSERT_TRUE(peldo::Printer::Global().SetPrinterIndex(-1));
  Run({"begin;1", "T;10;40;Rechnung"});
  EXPECT_EQ(prn->CurrentPass, peldo::Pass::None);
  ASSERT_EQ(prn->ViewerImage.size(), placeholder);
  prn->ViewerCanvas->flush();
  EXPECT_EQ(prn->ViewerImage.pixel(1600, 1600), qRgb(255, 255, 255));
  bool ink = false;
  for (int y = 0; y < 200 && !ink; ++y)
    for (int x = 0; x < 1000 && !ink; ++x)
      ink = qGray(prn->ViewerImage.pixel(x, y)) < 160;
  EXPECT_TRUE(ink);
}

}  // namespace
