// The calendar grid: one month, weeks from Sunday, one selected day.
#include "dialogs/Kal.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace peldo {

namespace {

const char* const kDayHeaders[7] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};

constexpr int kRows = TCalendarGrid::kWeekRows + 1;

}  // namespace

TCalendarGrid::TCalendarGrid(QWidget* parent) : QWidget(parent), date_(TodayDayNumber()) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TCalendarGrid::SetCalendarDate(int32_t dayNumber) {
  int y, m, d;
  DecodeDayNumber(dayNumber, y, m, d);
  if (!IsValidDate(y, m, d) || dayNumber == date_)
    return;
  date_ = dayNumber;
  update();
  emit dateChanged();
}

int TCalendarGrid::Year() const {
  int y, m, d;
  DecodeDayNumber(date_, y, m, d);
  return y;
}

int TCalendarGrid::Month() const {
  int y, m, d;
  DecodeDayNumber(date_, y, m, d);
  return m;
}

int TCalendarGrid::Day() const {
  int y, m, d;
  DecodeDayNumber(date_, y, m, d);
  return d;
}

int TCalendarGrid::firstColumn() const { return DayOfWeek(date_ - (Day() - 1)); }

int TCalendarGrid::DayInCell(int weekRow, int column) const {
  const int day = weekRow * 7 + column - firstColumn() + 1;
  return day >= 1 && day <= DaysInMonth(Year(), Month()) ? day : 0;
}

QRect TCalendarGrid::CellRect(int row, int column) const {
  // Spread the spare pixels so the grid fills the widget exactly.
  const int x0 = column * width() / 7, x1 = (column + 1) * width() / 7;
  const int y0 = row * height() / kRows, y1 = (row + 1) * height() / kRows;
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

QSize TCalendarGrid::sizeHint() const {
  const QFontMetrics fm(font());
  return QSize(7 * (fm.horizontalAdvance(QStringLiteral("00")) + 14), kRows * (fm.height() + 6));
}

QSize TCalendarGrid::minimumSizeHint() const { return sizeHint(); }

void TCalendarGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  p.fillRect(rect(), pal.base());

  for (int c = 0; c < 7; ++c) {
    const QRect r = CellRect(0, c);
    p.fillRect(r, pal.button());
    p.setPen(pal.buttonText().color());
    p.drawText(r, Qt::AlignCenter, QString::fromLatin1(kDayHeaders[c]));
  }

  const int selected = Day();
  for (int row = 0; row < kWeekRows; ++row)
    for (int c = 0; c < 7; ++c) {
      const int day = DayInCell(row, c);
      if (day == 0)
        continue;
      const QRect r = CellRect(row + 1, c);
      if (day == selected) {
        p.fillRect(r.adjusted(1, 1, -1, -1), hasFocus() ? pal.highlight() : pal.mid());
        p.setPen(pal.highlightedText().color());
      } else {
        p.setPen(c == 0 ? QColor(0xA0, 0x10, 0x10) : pal.text().color());
      }
      p.drawText(r, Qt::AlignCenter, QString::number(day));
    }

  // Thin grid lines, as a sheet of a wall calendar has.
  p.setPen(pal.mid().color());
  for (int c = 1; c < 7; ++c) {
    const int x = CellRect(0, c).left();
    p.drawLine(x, 0, x, height());
  }
  for (int r = 1; r < kRows; ++r) {
    const int y = CellRect(r, 0).top();
    p.drawLine(0, y, width(), y);
  }
}

bool TCalendarGrid::selectAt(const QPoint& pos) {
  for (int row = 0; row < kWeekRows; ++row)
    for (int c = 0; c < 7; ++c)
      if (CellRect(row + 1, c).contains(pos)) {
        const int day = DayInCell(row, c);
        if (day == 0)
          return false;
        SetCalendarDate(date_ - Day() + day);
        return true;
      }
  return false;
}

void TCalendarGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    selectAt(event->position().toPoint());
  QWidget::mousePressEvent(event);
}

void TCalendarGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return;
  selectAt(event->position().toPoint());
  emit doubleClicked();
}

void TCalendarGrid::moveDay(int delta) {
  const int day = Day() + delta;
  // The selection stays inside the shown month.
  if (day >= 1 && day <= DaysInMonth(Year(), Month()))
    SetCalendarDate(date_ + delta);
}

void TCalendarGrid::keyPressEvent(QKeyEvent* event) {
  const int column = DayOfWeek(date_);
  switch (event->key()) {
    case Qt::Key_Left:
      if (column > 0)
        moveDay(-1);
      break;
    case Qt::Key_Right:
      if (column < 6)
        moveDay(1);
      break;
    case Qt::Key_Up:
      moveDay(-7);
      break;
    case Qt::Key_Down:
      moveDay(7);
      break;
    default:
      // Enter and Esc belong to the dialog's buttons.
      event->ignore();
      return;
  }
  event->accept();
}

}  // namespace peldo
