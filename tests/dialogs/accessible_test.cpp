// What a screen reader learns of the calendar: named arrow buttons, and the
// month as a table of days with the selected one and today.
#include "dialogs/Kal.h"

#include "platform/Dates.h"

#include <QAccessible>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace dialogs_test {
namespace {

QAccessibleInterface* Accessible(QObject* o) { return QAccessible::queryAccessibleInterface(o); }

TEST(CalendarAccessibility, ButtonsHaveGermanNames) {
  peldo::TKalForm form;
  const std::pair<QWidget*, const char*> table[] = {
      {form.btPriorPg, "Ein Jahr zurück"}, {form.btPrior, "Einen Monat zurück"},
      {form.btNext, "Einen Monat vor"},    {form.btNextPg, "Ein Jahr vor"},
      {form.OKBtn, "Ok"},                  {form.HeuteBtn, "Heute"},
      {form.CancelBtn, "Abbruch"},
  };
  for (const auto& [button, name] : table) {
    QAccessibleInterface* a = Accessible(button);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_EQ(a->role(), QAccessible::Button) << name;
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(name));
  }
  EXPECT_EQ(Accessible(&form)->text(QAccessible::Name), "Kalender");
}

TEST(CalendarAccessibility, TheGridIsATableOfDaysWithTheSelectedOne) {
  peldo::TKalForm form;
  form.Kal1->SetCalendarDate(peldo::EncodeDayNumber(1996, 12, 24));
  QAccessibleInterface* a = Accessible(form.Kal1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Table);
  EXPECT_EQ(a->text(QAccessible::Name), "Kalender Dezember, 1996");
  EXPECT_EQ(a->text(QAccessible::Value), "Dienstag, 24. Dezember 1996");
  QAccessibleTableInterface* table = a->tableInterface();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->columnCount(), 7);
  EXPECT_EQ(table->rowCount(), 6);
  EXPECT_EQ(table->columnDescription(0), "Sonntag");
  EXPECT_EQ(table->columnDescription(6), "Samstag");
  EXPECT_EQ(a->childCount(), 42);

  // December 1996 begins on a Sunday: the 1st is the first cell, the 24th
  // (a Tuesday) in the fourth week; after the 31st the cells are empty.
  const struct {
    int row, column;
    const char* name;
    bool selected;
  } cells[] = {{0, 0, "1", false}, {3, 2, "24", true}, {4, 2, "31", false}, {4, 3, "", false}};
  for (const auto& c : cells) {
    QAccessibleInterface* cell = table->cellAt(c.row, c.column);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->role(), QAccessible::Cell);
    EXPECT_EQ(cell->text(QAccessible::Name), c.name);
    EXPECT_EQ(cell->state().selected, c.selected) << c.name;
    EXPECT_EQ(a->indexOfChild(cell), c.row * 7 + c.column);
  }
  ASSERT_EQ(table->selectedCellCount(), 1);
  EXPECT_EQ(table->selectedCells().front()->text(QAccessible::Name), "24");
  EXPECT_EQ(table->cellAt(3, 2)->text(QAccessible::Description), "Dienstag, 24. Dezember 1996");

  // A step to the next month moves the selection with it; today is told.
  form.btNext->click();
  EXPECT_EQ(a->text(QAccessible::Name), "Kalender Januar, 1997");
  EXPECT_EQ(table->selectedCells().front()->text(QAccessible::Name), "24");
  form.HeuteBtn->click();
  QAccessibleInterface* today = table->selectedCells().front();
  EXPECT_TRUE(today->text(QAccessible::Description).endsWith(", heute"))
      << today->text(QAccessible::Description).toStdString();
}

}  // namespace
}  // namespace dialogs_test
