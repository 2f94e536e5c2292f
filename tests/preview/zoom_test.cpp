// The zoom of the preview: the two controls in step, the sheet's size and
// place, and the redraw of the shown page from its list alone.
#include "preview_fixture.h"

#include <QFile>

namespace preview_test {
namespace {

// Goes to a zoom step with the keys of the control: Home, then down (or
// right) once per step.
void ZoomWithKeys(QWidget* control, int index) {
  QTest::keyClick(control, Qt::Key_Home);
  const Qt::Key step = qobject_cast<QComboBox*>(control) ? Qt::Key_Down : Qt::Key_Right;
  for (int i = 0; i < index; ++i)
    QTest::keyClick(control, step);
}

int NonWhitePixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      n += image.pixel(x, y) != qRgb(255, 255, 255);
  return n;
}

// Three pages on a printer of 96 dpi, the screen's resolution: the page is
// A4 as that printer has it, 793 x 1123 pixels.
class A4PreviewTest : public PreviewTest {
 protected:
  TPrn* A4At96Dpi() {
    EXPECT_EQ(_PRNCOM("printer;-1"), 0);
    TPrn* w = ThreePages();
    EXPECT_DOUBLE_EQ(w->Job.Page().PageWidthPx, 793);
    EXPECT_DOUBLE_EQ(w->Job.Page().PageHeightPx, 1123);
    return w;
  }
  peldo_test::PrinterEnvironment env96_{peldo_test::BuiltInPrinter::Png, "a4-%n-%p.png", 96};
};

struct SheetCase {
  const char* name;
  bool byList;
  int index;
  int percent;
  int sheetWidth;   // of a 793 x 1123 page (A4 on a 96 dpi printer)
  int sheetHeight;
};

class SheetSizeTest : public A4PreviewTest, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(SheetSizeTest, SheetIsThePageAtTheZoomPlusItsRim) {
  const SheetCase c = GetParam();
  TPrn* w = A4At96Dpi();

  ZoomWithKeys(c.byList ? static_cast<QWidget*>(w->Zoomlist) : w->ZoomScroll, c.index);

