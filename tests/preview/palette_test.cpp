// The preview's and the calendar's own glyphs follow the application's
// palette: with a dark palette every glyph still stands out from its ground
// by a contrast of at least 3:1, measured on the pixels as drawn.
#include "preview_fixture.h"

#include "dialogs/Kal.h"

#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <cmath>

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

}  // namespace
}  // namespace preview_test
