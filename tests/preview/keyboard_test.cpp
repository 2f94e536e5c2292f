// The preview by keyboard alone: Tab over every control with a ring where
// the focus is, the print and go-to keys, the menus, and the focus back on
// the sheet after every dialog. Real key events throughout.
#include "popup_driver.h"
#include "preview_fixture.h"

#include "Prnform2/Prnform2_printdialog.h"

#include <QContextMenuEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace preview_test {
namespace {

class KeyboardTest : public PreviewTest {
 protected:
  static TPrn* ActiveThreePages() {
    TPrn* w = ThreePages();
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    return w;
  }

  // The ring a control shows while it has the focus, if it has one.
  static QWidget* Ring(QWidget* control) {
    return control->findChild<QWidget*>(QStringLiteral("FocusRing"), Qt::FindDirectChildrenOnly);
  }
};

TEST_F(KeyboardTest, TabGoesOverEveryControlAndBackwardsWithShiftTab) {
  TPrn* w = ActiveThreePages();
  const std::vector<QWidget*> order = {w->btFirst, w->btPrior,  w->btNext,     w->btLast,    w->btGoTo,
                                       w->btPrint, w->btClose, w->ZoomScroll, w->ScrollBox2};
  w->ScrollBox2->setFocus();
  for (QWidget* expected : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
  }
  for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), *it) << (*it)->objectName().toStdString();
  }
  // Space on a button is its click.
  w->btLast->setFocus();
  QTest::keyClick(w->btLast, Qt::Key_Space);
  EXPECT_EQ(w->Job.Page().TargetPage, 3);
}

// The ring shows on the control with the focus alone, drawn over its edge
// in the highlight colour, and goes with the focus.
TEST_F(KeyboardTest, TheFocusedControlShowsARing) {
  TPrn* w = ActiveThreePages();
  for (QWidget* control : {static_cast<QWidget*>(w->ZoomScroll), static_cast<QWidget*>(w->ScrollBox2),
                           static_cast<QWidget*>(w->btPrint)}) {
    SCOPED_TRACE(control->objectName().toStdString());
    control->setFocus(Qt::TabFocusReason);
    QWidget* ring = Ring(control);
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    const QImage shot = control->grab().toImage();
    const QColor highlight = w->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_EQ(shot.pixelColor(0, shot.height() / 2), highlight);
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() - 1), highlight);
  }
  EXPECT_FALSE(Ring(w->ZoomScroll)->isVisible());
  EXPECT_FALSE(Ring(w->ScrollBox2)->isVisible());
}

