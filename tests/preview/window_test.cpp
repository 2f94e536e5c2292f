// The preview window as the user meets it: its controls, the page buttons,
// go to page, the keys, closing and printing.
#include "preview_fixture.h"
#include "case_name.h"

#include <QInputDialog>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <optional>

namespace preview_test {
namespace {

// Drives the preview of a small job with real clicks and key presses, then compares the controls,
// the status text, the job's page and its recorded line list with what is expected. Redraws are
// detected by marking the shown page and asking later whether the mark survived. The stepping,
// go-to and closing tests run from tables whose rows each state a gesture and its outcome. Go-to
// opens a modal dialog, so a timer-driven helper must be in place before the click. The closing
// and printing tests check the same end state: window hidden, transcript deleted, job state 1, and
// the window object freed once pending events have run.
TEST_F(PreviewTest, EveryControlIsThereUnderItsName) {
  TPrn* w = ThreePages();
  EXPECT_EQ(w->windowTitle(), "Seitenansicht");
  EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
  // The grey ground around the sheet (on the ground itself: the window and
  // its bars keep the application's palette).
  ASSERT_NE(w->ScrollBox2, nullptr);
  EXPECT_EQ(w->ScrollBox2->viewport()->palette().color(QPalette::Window), QColor(127, 127, 127));

  const struct {
    const char* name;
    QToolButton* field;
    const char* hint;
  } buttons[] = {
      {"btFirst", w->btFirst, "erste Seite"},      {"btPrior", w->btPrior, "vorherige Seite"},
      {"btNext", w->btNext, "nächste Seite"},      {"btLast", w->btLast, "letzte Seite"},
      {"btGoTo", w->btGoTo, "gehe zu Seite... (Ctrl+G)"},   {"btPrint", w->btPrint, "Drucken (Ctrl+P)"},
      {"btClose", w->btClose, "Schliessen"},
  };
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    // Stops here on a null field, because the checks below dereference it.
    ASSERT_NE(b.field, nullptr);
    // Ties the object name to the public field: the lookup by name must find the very same widget.
    EXPECT_EQ(Control<QToolButton>(w, b.name), b.field);
    EXPECT_EQ(b.field->parentWidget(), w->TopPanel);
    EXPECT_EQ(b.field->toolTip(), QString::fromUtf8(b.hint));
    EXPECT_FALSE(b.field->icon().isNull());
  }
  // Printing gets a disabled look of its own while the window prints.
  const QImage normal = w->btPrint->icon().pixmap(16, QIcon::Normal).toImage();
  const QImage disabled = w->btPrint->icon().pixmap(16, QIcon::Disabled).toImage();
  EXPECT_NE(normal, disabled);

