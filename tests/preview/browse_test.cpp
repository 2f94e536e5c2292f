// The preview as people reach for it: page keys wherever the focus is, the
// sheet's own keys, the wheel at a page's ends, Ctrl+wheel, the sheet's
// context menu with its prints, and where the window goes when it is no
// longer maximised. Real key, wheel and mouse events throughout.
#include "popup_driver.h"
#include "preview_fixture.h"
#include "case_name.h"

#include "Prnform2/Prnform2_pageview.h"
#include "Prnform2/Prnform2_printdialog.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <optional>
#include <tuple>

namespace preview_test {
namespace {

// ---- PDF files ---------------------------------------------------------------------

QString Run(const QString& program, const QStringList& args) {
  // Gives back standard output only. A program that cannot be started, or that runs longer than 15
  // seconds, yields an empty string, and the exit code is not looked at. Callers therefore see a
  // failed tool as missing text.
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(15000))
    return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Takes the number between "Pages:" (six characters, hence at + 6) and the end of that line.
// Without such a line the result is -1, which tests use to tell that a file is no readable PDF.
int PdfPages(const std::string& path) {
  const QString info = Run("pdfinfo", {QString::fromStdString(path)});
  const int at = info.indexOf("Pages:");
  return at < 0 ? -1 : info.mid(at + 6).section('\n', 0, 0).trimmed().toInt();
}

// The text of each page.
QStringList PdfPageTexts(const std::string& path) {
  // pdftotext ends each page with a form feed, so three pages split into four pieces, the last one
  // empty. Only that one piece is dropped, so a blank last page still counts. Empty output ends as
  // an empty list.
  QStringList pages = Run("pdftotext", {"-layout", QString::fromStdString(path), "-"}).split('\f');
  if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
    pages.removeLast();
  // -layout pads the text with spaces and line breaks to imitate the page. Collapsing them lets a
  // page be compared with a plain string.
  for (QString& p : pages)
    p = p.simplified();
  return pages;
}

// Shared ground for the tests below: choosing the PDF printer and sending wheel turns and right
// clicks as real events.
class BrowseTest : public PreviewTest {
 protected:
  // Prints of the built-in PDF printer go to one file of this folder.
  void UsePdfPrinter(const std::string& file) {
    // A printer is chosen by its position in the list, so the PDF entry's index is looked up
    // first. A failed assertion here leaves only this helper, before the output file is set, and
    // the calling test runs on.
    const std::vector<peldo::PrinterEntry> printers = peldo::Printer::Global().Printers();
    for (size_t i = 0; i < printers.size(); ++i)
      if (printers[i].kind == peldo::PrinterKind::Pdf)
        ASSERT_EQ(_PRNCOM(("printer;" + std::to_string(i)).c_str()), 0);
    peldo::Printer::Global().SetPdfOutput(Path(file));
  }
  // The printer object is global and outlives the test, so the output file is cleared here or
  // later tests would print into this one's folder.
  void TearDown() override {
    peldo::Printer::Global().SetPdfOutput("");
    PreviewTest::TearDown();
  }

  static TGaugeForm* Gauge() { return peldo_test::ProgressWindow(); }
  static QScrollBar* Bar(TPrn* w) { return w->ScrollBox2->verticalScrollBar(); }