TEST_F(KeyboardTest, CtrlGAsksForThePageAndTheFocusGoesBackToTheSheet) {
  TPrn* w = ActiveThreePages();
  w->ZoomScroll->setFocus();
  QString title, cancelText;
  WhenDialog<QInputDialog>([&](QInputDialog* d) {
    title = d->windowTitle();
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (!b->isDefault())
        cancelText = b->text();
    QLineEdit* edit = d->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "3");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  QTest::keyClick(w->ZoomScroll, Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(title, "Zu welcher Seite?");
  EXPECT_EQ(cancelText, "Abbruch");
  EXPECT_EQ(w->Job.Page().TargetPage, 3);
  peldo::ProcessPendingEvents();
  EXPECT_EQ(QApplication::focusWidget(), w->ScrollBox2);
}

TEST_F(KeyboardTest, CtrlPPrintsTheWholeJobAndClosesTheWindow) {
  TPrn* w = ActiveThreePages();
  QPointer<TPrn> window(w);
  w->ScrollBox2->setFocus();
  QTest::keyClick(w->ScrollBox2, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(peldo::Printer::Global().LastOutputFiles().size(), 3u);
  EXPECT_EQ(JobState(), 1);
  peldo::ProcessPendingEvents();
  EXPECT_FALSE(window);
}

// Every dialog of the window gives the keyboard back to the sheet, however
// it ended.
enum class Dialog { PrintAccepted, PrintCancelled, PdfCancelled, GoToCancelled };
const char* const kDialogNames[] = {"PrintAccepted", "PrintCancelled", "PdfCancelled", "GoToCancelled"};

class FocusAfterDialogTest : public KeyboardTest, public ::testing::WithParamInterface<Dialog> {};

TEST_P(FocusAfterDialogTest, IsOnTheSheet) {
  TPrn* w = ActiveThreePages();
  w->ZoomScroll->setFocus();
  switch (GetParam()) {
    case Dialog::PrintAccepted:
    case Dialog::PrintCancelled:
    case Dialog::PdfCancelled: {
      const bool pdf = GetParam() == Dialog::PdfCancelled;
      const bool accept = GetParam() == Dialog::PrintAccepted;
      WhenMenu([pdf](QMenu* menu) {
        // The mnemonic chooses the entry.
        QTest::keyClick(menu, pdf ? Qt::Key_P : Qt::Key_D);
      });
      WhenDialog<peldo::PrintRangeDialog>([accept](peldo::PrintRangeDialog* d) {
        QTest::keyClick(d, accept ? Qt::Key_Return : Qt::Key_Escape);
      });
      QContextMenuEvent e(QContextMenuEvent::Keyboard, {}, w->ScrollBox2->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(w->ScrollBox2, &e);
      EXPECT_EQ(peldo::Printer::Global().LastOutputFiles().size(), accept ? 3u : 0u);
      break;
    }
    case Dialog::GoToCancelled:
      WhenDialog<QInputDialog>([](QInputDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
      QTest::keyClick(w->ZoomScroll, Qt::Key_G, Qt::ControlModifier);
      break;
  }
  peldo::ProcessPendingEvents();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), w->ScrollBox2);
  EXPECT_TRUE(Ring(w->ScrollBox2)->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, FocusAfterDialogTest,
                         ::testing::Values(Dialog::PrintAccepted, Dialog::PrintCancelled, Dialog::PdfCancelled,
                                           Dialog::GoToCancelled),
                         [](const auto& info) { return std::string(kDialogNames[static_cast<int>(info.param)]); });

// Ctrl+1 fits the sheet's width, Ctrl+2 the whole sheet, and so do the
// menu's entries: the largest of the zoom steps that fits, so the list and
// the bar show the zoom, and no horizontal scroll bar is needed.
struct FitCase {
  const char* name;
  QSize window;
  bool wholePage;
  bool byMenu;
};

class FitTest : public KeyboardTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitTest, TakesTheLargestStepThatFits) {
  const FitCase c = GetParam();
  TPrn* w = ActiveThreePages();
  w->showNormal();
  w->resize(c.window);
  w->ScrollBox2->setFocus();
  QApplication::processEvents();
  if (c.byMenu) {
    WhenMenu([&](QMenu* menu) { ClickEntry(menu, c.wholePage ? "Ganze Seite" : "Seitenbreite"); });
    QContextMenuEvent e(QContextMenuEvent::Keyboard, {}, w->ScrollBox2->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(w->ScrollBox2, &e);
  } else {
    QTest::keyClick(w->ScrollBox2, c.wholePage ? Qt::Key_2 : Qt::Key_1, Qt::ControlModifier);
  }
  QApplication::processEvents();
  const int index = w->ZoomScroll->value();
  EXPECT_EQ(w->Zoomlist->currentIndex(), index);
  EXPECT_DOUBLE_EQ(w->Job.AppliedZoom(), (25 + 5 * index) / 100.0);
  ASSERT_LT(index, 25);
  const double next = (25 + 5 * (index + 1)) / 100.0;
  const QScrollArea* ground = w->ScrollBox2;
  EXPECT_LE(w->Job.SheetSize().width() + 13, ground->viewport()->width());
  EXPECT_FALSE(ground->horizontalScrollBar()->isVisible());
  if (c.wholePage) {
    EXPECT_LE(w->Job.SheetSize().height() + 3, ground->viewport()->height());
    EXPECT_FALSE(ground->verticalScrollBar()->isVisible());
    // One step more and the sheet would not fit any more.
    EXPECT_TRUE(w->Job.Page().PageHeightPx * next > ground->height() - 3 ||
                w->Job.Page().PageWidthPx * next > ground->width() - 13);
  } else {
    EXPECT_GT(w->Job.Page().PageWidthPx * next + 13, ground->width() - ground->verticalScrollBar()->sizeHint().width());
  }
  EXPECT_EQ(QApplication::focusWidget(), w->ScrollBox2);
  // The zoom list keeps its 26 steps.
  EXPECT_EQ(w->Zoomlist->count(), 26);
}

INSTANTIATE_TEST_SUITE_P(Fits, FitTest,
                         ::testing::Values(FitCase{"WidthAt800x600", {800, 600}, false, false},
                                           FitCase{"PageAt800x600", {800, 600}, true, false},
                                           FitCase{"WidthAt1024x768ByMenu", {1024, 768}, false, true},
                                           FitCase{"PageAt1024x768ByMenu", {1024, 768}, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The Menu key on the zoom bar or on the sheet's scroll bars brings the
// sheet's menu, not the scroll bar's own English one, and changes no zoom.
TEST_F(KeyboardTest, ScrollBarsShowTheSheetsMenu) {
  TPrn* w = ActiveThreePages();
  w->ZoomScroll->setValue(5);  // the sheet then needs no scroll bars; any will do
  for (QScrollBar* bar : {w->ZoomScroll, w->ScrollBox2->verticalScrollBar(), w->ScrollBox2->horizontalScrollBar()}) {
    QString menuName;
    QStringList entries;
    WhenMenu([&](QMenu* menu) {
      menuName = menu->objectName();
      for (QAction* a : menu->actions())
        if (!a->isSeparator())
          entries << a->text();
      QTest::keyClick(menu, Qt::Key_Escape);
    });
    QContextMenuEvent e(QContextMenuEvent::Keyboard, {}, bar->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(bar, &e);
    EXPECT_EQ(menuName, "SheetMenu");
    EXPECT_FALSE(entries.isEmpty());
    for (const QString& entry : entries)
      EXPECT_TRUE(entry.contains(QLatin1Char('&'))) << entry.toStdString() << " has no mnemonic";
    EXPECT_EQ(w->ZoomScroll->value(), 5);
  }
}

// On a desktop with large fonts the dialogs still show their whole title:
// each is wider than its title in a bold title font, with room for the
// title bar's icon and buttons.
TEST_F(KeyboardTest, DialogsAreWideEnoughForTheirTitles) {
  struct KeepFont {
    QFont saved = QApplication::font();
    ~KeepFont() { QApplication::setFont(saved); }
  } keep;
  QFont large = keep.saved;
  large.setPointSizeF(16);
  QApplication::setFont(large);
  QFont titleFont = large;
  titleFont.setBold(true);
  const QFontMetrics title(titleFont);
  auto fits = [&title](QWidget* d) {
    SCOPED_TRACE(d->windowTitle().toStdString());
    EXPECT_GE(d->width(), title.horizontalAdvance(d->windowTitle()) + 100);
  };

  TPrn* w = ActiveThreePages();
  bool asked = false;
  WhenDialog<QInputDialog>([&](QInputDialog* d) {
    asked = true;
    fits(d);
    d->reject();
  });
  QTest::keyClick(w->ScrollBox2, Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(asked);
  for (const auto mode : {peldo::PrintRangeDialog::Mode::Print, peldo::PrintRangeDialog::Mode::SavePdf}) {
    peldo::PrintRangeDialog d(mode, 3, 1, w);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    fits(&d);
  }
}

}  // namespace
}  // namespace preview_test