  const std::pair<const char*, QWidget*> named[] = {
      {"TopPanel", w->TopPanel},     {"lbZoom", w->lbZoom},         {"Zoomlist", w->Zoomlist},
      {"ZoomScroll", w->ZoomScroll}, {"ScrollBox2", w->ScrollBox2}, {"Shadow", w->Shadow},
      {"ScrollBox1", w->ScrollBox1}, {"BottomPanel", w->BottomPanel},
      {"SeitenPanel", w->SeitenPanel}, {"DatumPanel", w->DatumPanel},
  };
  for (const auto& [name, field] : named) {
    ASSERT_NE(field, nullptr) << name;
    EXPECT_EQ(Control<QWidget>(w, name), field) << name;
  }
  EXPECT_NE(Control<QWidget>(w, "Viewer"), nullptr);
  EXPECT_EQ(w->TopPanel->height(), 26);
  EXPECT_EQ(w->BottomPanel->height(), 19);
  EXPECT_EQ(w->SeitenPanel->width(), 160);
  EXPECT_EQ(w->DatumPanel->width(), 160);
  EXPECT_LT(w->SeitenPanel->x(), w->DatumPanel->x());
  EXPECT_EQ(w->SeitenPanel->frameShadow(), QFrame::Sunken);
  EXPECT_EQ(w->DatumPanel->frameShadow(), QFrame::Sunken);
  EXPECT_EQ(w->DatumPanel->text().toStdString(), peldo::TodayShortDate());
  EXPECT_EQ(w->lbZoom->text(), "&Zoom:");
  EXPECT_EQ(w->lbZoom->buddy(), w->Zoomlist);
  EXPECT_EQ(w->ZoomScroll->minimum(), 0);
  EXPECT_EQ(w->ZoomScroll->maximum(), 25);
  EXPECT_EQ(w->ZoomScroll->pageStep(), 4);
  EXPECT_EQ(w->ZoomScroll->singleStep(), 1);
  // Step i stands for 25 + 5 * i percent, so 15 is 100 % and the maximum, 25, is 150 %. The list
  // entry checked at the end must agree with this value.
  EXPECT_EQ(w->ZoomScroll->value(), 15);
  EXPECT_FALSE(w->Zoomlist->isEditable());
  // Tab passes the list by; the keyboard reaches it through the label's mnemonic, which is why the
  // buddy matters.
  EXPECT_FALSE(w->Zoomlist->focusPolicy() & Qt::TabFocus);
  // One entry for each scroll bar position, 0 to 25, so that an index means the same zoom in both
  // controls.
  ASSERT_EQ(w->Zoomlist->count(), 26);
  for (int i = 0; i < 26; ++i)
    EXPECT_EQ(w->Zoomlist->itemText(i), QStringLiteral("%1%").arg(25 + 5 * i));
  EXPECT_EQ(w->Zoomlist->currentText(), "100%");
}

TEST_F(PreviewTest, AltZPutsTheFocusOnTheZoomList) {
  TPrn* w = ThreePages();
  w->activateWindow();
  // Without an active window QApplication::focusWidget() is null, and the final check could not
  // succeed.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  // Puts the focus somewhere else first, so that the final check proves the key moved it.
  w->ZoomScroll->setFocus();
  QTest::keyClick(w, Qt::Key_Z, Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), w->Zoomlist);
}

// What a stepping button does, from a given page of the three-page job.
struct StepCase {
  const char* button;
  int16_t fromPage;
  int16_t toPage;  // fromPage: nothing happens, not even a redraw
};

class PageButtonTest : public PreviewTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(PageButtonTest, StepsToItsPageOrDoesNothing) {
  const StepCase c = GetParam();
  TPrn* w = ThreePages();
  // The jump comes before the mark, since its own redraw would wipe a mark set earlier.
  w->ShowPage(c.fromPage);
  ASSERT_EQ(w->Job.Page().TargetPage, c.fromPage);
  MarkShownPage(w);
  // A copy, to be compared after the click; a step that does nothing must leave the list as it
  // was.
  const std::vector<std::string> listBefore = w->Job.ShownPageLines();

  Click(w, c.button);