  // The delta is in Qt's eighths of a degree: 120 is one notch, and negative values turn down. The
  // pixel delta stays empty, so only the angle counts. sendEvent returns after the event is
  // handled, so callers can check the result at once.
  static void Wheel(TPrn* w, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Delivered where the scroll area takes its wheel: the sheet's visible area.
    QWidget* target = w->ScrollBox2->viewport();
    const QPoint pos = target->rect().center();
    QWheelEvent e(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
  }

  // A right click on the sheet, through the window as a window system
  // delivers it, so that it brings up the context menu.
  static void RightClick(TPrn* w) {
    // The point is given in the window's coordinates, 60 pixels into the page image. What the menu
    // and its dialogs should do has to be registered with WhenMenu or WhenDialog before this call,
    // because tests read the outcome as soon as it returns.
    QTest::mouseClick(w->windowHandle(), Qt::RightButton, {}, w->Viewer->mapTo(w, QPoint(60, 60)));
  }

  // The total is fixed at 3, so this fits jobs from ThreePages() only.
  static QString StatusOf(int page) { return QStringLiteral("Seite: %1 von 3").arg(page); }
};

// ---- Page keys -------------------------------------------------------------------

enum class Focus { ZoomList, ZoomBar, Sheet };
// GoogleTest finds PrintTo through the argument's namespace, so it has to stay in the same
// namespace as the type it prints.
void PrintTo(Focus f, std::ostream* os) {
  *os << (f == Focus::ZoomList ? "OnTheZoomList" : f == Focus::ZoomBar ? "OnTheZoomBar" : "OnTheSheet");
}

struct PageKeyCase {
  Qt::Key key;
  int16_t from;
  // Equal to from where the key has no page left to go to; the test then also expects no redraw.
  int16_t to;
};
void PrintTo(const PageKeyCase& c, std::ostream* os) {
  *os << QKeySequence(c.key).toString().toStdString() << " from " << c.from;
}

// PreviewTest already brings in the GoogleTest base class, so only the parameter interface is
// added. TestWithParam would bring in that base a second time.
class PageKeyTest : public BrowseTest, public ::testing::WithParamInterface<std::tuple<PageKeyCase, Focus>> {};

TEST_P(PageKeyTest, ActsAsItsButtonWhereverTheFocusIs) {
  const auto [c, focus] = GetParam();
  TPrn* w = ThreePages();
  w->ShowPage(c.from);
  QWidget* target = focus == Focus::ZoomList ? static_cast<QWidget*>(w->Zoomlist)
                    : focus == Focus::ZoomBar ? static_cast<QWidget*>(w->ZoomScroll)
                                              : static_cast<QWidget*>(w->ScrollBox2);
  // The key is sent straight to this widget, so each focus case shows that the control passes Ctrl
  // with a page key on instead of using it up.
  target->setFocus();
  // The mark has to be set after ShowPage, since drawing a page anew removes it. If it is still
  // there after the key, the page was not redrawn.
  MarkShownPage(w);
  QTest::keyClick(target, c.key, Qt::ControlModifier);
  EXPECT_EQ(w->Job.Page().TargetPage, c.to);
  EXPECT_EQ(Status(w), StatusOf(c.to));
  EXPECT_EQ(StillMarked(w), c.from == c.to);  // the buttons' rule: no redraw
  EXPECT_DOUBLE_EQ(w->Job.AppliedZoom(), 1.0);    // no zoom control took the key
  EXPECT_EQ(w->Zoomlist->currentText(), "100%");
}

// Eight key cases times three focus places make 24 tests. Each key appears once with a page to go
// to and once at the end of the job.
INSTANTIATE_TEST_SUITE_P(
    Keys, PageKeyTest,
    ::testing::Combine(::testing::Values(PageKeyCase{Qt::Key_PageDown, 1, 2}, PageKeyCase{Qt::Key_PageDown, 3, 3},
                                         PageKeyCase{Qt::Key_PageUp, 2, 1}, PageKeyCase{Qt::Key_PageUp, 1, 1},
                                         PageKeyCase{Qt::Key_Home, 3, 1}, PageKeyCase{Qt::Key_Home, 1, 1},
                                         PageKeyCase{Qt::Key_End, 1, 3}, PageKeyCase{Qt::Key_End, 3, 3}),
                       ::testing::Values(Focus::ZoomList, Focus::ZoomBar, Focus::Sheet)), peldo_test::PrintedName());

// PgDn and End on the zoom list still choose a zoom, as they always did.
TEST_F(BrowseTest, PlainPageKeysOnTheZoomListStillZoom) {
  TPrn* w = ThreePages();
  w->Zoomlist->setFocus();
  QTest::keyClick(w->Zoomlist, Qt::Key_PageDown);
  EXPECT_NE(w->Zoomlist->currentText(), "100%");
  QTest::keyClick(w->Zoomlist, Qt::Key_End);
  EXPECT_EQ(w->Zoomlist->currentText(), "150%");
  // Position 25 is the last one: 25 + 5 * 25 = 150 percent. List and scroll bar must agree, while
  // the page stays the first.
  EXPECT_EQ(w->ZoomScroll->value(), 25);
  EXPECT_EQ(w->Job.Page().TargetPage, 1);
}

// ---- The sheet's own keys -----------------------------------------------------

struct SheetKeyCase {
  const char* name;
  Qt::Key downKey;
  // Modifiers are kept for each direction because Space serves both ways and only Shift tells them
  // apart.
  Qt::KeyboardModifiers downMods;
  Qt::Key upKey;
  Qt::KeyboardModifiers upMods;
};

void PrintTo(const SheetKeyCase& c, std::ostream* os) { *os << c.name; }

class SheetKeyTest : public BrowseTest, public ::testing::WithParamInterface<SheetKeyCase> {};

TEST_P(SheetKeyTest, ScrollsAScreenAndGoesOnAtThePagesEnd) {
  const SheetKeyCase& c = GetParam();
  TPrn* w = ThreePages();
  QScrollBar* bar = Bar(w);
  ASSERT_GT(bar->maximum(), 0) << "the sheet must be taller than the window";
  w->ScrollBox2->setFocus();
  auto down = [&] { QTest::keyClick(w->ScrollBox2, c.downKey, c.downMods); };
  auto up = [&] { QTest::keyClick(w->ScrollBox2, c.upKey, c.upMods); };

  // Down a screen at a time to the page's end, the page staying.
  int presses = 0;
  // The limit of 50 presses ends the loop if the key does not scroll at all; the checks then fail
  // instead of the test hanging.
  while (bar->value() < bar->maximum() && presses < 50) {
    const int before = bar->value();
    down();
    ++presses;
    // A step is one screen, cut short at the end. With a maximum of 1000 and a screen of 400, the
    // steps would be 400, 400 and 200.
    EXPECT_EQ(bar->value() - before, std::min(bar->pageStep(), bar->maximum() - before));
  }
  EXPECT_EQ(w->Job.Page().TargetPage, 1);
  // One more: the next page, at its top.
  down();
  // The press that reached the bottom did not turn the page; it takes another one from there.
  EXPECT_EQ(w->Job.Page().TargetPage, 2);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(Status(w), StatusOf(2));
  // Up at the top: the previous page, at its bottom.
  up();
  EXPECT_EQ(w->Job.Page().TargetPage, 1);
  EXPECT_EQ(bar->value(), bar->maximum());
  // Having come back to the bottom of page 1, a further press must scroll within that page and not
  // turn again.
  up();
  EXPECT_LT(bar->value(), bar->maximum());
  EXPECT_EQ(w->Job.Page().TargetPage, 1);

  // At the ends of the job nothing turns and nothing is redrawn.
  bar->setValue(0);
  // The bar is moved to the top before marking, so that the next key meets the start of the job
  // and the mark can only be lost through that key.
  MarkShownPage(w);
  up();
  EXPECT_EQ(w->Job.Page().TargetPage, 1);
  EXPECT_TRUE(StillMarked(w));
  w->ShowPage(3);
  // ShowPage comes first and the bar second, because turning a page may move the sheet. Only then
  // is the position the last page's end.
  bar->setValue(bar->maximum());
  MarkShownPage(w);
  down();
  EXPECT_EQ(w->Job.Page().TargetPage, 3);
  EXPECT_EQ(Status(w), StatusOf(3));
  EXPECT_TRUE(StillMarked(w));
}

INSTANTIATE_TEST_SUITE_P(Keys, SheetKeyTest,
                         ::testing::Values(SheetKeyCase{"PageKeys", Qt::Key_PageDown, Qt::NoModifier,
                                                        Qt::Key_PageUp, Qt::NoModifier},
                                           SheetKeyCase{"Space", Qt::Key_Space, Qt::NoModifier, Qt::Key_Space,
                                                        Qt::ShiftModifier}), peldo_test::PrintedName());

// ---- The wheel -------------------------------------------------------------------

enum class At { Top, Bottom };

struct WheelCase {
  const char* name;
  int16_t page;
  At at;
  std::vector<int> turns;  // angle of each turn; negative is down
  int16_t pageAfter;
  std::optional<At> atAfter;  // none: scrolled to somewhere between
  // Whether the page image is expected to be drawn anew. Scrolling within a page does not count as
  // that.
  bool redrawn;
};

void PrintTo(const WheelCase& c, std::ostream* os) { *os << c.name; }

class WheelTest : public BrowseTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTest, GoesOnPastThePagesEndAsTheButtonsDo) {
  const WheelCase& c = GetParam();
  TPrn* w = ThreePages();
  w->ShowPage(c.page);
  QScrollBar* bar = Bar(w);
  ASSERT_GT(bar->maximum(), 0);
  // Set after ShowPage, so that the turns start from the position the case names whatever the page
  // change did to the bar.
  bar->setValue(c.at == At::Top ? 0 : bar->maximum());
  MarkShownPage(w);
  // The turns arrive as separate events, so parts of a notch have to be added up from one event to
  // the next.
  for (int angle : c.turns)
    Wheel(w, angle);
  EXPECT_EQ(w->Job.Page().TargetPage, c.pageAfter);
  EXPECT_EQ(Status(w), StatusOf(c.pageAfter));
  EXPECT_EQ(StillMarked(w), !c.redrawn);
  // Without an expected end the bar must have left both. This needs a sheet that is taller than
  // the window by more than one notch scrolls.
  if (!c.atAfter)
    EXPECT_TRUE(bar->value() > 0 && bar->value() < bar->maximum()) << bar->value();
  else
    EXPECT_EQ(bar->value(), *c.atAfter == At::Top ? 0 : bar->maximum());
}

// The cases pair each direction with each end, and with the first and last page, where nothing may
// turn. A single -60 at the bottom does nothing, while two of them make the -120 of a full notch
// and turn to page 2.
INSTANTIATE_TEST_SUITE_P(
    Turns, WheelTest,
    ::testing::Values(WheelCase{"DownScrollsWithinThePage", 1, At::Top, {-120}, 1, std::nullopt, false},
                      WheelCase{"DownAtTheEndGoesToTheNextTop", 1, At::Bottom, {-120}, 2, At::Top, true},
                      WheelCase{"UpAtTheTopGoesToThePreviousBottom", 2, At::Top, {120}, 1, At::Bottom, true},
                      WheelCase{"UpScrollsWithinThePage", 2, At::Bottom, {120}, 2, std::nullopt, false},
                      WheelCase{"UpOnTheFirstPageStays", 1, At::Top, {120}, 1, At::Top, false},
                      WheelCase{"DownOnTheLastPageStays", 3, At::Bottom, {-120}, 3, At::Bottom, false},
                      WheelCase{"HalfNotchesMakeOneTurn", 1, At::Bottom, {-60}, 1, At::Bottom, false},
                      WheelCase{"TwoHalfNotchesTurn", 1, At::Bottom, {-60, -60}, 2, At::Top, true}),
    [](const ::testing::TestParamInfo<WheelCase>& info) { return info.param.name; });

struct ZoomWheelCase {
  // from and to are positions of the zoom scroll bar, 0 to 25, where each step is 5 percent:
  // position 15 is 25 + 5 * 15 = 100 percent.
  int from;
  std::vector<int> turns;
  int to;
};
void PrintTo(const ZoomWheelCase& c, std::ostream* os) {
  *os << "from " << c.from;
  // The turns are part of the printed case because several cases start at 15 and differ only in
  // them, as "up 120" and "up 60 up 60" do.
  for (int angle : c.turns)
    *os << (angle > 0 ? " up " : " down ") << std::abs(angle);
}

class ZoomWheelTest : public BrowseTest, public ::testing::WithParamInterface<ZoomWheelCase> {};

TEST_P(ZoomWheelTest, CtrlWheelStepsTheZoomAsTheScrollBarDoes) {
  const ZoomWheelCase& c = GetParam();
  TPrn* w = ThreePages();
  ZoomByScroll(w, c.from);
  for (int angle : c.turns)
    Wheel(w, angle, Qt::ControlModifier);
  // Scroll bar, list and applied zoom are checked separately because they must move together. For
  // position 16 that is the list's entry 16 and a zoom of 1.05. The page must stay, as Ctrl takes
  // the wheel away from scrolling.
  EXPECT_EQ(w->ZoomScroll->value(), c.to);
  EXPECT_EQ(w->Zoomlist->currentIndex(), c.to);
  EXPECT_DOUBLE_EQ(w->Job.AppliedZoom(), (25 + 5 * c.to) / 100.0);
  EXPECT_EQ(w->Job.Page().TargetPage, 1);
}

// One event of 240 counts as two steps, and a lone 60 as none. At 0 and 25 further turns are
// ignored, so two notches from 24 end at 25.
INSTANTIATE_TEST_SUITE_P(Turns, ZoomWheelTest,
                         ::testing::Values(ZoomWheelCase{15, {120}, 16}, ZoomWheelCase{15, {-120}, 14},
                                           ZoomWheelCase{15, {240}, 17}, ZoomWheelCase{15, {60, 60}, 16},
                                           ZoomWheelCase{15, {60}, 15}, ZoomWheelCase{25, {120}, 25},
                                           ZoomWheelCase{0, {-120}, 0}, ZoomWheelCase{24, {120, 120}, 25}), peldo_test::PrintedName());

// ---- The context menu ------------------------------------------------------------

const QStringList kEntries = {"Diese &Seite drucken", "&Drucken…", "Als &PDF speichern…", "", "Seiten&breite",
                               "&Ganze Seite"};

TEST_F(BrowseTest, RightClickOnTheSheetOpensTheMenu) {
  TPrn* w = ThreePages();
  QStringList entries;
  bool enabled = true;
  // The handler only collects, and the comparison follows after the click. An empty menu would
  // leave enabled true, but it fails the comparison of the entries.
  WhenMenu([&](QMenu* menu) {
    for (QAction* a : menu->actions()) {
      entries << a->text();
      enabled = enabled && a->isEnabled();
    }
    menu->close();
  });
  RightClick(w);
  EXPECT_EQ(entries, kEntries);
  EXPECT_TRUE(enabled);
}

// The Menu key, with the focus on the sheet: the window system sends the
// sheet a context menu event from the keyboard.
TEST_F(BrowseTest, MenuKeyOnTheSheetOpensTheMenu) {
  TPrn* w = ThreePages();
  w->ScrollBox2->setFocus();
  QStringList entries;
  WhenMenu([&](QMenu* menu) {
    for (QAction* a : menu->actions())
      entries << a->text();
    menu->close();
  });
  const QPoint pos = w->ScrollBox2->rect().center();
  // The reason Keyboard marks the event as coming from the Menu key. It goes to the scroll area
  // itself, which has the focus, and not to the page image that the right click hits.
  QContextMenuEvent e(QContextMenuEvent::Keyboard, pos, w->ScrollBox2->mapToGlobal(pos));
  QApplication::sendEvent(w->ScrollBox2, &e);
  EXPECT_EQ(entries, kEntries);
}

TEST_F(BrowseTest, ThisPagePrintsTheShownPageOnlyAndKeepsTheWindow) {
  UsePdfPrinter("seite.pdf");
  TPrn* w = ThreePages();
  w->ShowPage(2);
  // Picture and transcript name are taken before printing, so that the checks afterwards compare
  // with the state the print started from.
  const QImage before = ShownPage(w);
  const std::string transcript = peldo::Lib().JobFileName;
  WhenMenu([](QMenu* menu) { ClickEntry(menu, "Diese Seite drucken"); });
  RightClick(w);

  EXPECT_EQ(PdfPages(Path("seite.pdf")), 1);
  EXPECT_EQ(PdfPageTexts(Path("seite.pdf")), QStringList({"Seite zwei"}));
  // The preview is as it was.
  ASSERT_EQ(Window(), w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->isEnabled());
  EXPECT_TRUE(w->Job.Previewing());
  EXPECT_EQ(JobState(), 2);
  EXPECT_EQ(Status(w), StatusOf(2));
  EXPECT_EQ(ShownPage(w), before);
  // The preview still needs its transcript, so printing from the menu must not remove it.
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(transcript)));
  EXPECT_FALSE(Gauge()->isVisible());
  // And it goes on as before.
  Click(w, "btNext");
  EXPECT_EQ(Status(w), StatusOf(3));
}

