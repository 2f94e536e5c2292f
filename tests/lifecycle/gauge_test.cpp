// The progress window on its own: the one-percent step rule, the range the
// bar follows, and the cancel button.
#include "dialogs/Gauge.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStyleOptionButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QCloseEvent>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct StepCase {
  int32_t maximum;
  std::vector<int32_t> values;
  std::vector<int> redrawsAfterEach;  // running count of redraws
};

class GaugeSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(GaugeSteps, RedrawsOnlyWhenTheStepChanges) {
  const StepCase& c = GetParam();
  TGaugeForm gauge;
  gauge.OpenGauge("Ausgabe: x", c.maximum, true);
  ASSERT_EQ(c.values.size(), c.redrawsAfterEach.size());
  for (size_t i = 0; i < c.values.size(); ++i) {
    gauge.SetGaugePos(c.values[i]);
    EXPECT_EQ(gauge.RedrawCount, c.redrawsAfterEach[i]) << "after value " << c.values[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Gauge, GaugeSteps,
    ::testing::Values(
        // 287 / 100 = 2: 10 and 11 are both step 5, 12 is step 6.
        StepCase{287, {10, 11, 12}, {1, 1, 2}},
        // Right after opening the step is 0: 0 and 1 draw nothing.
        StepCase{287, {0, 1, 2}, {0, 0, 1}},
        // Up to 100 every call redraws, the same value too.
        StepCase{100, {5, 5, 6}, {1, 2, 3}}, StepCase{40, {0, 0}, {1, 2}},
        // 1000 / 100 = 10: one redraw per ten units; going back counts too.
        StepCase{1000, {9, 10, 19, 20, 10}, {0, 1, 1, 2, 3}},
        // Negative values divide toward zero: -1 is step 0, -2 step -1.
        StepCase{287, {-1, -2}, {0, 1}}),
    [](const ::testing::TestParamInfo<StepCase>& info) {
      std::string name = "Max" + std::to_string(info.param.maximum);
      for (int32_t v : info.param.values)
        name += (v < 0 ? "_minus" : "_") + std::to_string(v < 0 ? -v : v);
      return name;
    });

TEST(Gauge, RangeFollowsValuesOutsideIt) {
  TGaugeForm gauge;
  gauge.OpenGauge("t", 50, true);
  gauge.SetGaugePos(25);
  EXPECT_EQ(gauge.GaugePercent(), 50);
  gauge.SetGaugePos(80);  // above the maximum: raised, 100 percent
  EXPECT_EQ(gauge.GaugeMax(), 80);
  EXPECT_EQ(gauge.GaugePos(), 80);
  EXPECT_EQ(gauge.GaugePercent(), 100);
  gauge.SetGaugePos(-20);  // below the minimum: lowered
  EXPECT_EQ(gauge.GaugeMin(), -20);
  EXPECT_EQ(gauge.GaugePos(), -20);
  EXPECT_EQ(gauge.GaugePercent(), 0);
  // The percentage is truncated: 2 of 3 is 66.
  gauge.OpenGauge("t", 3, true);
  gauge.SetGaugePos(2);
  EXPECT_EQ(gauge.GaugePercent(), 66);
}

TEST(Gauge, OpenShowsTitleOnTopAndResetsThePass) {
  TGaugeForm gauge;
  EXPECT_FALSE(gauge.isVisible());  // created hidden
  EXPECT_EQ(gauge.windowTitle(), "Infos");
  EXPECT_TRUE(gauge.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(gauge.isModal());
  ASSERT_EQ(gauge.findChild<QPushButton*>("button"), gauge.button);
  ASSERT_NE(gauge.findChild<QLabel*>("lbTitel"), nullptr);
  ASSERT_NE(gauge.findChild<QLabel*>("lbStatus"), nullptr);

  gauge.OpenGauge("Ausgabe: Liste", 287, true);
  gauge.SetStatusText("Seite 1 wird aufbereitet");
  gauge.SetGaugePos(100);
  gauge.buttonClick();
  ASSERT_TRUE(gauge.Cancelled);

  gauge.OpenGauge("Ausgabe: Zweiter", 120, false);
  EXPECT_TRUE(gauge.isVisible());
  EXPECT_EQ(gauge.lbTitel->text(), "Ausgabe: Zweiter");
  EXPECT_EQ(gauge.lbStatus->text(), "");
  EXPECT_EQ(gauge.GaugeMin(), 0);
  EXPECT_EQ(gauge.GaugeMax(), 120);
  EXPECT_EQ(gauge.GaugePos(), 0);
  EXPECT_EQ(gauge.LastStep, 0);
  EXPECT_FALSE(gauge.Cancelled);  // a new pass starts uncancelled
  EXPECT_FALSE(gauge.button->isVisible());
  gauge.CloseGauge();
  EXPECT_FALSE(gauge.isVisible());
}

TEST(Gauge, CancelButtonAndEscCancelAndHide) {
  TGaugeForm gauge;
  gauge.OpenGauge("t", 100, true);
  EXPECT_EQ(gauge.button->text(), "Abbruch");
  EXPECT_FALSE(gauge.button->icon().isNull());
  QTest::mouseClick(gauge.button, Qt::LeftButton);
  EXPECT_TRUE(gauge.Cancelled);
  EXPECT_FALSE(gauge.isVisible());

  gauge.OpenGauge("t", 100, true);
  QTest::keyClick(&gauge, Qt::Key_Escape);
  EXPECT_TRUE(gauge.Cancelled);
  EXPECT_FALSE(gauge.isVisible());

  // Closing the window itself only hides it; that is no cancel.
  gauge.OpenGauge("t", 100, true);
  gauge.close();
  EXPECT_FALSE(gauge.isVisible());
  EXPECT_FALSE(gauge.Cancelled);
}

// However often a pass moves the bar and changes the page, the window is
// repainted at most once per interval of its clock; what changed meanwhile is
// painted together when the interval is up. The controls always hold the
// last state, so whatever is painted is the page and bar of that moment.
TEST(Gauge, RepaintsAtMostOncePerInterval) {
  int64_t nowMs = 5000;
  TGaugeForm gauge;
  gauge.SetRepaintClock([&nowMs] { return nowMs; });
  gauge.OpenGauge("Ausgabe: Liste", 287, true);
  gauge.SetGaugePos(10);
  QApplication::processEvents();
  const int first = gauge.RepaintCount;
  ASSERT_GE(first, 1);  // opened and painted

  // Thirty pages within one interval: nothing more is painted, however long
  // the real time they take.
  auto runPages = [&gauge](int from, int to) {
    for (int page = from; page <= to; ++page) {
      gauge.SetStatusText("Seite " + std::to_string(page) + " wird aufbereitet");
      for (int32_t y = 0; y <= 280; y += 4)
        gauge.SetGaugePos(y);
    }
  };
  runPages(2, 31);
  QTest::qWait(3 * TGaugeForm::kRepaintIntervalMs);
  EXPECT_EQ(gauge.RepaintCount, first);
  EXPECT_EQ(gauge.lbStatus->text(), "Seite 31 wird aufbereitet");

  // The interval up, what is held back is painted once, with no further
  // change to ask for it.
  nowMs += TGaugeForm::kRepaintIntervalMs;
  QTRY_COMPARE(gauge.RepaintCount, first + 1);
  runPages(32, 40);
  nowMs += TGaugeForm::kRepaintIntervalMs - 1;
  QTest::qWait(3 * TGaugeForm::kRepaintIntervalMs);
  EXPECT_EQ(gauge.RepaintCount, first + 1);
  nowMs += 1;
  QTRY_COMPARE(gauge.RepaintCount, first + 2);

  // A window opened anew is painted at once, however soon after the last.
  gauge.CloseGauge();
  gauge.OpenGauge("Ausgabe: Zweiter", 287, true);
  gauge.SetGaugePos(100);
  QApplication::processEvents();
  EXPECT_GE(gauge.RepaintCount, first + 3);
}

// A fixed-size dialog framed by the window manager, its title bar without
// buttons; a close the window manager offers anyway is the cancel, and a
// minimise is undone.
TEST(Gauge, TitleBarWithoutButtonsWhoseCloseCancels) {
  TGaugeForm gauge;
  const Qt::WindowFlags flags = gauge.windowFlags();
  EXPECT_FALSE(flags & Qt::FramelessWindowHint);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  for (Qt::WindowType hint : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                              Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint})
    EXPECT_FALSE(flags & hint) << hint;
  gauge.OpenGauge("Ausgabe: Liste", 287, true);
  EXPECT_EQ(gauge.windowTitle(), "Infos");

  gauge.setWindowState(Qt::WindowMinimized);
  QApplication::processEvents();
  EXPECT_FALSE(gauge.windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(gauge.isVisible());
  EXPECT_TRUE(gauge.button->isVisible());
  EXPECT_FALSE(gauge.Cancelled);

  // The title bar's close, as the window system sends it.
  QCloseEvent close;
  QSpontaneKeyEvent::setSpontaneous(&close);
  QApplication::instance()->notify(&gauge, &close);  // sendEvent would make it the program's
  EXPECT_TRUE(gauge.Cancelled);
  EXPECT_FALSE(gauge.isVisible());
}

// Esc presses the cancel button, which has the focus: it shows its focus
// ring as after a Tab.
TEST(Gauge, CancelButtonShowsItsFocusRing) {
  TGaugeForm gauge;
  gauge.OpenGauge("t", 100, true);
  QApplication::processEvents();
  EXPECT_EQ(gauge.focusWidget(), gauge.button);
  QStyleOptionButton option;
  option.initFrom(gauge.button);
  EXPECT_TRUE(option.state & QStyle::State_KeyboardFocusChange);
  EXPECT_TRUE(option.state & QStyle::State_HasFocus);
}

}  // namespace
