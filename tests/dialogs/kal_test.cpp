// The calendar: date texts, month and year steps, and the dialog driven by
// keys, buttons and the mouse.
#include "dialogs/Kal.h"
#include "case_name.h"
#include "../util/printable.h"

#include "PELDO16.h"
#include "modal_driver.h"
#include "peldo16.h"
#include "platform/Settings.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QCloseEvent>
#include <QtTest/qtestspontaneevent.h>

#include <string>
#include <vector>

namespace dialogs_test {
namespace {

using peldo::EncodeDayNumber;

// ---- Steps -----------------------------------------------------------------------

struct StepCase {
  const char* what;
  int fromYear, fromMonth, fromDay;
  // One of the two is 0 in each row. A non-zero months picks the month step, and years is used
  // only when months is 0.
  int months, years;
  int toYear, toMonth, toDay;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.what; }

class StepTest : public ::testing::TestWithParam<StepCase> {};

// A day the target month lacks falls back to that month's last day: 31 January 1996 plus one month
// is 29 February, and in 1997 it is 28 February.
TEST_P(StepTest, KeepsTheDayWhereTheTargetMonthHasIt) {
  const StepCase& c = GetParam();
  int32_t n = EncodeDayNumber(c.fromYear, c.fromMonth, c.fromDay);
  n = c.months ? peldo::IncMonth(n, c.months) : peldo::IncYear(n, c.years);
  EXPECT_EQ(n, EncodeDayNumber(c.toYear, c.toMonth, c.toDay)) << c.what;
}

// The last two rows hold the ends of the range: a step that would leave the years 1 to 9999
// returns the date unchanged, neither clamped nor failed. A year step from 29 February gives the
// 28th even when the target is a leap year, as 1996 plus 4 shows.
INSTANTIATE_TEST_SUITE_P(
    Steps, StepTest,
    ::testing::Values(StepCase{"31 Jan leap year", 1996, 1, 31, 1, 0, 1996, 2, 29},
                      StepCase{"31 Jan common year", 1997, 1, 31, 1, 0, 1997, 2, 28},
                      StepCase{"31 Mar back", 1996, 3, 31, -1, 0, 1996, 2, 29},
                      StepCase{"31 May back", 1996, 5, 31, -1, 0, 1996, 4, 30},
                      StepCase{"over the year end", 1996, 12, 31, 1, 0, 1997, 1, 31},
                      StepCase{"back over the year start", 1996, 1, 15, -1, 0, 1995, 12, 15},
                      StepCase{"29 Feb a year on", 1996, 2, 29, 0, 1, 1997, 2, 28},
                      StepCase{"29 Feb a year back", 1996, 2, 29, 0, -1, 1995, 2, 28},
                      StepCase{"29 Feb four years on", 1996, 2, 29, 0, 4, 2000, 2, 28},
                      StepCase{"an ordinary day", 1996, 12, 24, 0, -1, 1995, 12, 24},
                      StepCase{"not before the year 1", 1, 1, 5, -1, 0, 1, 1, 5},
                      StepCase{"not past 9999", 9999, 6, 5, 0, 1, 9999, 6, 5}), peldo_test::PrintedName());

// ---- Date texts ------------------------------------------------------------------

struct TextCase {
  const char* text;
  int year, month, day;  // 0: not a date
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << Printable(c.text); }

// Handed to the parser in place of the clock's year, so that texts without a year give the same
// result whenever the tests run.
constexpr int kCurrentYear = 2031;

class GermanDateTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(GermanDateTextTest, ReadsDayMonthYear) {
  const TextCase& c = GetParam();
  // No row expects -1, so a parser that returned true without writing the number would be noticed.
  // What n holds after a failure is not checked.
  int32_t n = -1;
  const bool ok = peldo::StrToDayNumber(c.text, peldo::FormatSettings::German(), kCurrentYear, n);
  if (c.year == 0) {
    EXPECT_FALSE(ok) << c.text;
  } else {
    ASSERT_TRUE(ok) << c.text;
    EXPECT_EQ(n, EncodeDayNumber(c.year, c.month, c.day)) << c.text;
  }
}

// Years below 100 count from 1900, whatever the current year is: 96 gives 1996, 0 gives 1900 and
// the four-digit 0099 gives 1999. Blanks may stand around the text and after a separator.
INSTANTIATE_TEST_SUITE_P(Valid, GermanDateTextTest,
                         ::testing::Values(TextCase{"24.12.1996", 1996, 12, 24},
                                           TextCase{"24.12.96", 1996, 12, 24},
                                           TextCase{"24.12", kCurrentYear, 12, 24},
                                           TextCase{"  24.12.1996  ", 1996, 12, 24},
                                           TextCase{"24. 12. 1996", 1996, 12, 24},
                                           TextCase{"1.1.0", 1900, 1, 1},
                                           TextCase{"01.02.0099", 1999, 2, 1},
                                           TextCase{"29.2.2000", 2000, 2, 29},
                                           TextCase{"31.12.9999", 9999, 12, 31}), peldo_test::PrintedName());

// The whole text must be a date that exists. 1900 was no leap year, so its 29 February fails where
// that of 2000 passes; one number is too few, a fourth too many, and a separator with no number
// after it is not read as day and month.
INSTANTIATE_TEST_SUITE_P(Invalid, GermanDateTextTest,
                         ::testing::Values(TextCase{"24.12.1996x", 0, 0, 0},
                                           TextCase{"31.02.1996", 0, 0, 0},
                                           TextCase{"29.2.1900", 0, 0, 0},
                                           TextCase{"1.13.1996", 0, 0, 0},
                                           TextCase{"0.1.1996", 0, 0, 0},
                                           TextCase{"24", 0, 0, 0},
                                           TextCase{"24.12.", 0, 0, 0},
                                           TextCase{".12.1996", 0, 0, 0},
                                           TextCase{"24/12/1996", 0, 0, 0},
                                           TextCase{"24.12.19960", 0, 0, 0},
                                           TextCase{"24.12.1996.1", 0, 0, 0},
                                           TextCase{"-1.12.1996", 0, 0, 0},
                                           TextCase{"", 0, 0, 0},
                                           TextCase{"heute", 0, 0, 0}), peldo_test::PrintedName());

// With month first, "24/12/1996" fails because there is no month 24; it is not retried as day
// first. "24.12.1996" fails on the separator alone.
TEST(DateText, OrderAndSeparatorComeFromTheSettings) {
  int32_t n = 0;
  const int32_t christmas = EncodeDayNumber(1996, 12, 24);
  peldo::FormatSettings english = peldo::FormatSettings::English();
  EXPECT_TRUE(peldo::StrToDayNumber("12/24/1996", english, kCurrentYear, n));
  EXPECT_EQ(n, christmas);
  EXPECT_FALSE(peldo::StrToDayNumber("24/12/1996", english, kCurrentYear, n));
  EXPECT_FALSE(peldo::StrToDayNumber("24.12.1996", english, kCurrentYear, n));

  // The order follows the letters in shortDateFormat, here year, month, day, while dateSeparator
  // is set on its own; both have to fit the text.
  peldo::FormatSettings iso;
  iso.dateSeparator = '-';
  iso.shortDateFormat = "yyyy-MM-dd";
  EXPECT_TRUE(peldo::StrToDayNumber("1996-12-24", iso, kCurrentYear, n));
  EXPECT_EQ(n, christmas);
  // Two numbers are month and day, as in the month-first order.
  EXPECT_TRUE(peldo::StrToDayNumber("12-24", iso, kCurrentYear, n));
  EXPECT_EQ(n, EncodeDayNumber(kCurrentYear, 12, 24));
}

// ---- The grid --------------------------------------------------------------------

TEST(CalendarGrid, WeeksStartOnSunday) {
  // DayInCell takes the week row and the weekday column, both from 0, and gives 0 for an empty
  // cell. The day is row * 7 + column + 1 less the empty cells before the 1st: December 1996 has
  // none, so (3, 2) is 24; February 1997 has six, so (4, 5) is 34 - 6 = 28.
  peldo::TCalendarGrid grid;
  // 1 December 1996 was a Sunday, 1 February 1997 a Saturday.
  grid.SetCalendarDate(EncodeDayNumber(1996, 12, 24));
  EXPECT_EQ(grid.DayInCell(0, 0), 1);
  EXPECT_EQ(grid.DayInCell(3, 2), 24);
  EXPECT_EQ(grid.DayInCell(4, 2), 31);
  EXPECT_EQ(grid.DayInCell(4, 3), 0);
  grid.SetCalendarDate(EncodeDayNumber(1997, 2, 10));
  EXPECT_EQ(grid.DayInCell(0, 5), 0);
  EXPECT_EQ(grid.DayInCell(0, 6), 1);
  EXPECT_EQ(grid.DayInCell(4, 5), 28);
  EXPECT_EQ(grid.DayInCell(4, 6), 0);
  EXPECT_EQ(grid.DayInCell(5, 0), 0);
}

// ---- The dialog ------------------------------------------------------------------

class KalDialogTest : public ::testing::Test {
 protected:
  // Settings and today are shared by the whole process, so SetUp fixes both and TearDown has to
  // set them back, or later tests would read German dates and a false today.
  void SetUp() override {
    peldo::SetSettings(peldo::FormatSettings::German());
    peldo::SetTodayForTests(today);
  }
  void TearDown() override {
    peldo::SetTodayForTests(0);
    peldo::SetSettings(peldo::FormatSettings::English());
  }

