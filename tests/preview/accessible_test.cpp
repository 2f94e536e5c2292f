// What a screen reader learns of the preview: every control with its role
// and German name, the hint as its description, and the sheet as an image
// of the shown page whose text is the page's text.
#include "preview_fixture.h"

#include "Prnform2/Prnform2_pageview.h"

#include <QAccessible>
#include <QPushButton>

namespace preview_test {
namespace {

// Qt keeps the returned interface in its own cache, so callers must not delete it. A null object
// gives null, which lets a failed findChild show up in the caller's null check.
QAccessibleInterface* Accessible(QObject* o) { return QAccessible::queryAccessibleInterface(o); }

TEST_F(PreviewTest, EveryControlHasARoleAndAGermanName) {
  TPrn* w = ThreePages();
  // The rows are tied to ThreePages() with page 1 shown, hence "Seite 1 von 3". A null name asks
  // only for some name, as for the date panel, whose text the test does not fix.
  const struct {
    QWidget* control;
    QAccessible::Role role;
    const char* name;
    const char* description;  // null: any
  } table[] = {
      {w, QAccessible::Window, "Seitenansicht", nullptr},
      {w->btFirst, QAccessible::Button, "erste Seite", "erste Seite"},
      {w->btPrior, QAccessible::Button, "vorherige Seite", "vorherige Seite"},
      {w->btNext, QAccessible::Button, "nächste Seite", "nächste Seite"},
      {w->btLast, QAccessible::Button, "letzte Seite", "letzte Seite"},
      {w->btGoTo, QAccessible::Button, "gehe zu Seite...", "gehe zu Seite... (Ctrl+G)"},
      {w->btPrint, QAccessible::Button, "Drucken", "Drucken (Ctrl+P)"},
      {w->btClose, QAccessible::Button, "Schliessen", "Schliessen"},
      {w->Zoomlist, QAccessible::ComboBox, "Zoom", nullptr},
      {w->ZoomScroll, QAccessible::ScrollBar, "Zoomstufe", nullptr},
      {w->ScrollBox2, QAccessible::Client, "Blatt", nullptr},
      {w->Viewer, QAccessible::Graphic, "Seite 1 von 3", "Seitenansicht"},
      {w->SeitenPanel, QAccessible::StaticText, "Seite: 1 von 3", "Seite"},
      {w->DatumPanel, QAccessible::StaticText, nullptr, "Datum"},
  };
  for (const auto& row : table) {
    // The checks below are shared by the rows, so the object name in the trace is what tells which
    // control failed.
    SCOPED_TRACE(row.control->objectName().toStdString());
    QAccessibleInterface* a = Accessible(row.control);
    ASSERT_NE(a, nullptr);
    // A tool button may report itself as a button with a menu.
    if (row.role == QAccessible::Button)
      EXPECT_TRUE(a->role() == QAccessible::Button || a->role() == QAccessible::ButtonMenu) << a->role();
    else
      EXPECT_EQ(a->role(), row.role);
    const QString name = a->text(QAccessible::Name);
    if (row.name)
      EXPECT_EQ(name, QString::fromUtf8(row.name));
    // This is the whole name check for a row with a null name.
    EXPECT_FALSE(name.isEmpty());
    if (row.description)
      EXPECT_EQ(a->text(QAccessible::Description), QString::fromUtf8(row.description));
  }
}

// The page image reads out the shown page's text and follows a page change.
TEST_F(PreviewTest, ThePageImagesTextIsTheShownPagesText) {
  // One "ff" between the texts makes two pages. The "L" command has no share in the expected text,
  // and the two text commands come out as two lines.
  TPrn* w = Preview({"T;20;100;Rechnung Nr. 17", "to;20;Grüße aus Köln", "L;10;100", "ff", "T;20;100;Seite zwei"});
  QAccessibleInterface* page = Accessible(w->Viewer);
  ASSERT_NE(page, nullptr);
  QAccessibleTextInterface* text = page->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(0, text->characterCount()), QString::fromUtf8("Rechnung Nr. 17\nGrüße aus Köln"));

  // The same interface pointers are read again after the page change, so they have to give the
  // current page and not a copy taken when they were fetched. The count is asked anew as well: it
  // falls from 30 characters to 10.
  QTest::keyClick(w, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(page->text(QAccessible::Name), "Seite 2 von 2");
  EXPECT_EQ(text->text(0, text->characterCount()), "Seite zwei");
}

TEST_F(PreviewTest, TheProgressWindowHasItsRolesAndNames) {
  ASSERT_EQ(_PRNCOM("begin"), 0);
  TGaugeForm* gauge = peldo_test::ProgressWindow();
  ASSERT_TRUE(gauge && gauge->isVisible());
  // The bar is found by its object name. If that name changes, findChild gives null and the
  // assertion below stops the test before the pointer is used.
  QAccessibleInterface* bar = Accessible(gauge->findChild<QWidget*>(QStringLiteral("Gauge")));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
  EXPECT_EQ(bar->text(QAccessible::Name), "Fortschritt");
  ASSERT_NE(bar->valueInterface(), nullptr);
  EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 100);
  ASSERT_EQ(_PRNCOM("go;0;150"), 0);
  // A tolerance of 0 makes this an exact comparison. The check after it is needed because two
  // values stuck at 0 would also agree.
  EXPECT_NEAR(bar->valueInterface()->currentValue().toInt(), gauge->GaugePercent(), 0);
  EXPECT_GT(bar->valueInterface()->currentValue().toInt(), 0);
  QAccessibleInterface* cancel = Accessible(gauge->button);
  EXPECT_EQ(cancel->role(), QAccessible::Button);
  EXPECT_EQ(cancel->text(QAccessible::Name), "Abbruch");
  EXPECT_EQ(Accessible(gauge)->text(QAccessible::Name), "Infos");
  ASSERT_EQ(_PRNCOM("end"), 0);
}

}  // namespace
}  // namespace preview_test