TEST_F(BrowseTest, PrintDialogPrintsARangeOnTheChosenPrinter) {
  UsePdfPrinter("bereich.pdf");
  // This undoes only the choice made by UsePdfPrinter. The output file set there stays, and the
  // dialog's PDF entry prints into it.
  ASSERT_EQ(_PRNCOM("printer;-1"), 0);  // the dialog chooses the printer
  TPrn* w = ThreePages();
  QStringList printers;
  bool copiesForPdf = true;
  WhenDialog<peldo::PrintRangeDialog>([&](peldo::PrintRangeDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Drucken");
    for (int i = 0; i < d->cbDrucker->count(); ++i)
      printers << d->cbDrucker->itemText(i);
    d->cbDrucker->setCurrentIndex(d->cbDrucker->findText("PDF"));
    // Read after PDF has been chosen, because the copies field depends on the printer and is
    // expected to be off for this one.
    copiesForPdf = d->edExemplare->isEnabled();
    EXPECT_TRUE(d->rbAlle->isChecked());
    d->edVon->setFocus();
    d->edVon->selectAll();
    // The numbers are typed as a user would type them, and the range button is never clicked:
    // typing alone has to switch from "all pages" to the range, which the check below confirms.
    QTest::keyClicks(d->edVon, "2");
    d->edBis->selectAll();
    QTest::keyClicks(d->edBis, "3");
    EXPECT_TRUE(d->rbBereich->isChecked());
    QTest::keyClick(d, Qt::Key_Return);
  });
  // The click opens the menu, and the menu opens the dialog, so both handlers must be waiting
  // before the click.
  WhenMenu([](QMenu* menu) { ClickEntry(menu, "Drucken…"); });
  RightClick(w);

  EXPECT_TRUE(printers.contains("PDF"));
  EXPECT_FALSE(copiesForPdf);
  EXPECT_EQ(PdfPages(Path("bereich.pdf")), 2);
  // Both ends belong to the range: 2 to 3 gives two pages.
  EXPECT_EQ(PdfPageTexts(Path("bereich.pdf")), QStringList({"Seite zwei", "Seite drei"}));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(Status(w), StatusOf(1));
  EXPECT_EQ(peldo::Printer::Global().PrinterIndex(), -1);  // the host's choice stays
}