  EXPECT_EQ(w->Job.Page().TargetPage, c.toPage);
  EXPECT_EQ(Status(w), QStringLiteral("Seite: %1 von 3").arg(c.toPage));
  // The empty entry at index 0 lets the page number serve as the index: toPage 2 gives "zwei".
  const std::string text = std::vector<std::string>{"", "eins", "zwei", "drei"}[c.toPage];
  EXPECT_EQ(w->Job.ShownPageLines().back(), "T;20;100;Seite " + text);
  if (c.toPage == c.fromPage) {
    EXPECT_TRUE(StillMarked(w)) << "the page was drawn again";
    EXPECT_EQ(w->Job.ShownPageLines(), listBefore);
  } else {
    EXPECT_FALSE(StillMarked(w));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, PageButtonTest,
    ::testing::Values(StepCase{"btFirst", 3, 1}, StepCase{"btFirst", 1, 1}, StepCase{"btPrior", 3, 2},
                      StepCase{"btPrior", 1, 1}, StepCase{"btNext", 1, 2}, StepCase{"btNext", 3, 3},
                      StepCase{"btLast", 1, 3}, StepCase{"btLast", 3, 3}),
    [](const auto& info) {
      // Skips the "bt" of the button name: btFirst from page 3 becomes "FirstFrom3". Test names
      // must be unique and free of punctuation.
      return std::string(info.param.button + 2) + "From" + std::to_string(info.param.fromPage);
    });

TEST_F(PreviewTest, OnePageJobStepsNowhere) {
  TPrn* w = Preview({"T;20;100;allein"});
  EXPECT_EQ(Status(w), "Seite: 1 von 1");
  MarkShownPage(w);
  // With a single page, first, prior, next and last all lead to page 1, so one mark set before the
  // loop must outlive all four clicks.
  for (const char* button : {"btFirst", "btPrior", "btNext", "btLast"})
    Click(w, button);
  EXPECT_EQ(w->Job.Page().TargetPage, 1);
  EXPECT_EQ(Status(w), "Seite: 1 von 1");
  EXPECT_TRUE(StillMarked(w));
}

// Answers the next go-to query as a user would; nullopt cancels it.
class GoToAnswer {
 public:
  // Polls with a timer because the click that opens the dialog does not return until the dialog is
  // closed; only events run inside the dialog's own loop can answer it.
  explicit GoToAnswer(std::optional<QString> answer) : answer_(std::move(answer)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // The cast gives null while no input dialog is up, and that tick is simply skipped.
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (!dialog || done_)
        return;
      // Set before any key is sent, so that a tick arriving meanwhile cannot answer twice.
      done_ = true;
      // The texts are copied now, because the key sent below ends the dialog and the test compares
      // them afterwards.
      caption_ = dialog->windowTitle();
      prompt_ = dialog->labelText();
      initial_ = dialog->textValue();
      QLineEdit* edit = dialog->findChild<QLineEdit*>();
      // Without a line edit the -1 makes the test's check for 255 fail instead of passing
      // unnoticed.
      maxLength_ = edit ? edit->maxLength() : -1;
      // Only nullopt cancels. An empty string goes on and presses Return on an empty field.
      if (!answer_) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        return;
      }
      if (edit) {
        edit->clear();
        QTest::keyClicks(edit, *answer_);
      }
      // The cast gives both branches a common pointer type, which the conditional operator needs.
      QTest::keyClick(edit ? static_cast<QWidget*>(edit) : dialog, Qt::Key_Return);
    });
    timer_.start(10);
  }
  bool done() const { return done_; }
  QString caption_, prompt_, initial_;
  int maxLength_ = 0;

 private:
  std::optional<QString> answer_;
  // The connection ends with this timer, so the lambda's captured this is not used after the
  // object is destroyed.
  QTimer timer_;
  bool done_ = false;
};

struct GoToCase {
  const char* name;
  std::optional<QString> answer;
  int16_t fromPage;
  int16_t toPage;  // fromPage: nothing happens
};

class GoToTest : public PreviewTest, public ::testing::WithParamInterface<GoToCase> {};

TEST_P(GoToTest, AnswerDecidesThePage) {
  const GoToCase c = GetParam();
  TPrn* w = ThreePages();
  w->ShowPage(c.fromPage);
  MarkShownPage(w);

  // Must exist before the click, which blocks until the dialog has been answered.
  GoToAnswer user(c.answer);
  Click(w, "btGoTo");

  // Checked first: initial_ is empty from the start and would match even if no dialog had
  // appeared.
  ASSERT_TRUE(user.done());
  EXPECT_EQ(user.caption_, "Zu welcher Seite?");
  EXPECT_EQ(user.prompt_, "Bitte Seitenzahl eingeben");
  EXPECT_EQ(user.initial_, "");
  EXPECT_EQ(user.maxLength_, 255);
  EXPECT_EQ(w->Job.Page().TargetPage, c.toPage);
  EXPECT_EQ(Status(w), QStringLiteral("Seite: %1 von 3").arg(c.toPage));
  EXPECT_EQ(StillMarked(w), c.toPage == c.fromPage);
}

