// The calendar date picker "Kalender".
#pragma once

#include "platform/Dates.h"

#include <QColor>
#include <QDialog>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;
class QToolButton;
class QFrame;

namespace peldo {

struct FormatSettings;

// ---- Steps of the calendar -----------------------------------------------------
// Day numbers, month lengths and today's date come from platform/Dates.h.

// Steps by months keeping the day, limited to the target month's length.
int32_t IncMonth(int32_t dayNumber, int months);
// Steps by years keeping day and month; 29 February becomes 28 February.
int32_t IncYear(int32_t dayNumber, int years);

// Reads a date written in the settings' short date order with their date
// separator: two or three numbers of up to four digits, blanks before each
// number and after the last; years below 100 are 1900 + n; two numbers mean
// 'currentYear'. False for anything else or an impossible date.
bool StrToDayNumber(std::string_view text, const FormatSettings& settings, int currentYear,
                    int32_t& dayNumber);

// "Januar" .. "Dezember" (1..12).
const char* GermanMonthName(int month);
// The heading of a date's month: "Dezember, 1996".
std::string MonthHeadingText(int32_t dayNumber);

// ---- The calendar grid ---------------------------------------------------------

// The colour of Sundays' numbers: red that reads on the palette's ground.
QColor SundayColour(const QPalette& palette);

// One month as seven columns from Sunday ("So" .. "Sa") under a header row,
// holding one date. A click on a day selects it, the arrow keys move within
// the month, a double-click emits doubleClicked.
class TCalendarGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWeekRows = 6;

  explicit TCalendarGrid(QWidget* parent = nullptr);

  int32_t CalendarDate() const { return date_; }
  void SetCalendarDate(int32_t dayNumber);
  int Year() const;
  int Month() const;
  int Day() const;

  void PrevMonth() { SetCalendarDate(IncMonth(date_, -1)); }
  void NextMonth() { SetCalendarDate(IncMonth(date_, 1)); }
  void PrevYear() { SetCalendarDate(IncYear(date_, -1)); }
  void NextYear() { SetCalendarDate(IncYear(date_, 1)); }

  // The box of a cell (row 0 is the header) and the day shown in a week
  // cell (0 for an empty one).
  QRect CellRect(int row, int column) const;
  int DayInCell(int weekRow, int column) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void dateChanged();
  void doubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The column of the 1st of the shown month.
  int firstColumn() const;
  bool selectAt(const QPoint& pos);
  void moveDay(int delta);

  int32_t date_ = 0;
};

// ---- The dialog ----------------------------------------------------------------

class TKalForm : public QDialog {
  Q_OBJECT
 public:
  explicit TKalForm(QWidget* parent = nullptr);

  QFrame* Panel1;
  QPushButton* OKBtn;
  QPushButton* HeuteBtn;
  QPushButton* CancelBtn;
  QToolButton* btPriorPg;
  QToolButton* btPrior;
  QLabel* Label1;
  QToolButton* btNext;
  QToolButton* btNextPg;
  TCalendarGrid* Kal1;

  // The date taken by OK.
  double SelectedDate = 0;

  void ShowMonthHeading();

  void FormShow();
  // True when the key was one of the form's own.
  bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void OKBtnClick();
  void CancelBtnClick();
  void HeuteBtnClick();
  void Kal1DblClick();
  void btPriorPgClick();
  void btPriorClick();
  void btNextClick();
  void btNextPgClick();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The calendar window while _KALDATEXEC runs.
extern QPointer<TKalForm> KalForm;

// Sets the calendar to the start date (today when empty or not a date), runs
// the dialog and answers the chosen day number, 0 when cancelled.
double RunCalendar(const std::string& startDate, TKalForm& form);

// Behind _KALDATEXEC: the chosen day number, 0 when cancelled.
int32_t KalDateExec(const std::string& startDate);

}  // namespace peldo
