// The calendar grid: one month, weeks from Sunday, one selected day.
#include "dialogs/Kal.h"

#include "dialogs/Accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <array>

namespace peldo {

namespace {

// Draws one month, lets mouse and arrow keys select a day in it, and offers the same month to
// screen readers as a table. The whole picture is derived from date_: firstColumn and DayInCell
// work out which day stands where, and CellRect where it lies. After construction the date changes
// only in SetCalendarDate, which repaints, informs screen readers and emits dateChanged.
// CalendarTable creates a DayCell when one is first asked for; the cells ask the grid on each
// query, so they stay right when the month changes. The day tables start with Sunday, as do the
// grid's columns.
const char* const kDayHeaders[7] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};

// The header row plus six weeks. Five weeks would not do: a month of 31 days starting on a
// Saturday needs 6 + 31 = 37 cells.
constexpr int kRows = TCalendarGrid::kWeekRows + 1;

// Indexed both by DayOfWeek and by the column, so the order has to match the two.
const char* const kDayNames[7] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};

// "Dienstag, 24. Dezember 1996".
QString LongDateText(int32_t dayNumber) {
  int y, m, d;
  DecodeDayNumber(dayNumber, y, m, d);
  // The month name is read as UTF-8 because of the umlaut in "März"; the day names are plain
  // ASCII.
  return QStringLiteral("%1, %2. %3 %4")
      .arg(QString::fromLatin1(kDayNames[DayOfWeek(dayNumber)]))
      .arg(d)
      .arg(QString::fromUtf8(GermanMonthName(m)))
      .arg(y);
}

class CalendarTable;

// One cell of the month's table: a day, or an empty place before the 1st
// or after the last.
class DayCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  DayCell(TCalendarGrid* grid, int row, int column) : grid_(grid), row_(row), column_(column) {}

  // grid_ turns null when the widget is destroyed, and from then on the cell reports itself
  // invalid.
  bool isValid() const override { return grid_; }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(grid_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::Cell; }
  void setText(QAccessible::Text, const QString&) override {}

  // Gives the bare day number as name and the full date as description. With the grid gone or the
  // place empty, Day() is 0 and the text is empty.
  QString text(QAccessible::Text t) const override {
    const int day = Day();
    if (!grid_ || day == 0)
      return {};
    const int32_t date = Date();
    switch (t) {
      case QAccessible::Name:
        return QString::number(day);
      case QAccessible::Description: {
        QString text = LongDateText(date);
        if (date == TodayDayNumber())
          text += QStringLiteral(", heute");
        return text;
      }
      default:
        return {};
    }
  }

  QRect rect() const override {
    if (!grid_)
      return {};
    // Row 0 of CellRect is the header, so week row 0 lies in row 1. The box is then moved to
    // screen coordinates, which accessibility clients expect.
    const QRect r = grid_->CellRect(row_ + 1, column_);
    return QRect(grid_->mapToGlobal(r.topLeft()), r.size());
  }

  QAccessible::State state() const override {
    QAccessible::State s;
    if (!grid_)
      return s;
    s.selectable = Day() != 0;
    s.focusable = Day() != 0;
    if (Day() != 0 && Day() == grid_->Day()) {
      s.selected = true;
      // The selected day carries the focus of the whole grid, as the cells are not widgets that
      // could have their own.
      s.focused = grid_->hasFocus();
    }
    if (!grid_->isVisible())
      s.invisible = true;
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The result passes through void*, so the cast to the table cell base has to happen here; with
    // two base classes its address can differ from this.
    return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
  }

  bool isSelected() const override { return state().selected; }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return column_; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  int Day() const { return grid_ ? grid_->DayInCell(row_, column_) : 0; }
  // date minus its day is the day before the 1st, to which the cell's day is added. Uses grid_
  // unchecked and makes sense only for a cell with a day, so text() tests both first.
  int32_t Date() const { return grid_->CalendarDate() - grid_->Day() + Day(); }

  QPointer<TCalendarGrid> grid_;
  int row_, column_;
};