  // Runs the export; 'act' drives the dialog once it is up.
  int32_t Run(const char* start, std::function<void(peldo::TKalForm*)> act) {
    // The export blocks until the dialog ends, so the driver must be registered before the call.
    // 'act' has to close the dialog itself, by a key, a button or a close event. Since Run returns
    // only afterwards, the callbacks may capture the test's locals by reference.
    Watchdog watchdog;
    WhenModal([act](QWidget* w) {
      auto* form = qobject_cast<peldo::TKalForm*>(w);
      if (!form) {
        ADD_FAILURE() << "the calendar is not the modal window";
        // The unexpected window must go as well, or the export would go on waiting and the test
        // would hang instead of fail.
        CloseAllModal();
        return;
      }
      act(form);
    });
    return _KALDATEXEC(start);
  }

  static int32_t Shown(peldo::TKalForm* form) { return form->Kal1->CalendarDate(); }

  // Far from the start dates used below, so a dialog that opened at today by mistake cannot pass
  // for one that read its text. It is initialised before SetUp uses it.
  const int32_t today = EncodeDayNumber(2031, 5, 14);
};

TEST_F(KalDialogTest, OpensAtTheStartDateAndEnterTakesIt) {
  std::string title, heading;
  int day = 0;
  // Texts and day are copied out while the dialog is up, because the form no longer exists once
  // Run has returned.
  const int32_t result = Run("24.12.1996", [&](peldo::TKalForm* form) {
    title = form->windowTitle().toStdString();
    heading = form->Label1->text().toStdString();
    day = form->Kal1->Day();
    EXPECT_EQ(peldo::KalForm.data(), form);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
    QTest::keyClick(form->Kal1, Qt::Key_Return);
  });
  // A literal, not EncodeDayNumber, so the number a host receives is pinned down: days counted
  // with 1 January of the year 1 as 1. 1995 full years are 728658 days, and 24 December is day 359
  // of 1996.
  EXPECT_EQ(result, 729017);
  EXPECT_EQ(title, "Kalender");
  EXPECT_EQ(heading, "Dezember, 1996");
  EXPECT_EQ(day, 24);
  EXPECT_TRUE(peldo::KalForm.isNull());  // freed before the export returned
}

// No system menu, no close box (and no minimise or maximise) in a frame of
// the window manager's; its close, where it offers one, cancels.
TEST_F(KalDialogTest, TitleBarWithoutSystemMenuOrCloseBox) {
  Qt::WindowFlags flags;
  QString title;
  const int32_t result = Run("24.12.1996", [&](peldo::TKalForm* form) {
    flags = form->windowFlags();
    title = form->windowTitle();
    // This imitates a close request from the window manager. Such an event is marked spontaneous,
    // unlike one from close(), and goes through notify because sendEvent would clear the mark.
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QApplication::instance()->notify(form, &close);
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(flags & Qt::FramelessWindowHint);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  for (Qt::WindowType hint : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                              Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint})
    EXPECT_FALSE(flags & hint) << hint;
  EXPECT_EQ(title, "Kalender");
}

TEST_F(KalDialogTest, StartTextsThatAreNoDateOpenAtToday) {
  for (const char* start : {"", "24.12.1996x", "31.02.1996", "   "}) {
    // 0 is not today's number, so a callback that never ran makes the comparison below fail.
    int32_t shown = 0;
    std::string heading;
    const int32_t result = Run(start, [&](peldo::TKalForm* form) {
      shown = Shown(form);
      heading = form->Label1->text().toStdString();
      QTest::mouseClick(form->OKBtn, Qt::LeftButton);
    });
    EXPECT_EQ(shown, today) << '"' << start << '"';
    EXPECT_EQ(heading, "Mai, 2031") << '"' << start << '"';
    EXPECT_EQ(result, today) << '"' << start << '"';
  }
}

TEST_F(KalDialogTest, TwoNumbersMeanTheCurrentYear) {
  // The missing year comes from the fixture's today, 2031, and the blanks around the text are
  // ignored.
  const int32_t result = Run(" 24.12 ", [](peldo::TKalForm* form) { form->OKBtn->click(); });
  EXPECT_EQ(result, EncodeDayNumber(2031, 12, 24));
}

TEST_F(KalDialogTest, KeysStepByMonthAndYearAndArrowsStayInTheMonth) {
  // Each row gives a key and the state expected after it, starting from the row before, so the
  // rows cannot be reordered. Page Up and Home go back, Page Down and End go on. Shift alone makes
  // the step a year; with Ctrl, Alt, Shift and Ctrl together or no modifier it is a month.
  struct KeyStep {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int year, month, day;
    const char* heading;
  };
  const std::vector<KeyStep> steps = {
      {Qt::Key_PageUp, Qt::ShiftModifier, 1995, 12, 24, "Dezember, 1995"},
      {Qt::Key_PageUp, Qt::ControlModifier, 1995, 11, 24, "November, 1995"},
      {Qt::Key_PageUp, Qt::NoModifier, 1995, 10, 24, "Oktober, 1995"},
      {Qt::Key_PageUp, Qt::ShiftModifier | Qt::ControlModifier, 1995, 9, 24, "September, 1995"},
      {Qt::Key_PageDown, Qt::ShiftModifier, 1996, 9, 24, "September, 1996"},
      {Qt::Key_PageDown, Qt::NoModifier, 1996, 10, 24, "Oktober, 1996"},
      {Qt::Key_PageDown, Qt::AltModifier, 1996, 11, 24, "November, 1996"},
      {Qt::Key_Home, Qt::NoModifier, 1995, 11, 24, "November, 1995"},
      {Qt::Key_Home, Qt::ShiftModifier, 1994, 11, 24, "November, 1994"},
      {Qt::Key_End, Qt::ControlModifier, 1995, 11, 24, "November, 1995"},
      {Qt::Key_End, Qt::NoModifier, 1996, 11, 24, "November, 1996"},
      // 24 November 1996 is a Sunday, the first column: Left stays.
      {Qt::Key_Left, Qt::NoModifier, 1996, 11, 24, "November, 1996"},
      {Qt::Key_Right, Qt::NoModifier, 1996, 11, 25, "November, 1996"},
      {Qt::Key_Down, Qt::NoModifier, 1996, 11, 25, "November, 1996"},  // 2 December
      {Qt::Key_Up, Qt::NoModifier, 1996, 11, 18, "November, 1996"},
      {Qt::Key_Up, Qt::NoModifier, 1996, 11, 11, "November, 1996"},
      {Qt::Key_Up, Qt::NoModifier, 1996, 11, 4, "November, 1996"},
      {Qt::Key_Up, Qt::NoModifier, 1996, 11, 4, "November, 1996"},  // 28 October
  };
  // Arrows move by cell, not by date. November 1996 starts on a Friday, so the 25th is in row 4,
  // column 1; the cell below it is empty and Down changes nothing. The 4th is in row 1, and Up
  // from there meets an empty cell too.
  const int32_t result = Run("24.12.1996", [&](peldo::TKalForm* form) {
    for (const KeyStep& s : steps) {
      QTest::keyClick(form->Kal1, s.key, s.mods);
      EXPECT_EQ(Shown(form), EncodeDayNumber(s.year, s.month, s.day))
          << "key " << s.key << " mods " << s.mods.toInt();
      EXPECT_EQ(form->Label1->text().toStdString(), s.heading);
    }
    // Escape gives 0 although the selection has moved far from the start date.
    QTest::keyClick(form->Kal1, Qt::Key_Escape);
  });
  EXPECT_EQ(result, 0);
}

TEST_F(KalDialogTest, ButtonsStepAndTodayReturnsToToday) {
  std::vector<std::string> headings;
  const int32_t result = Run("31.01.1996", [&](peldo::TKalForm* form) {
    // The buttons are pressed in an order that passes through February twice, once in a leap year
    // and once not, so the day is shortened two times.
    for (QToolButton* b : {form->btNext, form->btNextPg, form->btPrior, form->btPriorPg}) {
      QTest::mouseClick(b, Qt::LeftButton);
      headings.push_back(form->Label1->text().toStdString());
    }
    // A shortened day is not remembered: after 31, 29 and 28 it stays at 28, though January has 31
    // days.
    EXPECT_EQ(Shown(form), EncodeDayNumber(1996, 1, 28));
    QTest::mouseClick(form->HeuteBtn, Qt::LeftButton);
    EXPECT_EQ(Shown(form), today);
    EXPECT_EQ(form->Label1->text().toStdString(), "Mai, 2031");
    QTest::mouseClick(form->CancelBtn, Qt::LeftButton);
  });
  // 31 Jan 1996 -> 29 Feb 1996 -> 28 Feb 1997 -> 28 Jan 1997 -> 28 Jan 1996
  EXPECT_EQ(headings, std::vector<std::string>({"Februar, 1996", "Februar, 1997", "Januar, 1997",
                                                "Januar, 1996"}));
  EXPECT_EQ(result, 0);
}

TEST_F(KalDialogTest, DoubleClickTakesTheDayAndEmptyCellsAreNotSelectable) {
  const int32_t result = Run("24.12.1996", [](peldo::TKalForm* form) {
    // CellRect counts the weekday heading as row 0, hence the 1 + before each week row. The month
    // starts on a Sunday, so week row 1, column 4 is day 7 + 4 + 1 = 12.
    peldo::TCalendarGrid* grid = form->Kal1;
    // Row 5 of December 1996 is empty: a click there keeps the 24th.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(1 + 5, 3).center());
    EXPECT_EQ(grid->Day(), 24);
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(1 + 1, 4).center());
    EXPECT_EQ(grid->Day(), 12);
    EXPECT_EQ(form->Label1->text().toStdString(), "Dezember, 1996");
    // Thursday of the first week: the 5th.
    QTest::mouseDClick(grid, Qt::LeftButton, {}, grid->CellRect(1 + 0, 4).center());
  });
  // The double click both selects the 5th and ends the dialog with it; OK is not pressed.
  EXPECT_EQ(result, EncodeDayNumber(1996, 12, 5));
}

}  // namespace
}  // namespace dialogs_test