// A readable number is clamped to the job's pages: 9 becomes 3, and 0 and -3 become 1. Text that
// does not read as a number leaves the page alone; a leading blank is accepted, a trailing one is
// not.
INSTANTIATE_TEST_SUITE_P(
    Answers, GoToTest,
    ::testing::Values(GoToCase{"Two", QStringLiteral("2"), 1, 2},
                      GoToCase{"LeadingBlank", QStringLiteral(" 3"), 1, 3},
                      GoToCase{"Plus", QStringLiteral("+2"), 3, 2},
                      GoToCase{"Hex", QStringLiteral("$2"), 3, 2},
                      GoToCase{"ZeroIsFirst", QStringLiteral("0"), 3, 1},
                      GoToCase{"NegativeIsFirst", QStringLiteral("-3"), 2, 1},
                      GoToCase{"AboveIsLast", QStringLiteral("9"), 1, 3},
                      GoToCase{"BeyondInt32IsNoNumber", QStringLiteral("99999999999"), 1, 1},
                      GoToCase{"ShownPageNotRedrawn", QStringLiteral("2"), 2, 2},
                      GoToCase{"Letters", QStringLiteral("abc"), 2, 2},
                      GoToCase{"Empty", QStringLiteral(""), 2, 2},
                      GoToCase{"TrailingBlank", QStringLiteral(" 3 "), 2, 2},
                      GoToCase{"Cancelled", std::nullopt, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Closing by any way deletes the transcript, ends the job and frees both
// windows; a new job can start.
enum class CloseGesture { Button, EscOnForm, EscOnList, EscOnScrollBar, SystemClose };
void PrintTo(CloseGesture c, std::ostream* os) {
  // Indexed by the enumerator's value, so the order must follow CloseGesture: EscOnList is 2 and
  // gives the third name.
  static const char* names[] = {"Button", "EscOnForm", "EscOnList", "EscOnScrollBar", "SystemClose"};
  *os << names[static_cast<int>(c)];
}

class CloseTest : public PreviewTest, public ::testing::WithParamInterface<CloseGesture> {};

TEST_P(CloseTest, EndsTheJob) {
  TPrn* w = ThreePages();
  // A QPointer turns null when its object is deleted, which lets the end of the test see whether
  // both windows were freed.
  QPointer<TPrn> window(w);
  QPointer<TGaugeForm> gauge(peldo_test::ProgressWindow());
  ASSERT_TRUE(gauge);
  // Copied now, because closing empties JobFileName and the file's absence is checked by its old
  // name.
  const std::string transcript = peldo::Lib().JobFileName;
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(transcript)));

  switch (GetParam()) {
    case CloseGesture::Button:
      Click(w, "btClose");
      break;
    case CloseGesture::EscOnForm:
      QTest::keyClick(w, Qt::Key_Escape);
      break;
    case CloseGesture::EscOnList:
      // The key goes to the focused child, not to the window, and must still close the preview.
      w->Zoomlist->setFocus();
      QTest::keyClick(w->Zoomlist, Qt::Key_Escape);
      break;
    case CloseGesture::EscOnScrollBar:
      w->ZoomScroll->setFocus();
      QTest::keyClick(w->ZoomScroll, Qt::Key_Escape);
      break;
    case CloseGesture::SystemClose:
      w->close();
      break;
  }

  // This stands before the pending events run, because after them the window is expected to be
  // gone and w must not be used.
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(transcript)));
  EXPECT_EQ(peldo::Lib().JobFileName, "");
  EXPECT_EQ(JobState(), 1);
  peldo::ProcessPendingEvents();
  EXPECT_FALSE(window);
  EXPECT_FALSE(gauge);

  // Starts a second job in the same process to show that nothing of the first one blocks it.
  TPrn* next = ThreePages();
  EXPECT_EQ(Status(next), "Seite: 1 von 3");
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseTest,
                         ::testing::Values(CloseGesture::Button, CloseGesture::EscOnForm, CloseGesture::EscOnList,
                                           CloseGesture::EscOnScrollBar, CloseGesture::SystemClose), peldo_test::PrintedName());