  EXPECT_EQ(w->Zoomlist->currentIndex(), c.index);
  EXPECT_EQ(w->ZoomScroll->value(), c.index);
  EXPECT_EQ(w->Zoomlist->currentText(), QStringLiteral("%1%").arg(c.percent));
  EXPECT_DOUBLE_EQ(w->Job.AppliedZoom(), c.percent / 100.0);
  EXPECT_DOUBLE_EQ(w->Job.ScaleX(), c.percent / 100.0);
  EXPECT_DOUBLE_EQ(w->Job.ScaleY(), c.percent / 100.0);
  const QSize sheet(c.sheetWidth, c.sheetHeight);
  EXPECT_EQ(w->ScrollBox1->size(), sheet);
  EXPECT_EQ(Control<QWidget>(w, "Viewer")->geometry(), QRect(QPoint(0, 0), sheet));
  // The image behind the page holds all of it at every zoom.
  EXPECT_EQ(w->Job.ShownPageImage().deviceIndependentSize().toSize(), sheet);
  EXPECT_TRUE(w->Shadow->isVisible());
  EXPECT_EQ(w->Shadow->geometry(), w->ScrollBox1->geometry().translated(3, 3));
}

INSTANTIATE_TEST_SUITE_P(
    Zooms, SheetSizeTest,
    ::testing::Values(SheetCase{"ListLargest", true, 25, 150, 1192, 1687},
                      SheetCase{"ListSmallest", true, 0, 25, 201, 283},
                      SheetCase{"ListHalf", true, 5, 50, 399, 564},
                      SheetCase{"ScrollLargest", false, 25, 150, 1192, 1687},
                      SheetCase{"ScrollSmallest", false, 0, 25, 201, 283},
                      SheetCase{"ScrollOddStep", false, 2, 35, 280, 396}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(A4PreviewTest, SheetIsCentredFivePixelsLeftAndOnlyWhenZoomed) {
  TPrn* w = A4At96Dpi();
  w->showNormal();
  w->resize(1000, 900);
  QApplication::processEvents();
  ASSERT_EQ(w->ScrollBox2->size(), QSize(1000, 900 - 26 - 19));

  ZoomWithKeys(w->ZoomScroll, 0);  // 25 %: a 201 x 283 sheet
  EXPECT_EQ(w->ScrollBox1->pos(), QPoint((1000 - 201 - 10) / 2, (855 - 283) / 2));
  EXPECT_EQ(w->Shadow->pos(), w->ScrollBox1->pos() + QPoint(3, 3));

  // Resizing the window leaves the sheet where it is.
  w->resize(600, 500);
  QApplication::processEvents();
  EXPECT_EQ(w->ScrollBox1->pos(), QPoint(394, 286));

  // A sheet larger than the window goes to the corner, the view scrolled
  // back to it.
  w->ScrollBox2->verticalScrollBar()->setValue(100);
  ZoomWithKeys(w->ZoomScroll, 15);
  EXPECT_EQ(w->ScrollBox1->pos(), QPoint(0, 0));
  EXPECT_EQ(w->ScrollBox2->verticalScrollBar()->value(), 0);
  EXPECT_EQ(w->Shadow->pos(), QPoint(3, 3));
}

TEST_F(PreviewTest, SameZoomDoesNothingButANewPreviewAppliesIt) {
  TPrn* w = ThreePages();
  MarkShownPage(w);
  w->ZoomlistChange(w->Zoomlist);
  w->ZoomlistChange(w->ZoomScroll);
  EXPECT_TRUE(StillMarked(w));
  w->PreviewStarting();
  EXPECT_FALSE(StillMarked(w));
}

TEST_F(PreviewTest, ZoomRedrawsFromTheShownPageListAlone) {
  TPrn* w = Preview({"T;20;100;Seite eins", "ff", "go;0;30", "T;20;100;Seite zwei", "L;20;150",
                     "draw;rect;30;60;120;90", "ff", "T;20;100;Seite drei"});
  w->ShowPage(2);
  const QImage before = ShownPage(w);
  const std::vector<std::string> list = w->Job.ShownPageLines();
  ASSERT_GT(NonWhitePixels(before), 0);

  // With the transcript out of reach, a redraw that read it would draw nothing.
  // (It has no name in any folder: the job reads it by the name it holds.)
  const QString transcript = QString::fromStdString(peldo::Lib().JobFileName);
  const qint64 size = QFileInfo(transcript).size();
  peldo::Lib().JobFileName += ".away";

  ZoomWithKeys(w->Zoomlist, 5);  // 50 %
  const QImage half = ShownPage(w);
  EXPECT_GT(NonWhitePixels(half), 0);
  EXPECT_LT(half.height(), before.height() * 2 / 3);
  ZoomWithKeys(w->ZoomScroll, 15);  // back to 100 %
  const QImage again = ShownPage(w);

  peldo::Lib().JobFileName = transcript.toStdString();
  EXPECT_TRUE(again == before) << "the page looks different after the zoom";
  EXPECT_EQ(w->Job.ShownPageLines(), list);                   // nothing recorded in the list
  EXPECT_EQ(QFileInfo(transcript).size(), size); // nor in the transcript
  EXPECT_EQ(w->Job.Page().TargetPage, 2);
  EXPECT_EQ(Status(w), "Seite: 2 von 3");
  EXPECT_FALSE(w->Job.Replaying());
}

// A page that starts in the font an earlier page set and changes it half-way
// looks the same after a zoom: the redraw starts from the font the page
// began with, not from the one it ended with.
TEST_F(PreviewTest, ZoomKeepsTheFontsOfAPageThatChangesFontHalfWay) {
  TPrn* w = Preview({"font;times new roman;b;20", "T;20;150;Seite eins", "ff",
                     "T;20;150;Anfang in Times", "go;0;40", "font;arial;;8",
                     "T;20;150;Ende in Arial"});
  w->ShowPage(2);
  const QImage before = ShownPage(w);
  ZoomWithKeys(w->Zoomlist, 25);
  ZoomWithKeys(w->Zoomlist, 15);
  EXPECT_TRUE(ShownPage(w) == before) << "a font on the page changed with the zoom";
  ASSERT_TRUE(w->Job.Page().JobFont);
  EXPECT_EQ(w->Job.Page().JobFont->size(), 8);
}

TEST_F(PreviewTest, EveryNewPreviewOpensAtHundredPercent) {
  TPrn* first = ThreePages();
  ZoomWithKeys(first->ZoomScroll, 5);
  ASSERT_DOUBLE_EQ(first->Job.AppliedZoom(), 0.5);
  first->close();
  peldo::ProcessPendingEvents();

  TPrn* w = ThreePages();
  EXPECT_EQ(w->Zoomlist->currentText(), "100%");
  EXPECT_EQ(w->ZoomScroll->value(), 15);
  EXPECT_DOUBLE_EQ(w->Job.AppliedZoom(), 1.0);
  EXPECT_EQ(w->ScrollBox1->height(), static_cast<int>(w->Job.Page().PageHeightPx) + 3);
  EXPECT_EQ(w->ScrollBox1->width(), static_cast<int>(w->Job.Page().PageWidthPx) + 3);
}

}  // namespace
}  // namespace preview_test