TEST_F(BrowseTest, CancelledDialogPrintsNothing) {
  UsePdfPrinter("nichts.pdf");
  TPrn* w = ThreePages();
  WhenDialog<peldo::PrintRangeDialog>(
      [](peldo::PrintRangeDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
  WhenMenu([](QMenu* menu) { ClickEntry(menu, "Drucken…"); });
  RightClick(w);
  // The printer had this file as its output, so a print started in spite of Esc would show up
  // here.
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("nichts.pdf"))));
  EXPECT_TRUE(w->isVisible());
}

TEST_F(BrowseTest, SaveAsPdfWritesTheWholeJobOrARange) {
  TPrn* w = ThreePages();
  struct Save {
    std::string file;
    std::optional<std::pair<int, int>> range;
    QStringList texts;
  };
  // Both saves run from the same preview, so the second also shows that the first left it usable.
  // No range stands for the whole job, and 2 to 2 for a single page.
  for (const Save& s : {Save{"alles.pdf", std::nullopt, {"Seite eins", "Seite zwei", "Seite drei"}},
                        Save{"mitte.pdf", std::make_pair(2, 2), {"Seite zwei"}}}) {
    SCOPED_TRACE(s.file);
    QString suggested;
    WhenDialog<peldo::PrintRangeDialog>([&](peldo::PrintRangeDialog* d) {
      EXPECT_EQ(d->windowTitle(), "Als PDF speichern");
      // The suggestion has to be read before the test's own path replaces it.
      suggested = d->edDatei->text();
      d->edDatei->setText(QString::fromStdString(Path(s.file)));
      if (s.range) {
        d->rbBereich->setChecked(true);
        d->edVon->setValue(s.range->first);
        d->edBis->setValue(s.range->second);
      }
      QTest::keyClick(d, Qt::Key_Return);
    });
    WhenMenu([](QMenu* menu) { ClickEntry(menu, "Als PDF speichern…"); });
    RightClick(w);
    EXPECT_TRUE(suggested.endsWith(".pdf")) << suggested.toStdString();
    EXPECT_EQ(PdfPageTexts(Path(s.file)), s.texts);
    EXPECT_TRUE(w->isVisible());
  }
  // The printer the host chose is the printer again.
  EXPECT_NE(peldo::Printer::Global().Selected().kind, peldo::PrinterKind::Pdf);
}