TEST_F(PreviewTest, OtherKeysOnTheZoomControlsStillZoom) {
  TPrn* w = ThreePages();
  // One page step is 4, so 15 goes to 11, which is 25 + 5 * 11 = 80 %.
  QTest::keyClick(w->ZoomScroll, Qt::Key_PageUp);
  EXPECT_EQ(w->ZoomScroll->value(), 11);
  EXPECT_EQ(w->Zoomlist->currentText(), "80%");
  // One entry down from 11 is 12, or 85 %; the scroll bar and the job's zoom must follow the list.
  QTest::keyClick(w->Zoomlist, Qt::Key_Down);
  EXPECT_EQ(w->ZoomScroll->value(), 12);
  EXPECT_DOUBLE_EQ(w->Job.AppliedZoom(), 0.85);
  EXPECT_TRUE(w->isVisible());
}

TEST_F(PreviewTest, PrintButtonPrintsEveryPageAndEndsTheJob) {
  TPrn* w = ThreePages();
  QPointer<TPrn> window(w);
  const std::string transcript = peldo::Lib().JobFileName;
  // While the progress window lets events through, the preview must be shut.
  std::optional<bool> enabledWhilePrinting;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    // Keeps only the first sample taken during printing. The QPointer is tested first because the
    // window may be deleted while the timer still ticks.
    if (window && window->Job.Printing() && !enabledWhilePrinting)
      enabledWhilePrinting = window->isEnabled();
  });
  // An interval of 0 fires on each pass of the event loop, so even a brief processing of events
  // while printing yields a sample.
  probe.start(0);

  Click(w, "btPrint");

  // Guards the dereference below: an optional without a value must not be read.
  ASSERT_TRUE(enabledWhilePrinting.has_value()) << "no event got through while printing";
  EXPECT_FALSE(*enabledWhilePrinting);
  // One output file for each of the three pages.
  EXPECT_EQ(peldo::Printer::Global().LastOutputFiles().size(), 3u);
  // Goes through the QPointer, since the window may already be deleted when the click returns.
  EXPECT_FALSE(window && window->isVisible());
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(transcript)));
  EXPECT_EQ(peldo::Lib().JobFileName, "");
  EXPECT_EQ(JobState(), 1);
  peldo::ProcessPendingEvents();
  EXPECT_FALSE(window);
}

TEST_F(PreviewTest, PrintThatCannotBeginStillClosesAndDeletesTheTranscript) {
  TPrn* w = ThreePages();
  QPointer<TPrn> window(w);
  const std::string transcript = peldo::Lib().JobFileName;
  // A directory that cannot be made: a plain file stands in its place.
  QFile blocker(QString::fromStdString(Path("not-a-dir")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  // Opening for writing created the file; closed, it remains on disk and blocks the folder of that
  // name.
  blocker.close();
  setenv("PRINTER", "PDF", 1);
  peldo::Printer::Global().SetPdfOutput(Path("not-a-dir/out.pdf"));
  // Index -1 selects the default printer, which PRINTER names, so the variable has to be set
  // before this call.
  ASSERT_EQ(_PRNCOM("printer;-1"), 0);

  Click(w, "btPrint");

  // No output was produced, yet the end state below is the same as after a successful print.
  EXPECT_TRUE(peldo::Printer::Global().LastOutputFiles().empty());
  EXPECT_FALSE(window && window->isVisible());
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(transcript)));
  EXPECT_EQ(JobState(), 1);
  peldo::ProcessPendingEvents();
  EXPECT_FALSE(window);
}

}  // namespace
}  // namespace preview_test
