// The preview's and the calendar's own glyphs follow the application's
// palette: with a dark palette every glyph still stands out from its ground
// by a contrast of at least 3:1, measured on the pixels as drawn.
#include "preview_fixture.h"

#include "Prnform2/Prnform2_pageview.h"
#include "dialogs/Kal.h"

#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <map>

namespace preview_test {
namespace {

double Luminance(QColor c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(QColor a, QColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The highest contrast of any pixel of the drawn widget to its ground, the
// colour of its corner.
double GlyphContrast(QWidget* w) {
  const QImage shot = w->grab().toImage();
  const QColor ground = shot.pixelColor(1, 1);
  double best = 1;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      best = std::max(best, Contrast(shot.pixelColor(x, y), ground));
  return best;
}

QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(45, 45, 48));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  dark.setColor(QPalette::AlternateBase, QColor(50, 50, 50));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  dark.setColor(QPalette::Button, QColor(55, 55, 58));
  dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
  dark.setColor(QPalette::Highlight, QColor(80, 140, 230));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  dark.setColor(QPalette::Mid, QColor(80, 80, 80));
  return dark;
}

class DarkPaletteTest : public PreviewTest {
 protected:
  void SetUp() override {
    saved_ = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    PreviewTest::SetUp();
  }
  void TearDown() override {
    PreviewTest::TearDown();
    QApplication::setPalette(saved_);
  }

 private:
  QPalette saved_;
};

TEST_F(DarkPaletteTest, PreviewGlyphsStandOutFromTheToolBar) {
  TPrn* w = ThreePages();
  for (QToolButton* b : {w->btFirst, w->btPrior, w->btNext, w->btLast, w->btGoTo, w->btPrint, w->btClose}) {
    SCOPED_TRACE(b->objectName().toStdString());
    // The first and the last page's buttons are drawn disabled on page 1
    // or 3 as on any other: only their normal look is measured here.
    EXPECT_GE(GlyphContrast(b), 3.0);
  }
}

TEST_F(DarkPaletteTest, CalendarArrowsAndSundaysStandOut) {
  peldo::TKalForm form;
  form.show();
  for (QToolButton* b : {form.btPriorPg, form.btPrior, form.btNext, form.btNextPg}) {
    SCOPED_TRACE(b->objectName().toStdString());
    EXPECT_GE(GlyphContrast(b), 3.0);
  }
  const QPalette pal = form.Kal1->palette();
  EXPECT_GE(Contrast(peldo::SundayColour(pal), pal.color(QPalette::Base)), 3.0);
  // And on a light ground, as before.
  EXPECT_GE(Contrast(peldo::SundayColour(QPalette(Qt::white)), Qt::white), 3.0);
}

// The search's mark in the dark palette, as drawn: the print on it reads at
// 4.5:1 or better, and the mark stands out from the white paper.
TEST_F(DarkPaletteTest, SearchMarksKeepThePrintLegible) {
  TPrn* w = ThreePages();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  QTest::keyClick(w->ScrollBox2, Qt::Key_F, Qt::ControlModifier);
  QTest::keyClicks(w->edSuchen, "zwei");
  QTest::keyClick(w->edSuchen, Qt::Key_Return);
  ASSERT_EQ(w->SearchMarks().size(), 1u);
  const QRect mark = w->SearchMarks()[0];
  const QImage shown = w->Viewer->grab().toImage();
  std::map<QRgb, int> colours;
  QColor ink = Qt::white;
  for (int y = mark.top(); y <= mark.bottom(); ++y)
    for (int x = mark.left(); x <= mark.right(); ++x) {
      ++colours[shown.pixel(x, y)];
      if (Luminance(shown.pixelColor(x, y)) < Luminance(ink))
        ink = shown.pixelColor(x, y);
    }
  const QColor paper = QColor(std::max_element(colours.begin(), colours.end(), [](auto& a, auto& b) {
                                return a.second < b.second;
                              })->first);
  EXPECT_GE(Contrast(ink, paper), 4.5);
  EXPECT_GE(Contrast(paper, Qt::white), 1.5);
}

// Whatever highlight a palette has, black print stays legible on the mark
// and the mark shows on white paper.
TEST(SearchMarkColourTest, EveryHighlightGivesALegibleVisibleMark) {
  for (const QColor highlight : {QColor(48, 140, 198), QColor(80, 140, 230), QColor(0, 0, 128), QColor(Qt::black),
                                 QColor(Qt::white), QColor(Qt::yellow), QColor(255, 200, 220)}) {
    SCOPED_TRACE(highlight.name().toStdString());
    QPalette pal;
    pal.setColor(QPalette::Highlight, highlight);
    const QColor mark = peldo::SearchMarkColour(pal);
    EXPECT_GE(Contrast(mark, Qt::black), 4.5);
    EXPECT_GE(Contrast(mark, Qt::white), 1.5);
  }
}

}  // namespace
}  // namespace preview_test