TEST_F(BrowseTest, SavingOverAFileAsksFirst) {
  TPrn* w = ThreePages();
  const std::string file = Path("da.pdf");
  {
    // The inner block closes the file, so its contents are on disk before the preview touches it.
    // They are no PDF, so PdfPages gives -1 for as long as the file has not been replaced.
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("alt");
  }
  // "N" has to come first: it must leave the old contents in place, which could no longer be
  // checked once "J" had replaced them with the three pages.
  for (Qt::Key answer : {Qt::Key_N, Qt::Key_J}) {
    QString question;
    WhenDialog<peldo::PrintRangeDialog>([&](peldo::PrintRangeDialog* d) {
      d->edDatei->setText(QString::fromStdString(file));
      // The question comes up during the Return key below, so its handler is registered from
      // inside the dialog's handler, before that key is sent.
      WhenDialog<QMessageBox>([&](QMessageBox* box) {
        question = box->text();
        QTest::keyClick(box, answer);
      });
      QTest::keyClick(d, Qt::Key_Return);
      if (d->isVisible())
        d->reject();  // "Nein" leaves the dialog open
    });
    WhenMenu([](QMenu* menu) { ClickEntry(menu, "Als PDF speichern…"); });
    RightClick(w);
    EXPECT_EQ(question, "Die Datei gibt es schon!\nErsetzen?");
    EXPECT_EQ(PdfPages(file), answer == Qt::Key_J ? 3 : -1);
  }
}