// The month as a table of six weeks from Sunday; its cells are the days.
class CalendarTable : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  // An id of 0 marks a cell that has not been created yet.
  explicit CalendarTable(TCalendarGrid* grid) : QAccessibleWidget(grid, QAccessible::Table) { ids_.fill(0); }
  // Registered interfaces belong to Qt's accessibility cache, so the cells are released through
  // their ids and not with delete.
  ~CalendarTable() override {
    for (QAccessible::Id id : ids_)
      if (id)
        QAccessible::deleteAccessibleInterface(id);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface)
      return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name:
        // The name contains the month, which is why SetCalendarDate reports a changed name.
        return QStringLiteral("Kalender ") + QString::fromStdString(MonthHeadingText(grid()->CalendarDate()));
      case QAccessible::Value:
        return LongDateText(grid()->CalendarDate());
      default:
        return QAccessibleWidget::text(t);
    }
  }

  int childCount() const override { return kCells; }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= kCells)
      return nullptr;
    // Children are numbered row by row: index 9 is week row 1, column 2, a Tuesday.
    return cellAt(index / 7, index % 7);
  }
  // Searches only the cells created so far and creates none.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < kCells; ++i)
      if (ids_[i] && QAccessible::accessibleInterface(ids_[i]) == child)
        return i;
    return -1;
  }
  QAccessibleInterface* focusChild() const override { return grid()->hasFocus() ? SelectedCell() : nullptr; }
  // Takes screen coordinates. A point on the weekday header belongs to no cell and yields null.
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint p = grid()->mapFromGlobal(QPoint(x, y));
    for (int row = 0; row < TCalendarGrid::kWeekRows; ++row)
      for (int c = 0; c < 7; ++c)
        if (grid()->CellRect(row + 1, c).contains(p))
          return cellAt(row, c);
    return nullptr;
  }

  // Creates and registers the cell on first request, then returns the same interface for the same
  // place. indexOfChild relies on this, since it compares pointers.
  QAccessibleInterface* cellAt(int row, int column) const override {
    if (row < 0 || row >= TCalendarGrid::kWeekRows || column < 0 || column >= 7)
      return nullptr;
    QAccessible::Id& id = ids_[row * 7 + column];
    if (!id)
      id = QAccessible::registerAccessibleInterface(new DayCell(grid(), row, column));
    return QAccessible::accessibleInterface(id);
  }
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QString columnDescription(int column) const override {
    return column >= 0 && column < 7 ? QString::fromLatin1(kDayNames[column]) : QString();
  }
  QString rowDescription(int) const override { return {}; }
  int columnCount() const override { return 7; }
  int rowCount() const override { return TCalendarGrid::kWeekRows; }
  int selectedCellCount() const override { return 1; }
  QList<QAccessibleInterface*> selectedCells() const override { return {SelectedCell()}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return 0; }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override { return {}; }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int) const override { return false; }
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

  // The grid's day is at least 1, so empty cells, which report 0, cannot match.
  QAccessibleInterface* SelectedCell() const {
    for (int row = 0; row < TCalendarGrid::kWeekRows; ++row)
      for (int c = 0; c < 7; ++c)
        if (grid()->DayInCell(row, c) == grid()->Day())
          return cellAt(row, c);
    return nullptr;
  }

 private:
  static constexpr int kCells = TCalendarGrid::kWeekRows * 7;
  TCalendarGrid* grid() const { return static_cast<TCalendarGrid*>(widget()); }

  // Mutable because the const queries of the interface create cells on demand.
  mutable std::array<QAccessible::Id, kCells> ids_;
};

}  // namespace

QColor SundayColour(const QPalette& pal) {
  // Red as dark as it reads on a light ground, as light as on a dark one.
  const QColor ground = pal.color(QPalette::Active, QPalette::Base);
  // qGray weighs the colour to a brightness from 0 to 255: a white ground gives 255 and so the
  // dark red, a black one gives 0 and the light red.
  return qGray(ground.rgb()) >= 128 ? QColor(0xA0, 0x10, 0x10) : QColor(0xFF, 0x8A, 0x8A);
}

// The cast is unchecked: the widget passed in has to be a TCalendarGrid.
QAccessibleInterface* CalendarAccessible(QWidget* calendarGrid) {
  return new CalendarTable(static_cast<TCalendarGrid*>(calendarGrid));
}

