// Search in the preview by keyboard: Ctrl+F, Enter, F3 and Shift+F3, round
// the job's end, every word in any case, "nicht gefunden", Esc, and a
// search stopped before its end.
#include "preview_fixture.h"

#include <QLineEdit>
#include <QTimer>

namespace preview_test {
namespace {

class SearchTest : public PreviewTest {
 protected:
  static TPrn* FivePages() {
    TPrn* w = Preview({"T;20;100;Angebot", "ff", "T;20;100;Rechnung", "ff", "to;20;Grüße aus KÖLN", "T;20;120;Nr. 17",
                       "ff", "T;20;100;Lieferschein", "ff", "T;20;100;noch einmal Köln"});
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    return w;
  }

  static void Search(TPrn* w, const QString& text) {
    QTest::keyClick(w->ScrollBox2, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(w->edSuchen->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), w->edSuchen);
    // Typed key by key, umlauts as a German keyboard sends them.
    for (const QChar c : text)
      QTest::sendKeyEvent(QTest::Click, w->edSuchen, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::keyClick(w->edSuchen, Qt::Key_Return);
  }
};

// Each step from the shown page: the page it shows, or the page it stays
// on with "nicht gefunden".
struct SearchCase {
  const char* name;
  const char* text;
  int16_t fromPage;
  int16_t toPage;
  const char* status;
};

class SearchStepTest : public SearchTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchStepTest, ShowsTheNextPageWithTheText) {
  const SearchCase c = GetParam();
  TPrn* w = FivePages();
  w->ShowPage(c.fromPage);
  Search(w, QString::fromUtf8(c.text));
  EXPECT_EQ(w->Job.Page().TargetPage, c.toPage);
  EXPECT_EQ(w->lbSuche->text(), QString::fromUtf8(c.status));
  EXPECT_EQ(Status(w), QStringLiteral("Seite: %1 von 5").arg(c.toPage));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SearchStepTest,
    ::testing::Values(SearchCase{"LowerFindsUpper", "köln", 1, 3, "gefunden auf Seite 3"},
                      SearchCase{"AfterTheShownPage", "köln", 3, 5, "gefunden auf Seite 5"},
                      SearchCase{"RoundTheEnd", "angebot", 4, 1, "gefunden auf Seite 1"},
                      SearchCase{"EveryWordOnOnePage", "köln 17", 1, 3, "gefunden auf Seite 3"},
                      SearchCase{"WordsOnDifferentPages", "angebot rechnung", 1, 1, "nicht gefunden"},
                      SearchCase{"NoWhere", "Mahnung", 2, 2, "nicht gefunden"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SearchTest, F3GoesOnAndShiftF3GoesBackAndEscClosesTheFieldOnly) {
  TPrn* w = FivePages();
  Search(w, "köln");
  EXPECT_EQ(w->Job.Page().TargetPage, 3);
  QTest::keyClick(w->edSuchen, Qt::Key_F3);
  EXPECT_EQ(w->Job.Page().TargetPage, 5);
  QTest::keyClick(w->edSuchen, Qt::Key_F3);
  EXPECT_EQ(w->Job.Page().TargetPage, 3);
  QTest::keyClick(w->edSuchen, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(w->Job.Page().TargetPage, 5);
  // From the sheet too.
  w->ScrollBox2->setFocus();
  QTest::keyClick(w->ScrollBox2, Qt::Key_F3);
  EXPECT_EQ(w->Job.Page().TargetPage, 3);

  w->edSuchen->setFocus();
  QTest::keyClick(w->edSuchen, Qt::Key_Escape);
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->edSuchen->isVisible());
  peldo::ProcessPendingEvents();
  EXPECT_EQ(QApplication::focusWidget(), w->ScrollBox2);
}

// Esc while a long search runs stops it; the shown page stays.
TEST_F(SearchTest, EscStopsALongSearch) {
  std::vector<std::string> body;
  for (int page = 1; page <= 400; ++page) {
    if (page > 1)
      body.push_back("ff");
    for (int line = 0; line < 250; ++line)
      body.push_back("T;20;" + std::to_string(10 + line) + ";Zeile " + std::to_string(line));
  }
  TPrn* w = Preview(body);
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  bool pressed = false;
  QTimer::singleShot(0, [&] {
    pressed = true;
    QTest::keyClick(w->edSuchen, Qt::Key_Escape);
  });
  Search(w, "nirgends");
  EXPECT_TRUE(pressed);
  EXPECT_EQ(w->lbSuche->text(), "abgebrochen");
  EXPECT_EQ(w->Job.Page().TargetPage, 1);
  EXPECT_TRUE(w->edSuchen->isVisible());
}

}  // namespace
}  // namespace preview_test