// The progress window's "Abbruch" stops a print from the menu as it stops
// the print button's: nothing is published, and the preview stays.
TEST_F(BrowseTest, CancelStopsAPrintFromTheMenu) {
  UsePdfPrinter("abgebrochen.pdf");
  std::vector<std::string> body;
  // The last "ff" opens one more, empty page, which is why the status at the end says 41 and not
  // 40.
  for (int page = 1; page <= 40; ++page) {
    body.push_back("T;20;100;Seite " + std::to_string(page));
    body.push_back("ff");
  }
  TPrn* w = Preview(body);
  // Turns null if the window is destroyed while events are handled during the print, so the probe
  // and the later assertion can tell that without touching a deleted object.
  QPointer<TPrn> window(w);
  bool cancelled = false;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    TGaugeForm* gauge = Gauge();
    // The progress window alone is not enough as a sign: Printing() makes sure that it is the
    // print that gets cancelled.
    if (!cancelled && window && window->Job.Printing() && gauge && gauge->isVisible()) {
      // Set before the key is sent, so that a timeout arriving while the key is handled does not
      // press a second time.
      cancelled = true;
      QTest::keyClick(gauge, Qt::Key_Escape);  // Esc presses "Abbruch"
    }
  });
  // An interval of 0 fires whenever the event loop has nothing else to do, so the probe gets its
  // turn as soon as the print handles events.
  probe.start(0);
  WhenMenu([](QMenu* menu) { ClickEntry(menu, "Als PDF speichern…"); });
  WhenDialog<peldo::PrintRangeDialog>([&](peldo::PrintRangeDialog* d) {
    d->edDatei->setText(QString::fromStdString(Path("abgebrochen.pdf")));
    QTest::keyClick(d, Qt::Key_Return);
  });
  RightClick(w);
  probe.stop();
  // Without this check a print that ended before the probe saw it would go unnoticed as the cause
  // of a failure below.
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("abgebrochen.pdf"))));
  ASSERT_TRUE(window);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->Job.Previewing());
  EXPECT_EQ(Status(w), "Seite: 1 von 41");
}

// ---- The window ------------------------------------------------------------------

TEST_F(BrowseTest, UnmaximisedTheWindowLiesInsideTheScreensFreeArea) {
  TPrn* w = ThreePages();
  EXPECT_TRUE(w->isMaximized());
  w->showNormal();
  // The new size arrives through events, so they are handled before any geometry is read.
  peldo::ProcessPendingEvents();
  const QRect area = w->screen()->availableGeometry();
  // The frame includes title bar and borders, so these must fit as well. As contains() also
  // accepts a window that fills the area exactly, the two checks below ask for a smaller one.
  EXPECT_TRUE(area.contains(w->frameGeometry())) << w->frameGeometry().x() << "," << w->frameGeometry().y();
  EXPECT_LT(w->height(), area.height());
  EXPECT_LT(w->width(), area.width());
  EXPECT_TRUE(w->BottomPanel->isVisible());
}

}  // namespace
}  // namespace preview_test