TCalendarGrid::TCalendarGrid(QWidget* parent) : QWidget(parent), date_(TodayDayNumber()) {
  setProperty("peldoAccessible", QStringLiteral("calendar"));
  UseAccessibility();
  setFocusPolicy(Qt::StrongFocus);
  // Qt then does not clear the background, so paintEvent must fill the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TCalendarGrid::SetCalendarDate(int32_t dayNumber) {
  int y, m, d;
  DecodeDayNumber(dayNumber, y, m, d);
  // An impossible date or the one already set ends here, without repaint or signal. IncMonth and
  // IncYear hand back the same number at the ends of the year range, so such steps do nothing.
  if (!IsValidDate(y, m, d) || dayNumber == date_)
    return;
  date_ = dayNumber;
  update();
  // A screen reader follows the selected day, into another month too.
  if (QAccessible::isActive()) {
    // date_ is already the new one here, so SelectedCell finds the new day. The cast relies on the
    // interface for this widget being a CalendarTable.
    auto* table = static_cast<CalendarTable*>(QAccessible::queryAccessibleInterface(this));
    if (QAccessibleInterface* cell = table ? table->SelectedCell() : nullptr) {
      QAccessibleEvent selection(cell, QAccessible::Selection);
      QAccessible::updateAccessibility(&selection);
      // A focus event without real focus would draw the screen reader away from the control the
      // user is in.
      if (hasFocus()) {
        QAccessibleEvent focus(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
      }
    }
    QAccessibleEvent name(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
  }
  // Comes last, so that receivers read the new date.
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

// Goes back to the 1st and takes its weekday: 24 December 1996, a Tuesday, minus 23 days is a
// Sunday, column 0.
int TCalendarGrid::firstColumn() const { return DayOfWeek(date_ - (Day() - 1)); }

int TCalendarGrid::DayInCell(int weekRow, int column) const {
  // In December 1996 the 1st is in column 0, so week row 3, column 2 gives 21 + 2 - 0 + 1 = 24.
  // Results below 1 or beyond the month's length are empty places.
  const int day = weekRow * 7 + column - firstColumn() + 1;
  return day >= 1 && day <= DaysInMonth(Year(), Month()) ? day : 0;
}

// Multiplies before dividing, so one cell ends exactly where the next begins: at a width of 100
// the columns start at 0, 14, 28 and the last runs from 85 to 100.
QRect TCalendarGrid::CellRect(int row, int column) const {
  // Spread the spare pixels so the grid fills the widget exactly.
  const int x0 = column * width() / 7, x1 = (column + 1) * width() / 7;
  const int y0 = row * height() / kRows, y1 = (row + 1) * height() / kRows;
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

QSize TCalendarGrid::sizeHint() const {
  const QFontMetrics fm(font());
  // Room for two digits plus a margin in each column, measured in the widget's current font.
  return QSize(7 * (fm.horizontalAdvance(QStringLiteral("00")) + 14), kRows * (fm.height() + 6));
}

QSize TCalendarGrid::minimumSizeHint() const { return sizeHint(); }

// Paints in layers: ground, header, days, and the lines last, so that the filled cells do not
// cover them.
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
        // Inset by a pixel to keep clear of the grid lines. The weaker colour shows that the grid
        // lacks the focus and the arrow keys go elsewhere.
        p.fillRect(r.adjusted(1, 1, -1, -1), hasFocus() ? pal.highlight() : pal.mid());
        p.setPen(pal.highlightedText().color());
      } else {
        // Column 0 is Sunday. A selected Sunday takes the highlight's text colour above instead of
        // red.
        p.setPen(c == 0 ? SundayColour(pal) : pal.text().color());
      }
      p.drawText(r, Qt::AlignCenter, QString::number(day));
    }

  // Thin grid lines, as a sheet of a wall calendar has.
  p.setPen(pal.mid().color());
  // Starts at 1, as lines are drawn between cells and not along the outer edge.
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
        // Stays in the shown month: with the 24th selected, a click on the 3rd gives date - 24 +
        // 3, which is 21 days earlier.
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
  // Selects before emitting, because the dialog's handler confirms the date at once.
  selectAt(event->position().toPoint());
  emit doubleClicked();
}

// A step that would leave the month is dropped, not shortened: Down on 28 December would be 35, so
// the 28th stays.
void TCalendarGrid::moveDay(int delta) {
  const int day = Day() + delta;
  // The selection stays inside the shown month.
  if (day >= 1 && day <= DaysInMonth(Year(), Month()))
    SetCalendarDate(date_ + delta);
}

void TCalendarGrid::keyPressEvent(QKeyEvent* event) {
  // The column tests hold Left and Right within the week, so Left on a Sunday does not jump to the
  // Saturday in the row above.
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
  // An arrow key is accepted even if the day could not move, so it does not travel on to the
  // dialog.
  event->accept();
}

}  // namespace peldo
