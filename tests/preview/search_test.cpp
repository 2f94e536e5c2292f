// Search in the preview by keyboard: Ctrl+F, Enter, F3 and Shift+F3, round
// the job's end, every word in any case, "nicht gefunden", Esc, and a
// search stopped before its end.
#include "preview_fixture.h"

#include "Prnform2/Prnform2_pageview.h"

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

// Where the engine put a word of a text it drew at 'x' on the shown page:
// the prefix widths as the preview canvas measures them in the job's font.
QRect WordPlace(TPrn* w, int x, const std::string& before, const std::string& word) {
  peldo::Canvas& c = w->Job.OutputCanvas();
  const int left = x + c.textWidth(before);
  return {left, 0, c.textWidth(before + word) - c.textWidth(before), c.textHeight(word)};
}

// The marks stand over the found words, at the places the engine drew them,
// found by real keys; they follow F3 to the next page and a zoom, and Esc
// takes them away.
TEST_F(SearchTest, MarksTheFoundWordsWhereTheyWereDrawn) {
  TPrn* w = Preview({"T;20;100;Angebot", "ff", "lf;3", "to;20;Grüße aus KÖLN", "lf", "T;20;120;Nr. 17", "ff",
                     "T;20;100;Lieferschein", "ff", "lf;9", "T;20;100;noch einmal Köln"});
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  // Until a search marks words, drawing a page keeps no texts.
  EXPECT_TRUE(w->Job.ShownTexts().empty());
  Search(w, "köln");
  ASSERT_EQ(w->Job.ShownPage(), 2);
  const int x20 = w->Job.MmToPixelX(20);
  // "Grüße aus KÖLN" ("to" at 20 mm); "Nr. 17" holds no "köln".
  ASSERT_EQ(w->SearchMarks().size(), 1u);
  QRect mark = w->SearchMarks()[0];
  QRect want = WordPlace(w, x20, "Grüße aus ", "KÖLN");
  EXPECT_EQ(mark.left(), want.left());
  EXPECT_EQ(mark.width(), want.width());
  EXPECT_EQ(mark.height(), want.height());

  // Every bit of ink in the word's columns lies inside the mark, and the
  // window shows the mark tinted over the paper.
  const QImage page = ShownPage(w);
  int ink = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = mark.left(); x <= mark.right(); ++x)
      if (qGray(page.pixel(x, y)) < 128) {
        ++ink;
        EXPECT_TRUE(mark.contains(x, y)) << x << "," << y;
      }
  EXPECT_GT(ink, 20);
  const QImage shown = w->Viewer->grab().toImage();
  const QRect rest(want.right() + 20, mark.top(), 40, mark.height());
  // The paper under a mark takes the mark's colour.
  const QRgb markColour = peldo::SearchMarkColour(w->Viewer->palette()).rgb();
  auto tinted = [&shown, markColour](QRect r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        n += qAbs(qRed(shown.pixel(x, y)) - qRed(markColour)) <= 2 &&
             qAbs(qGreen(shown.pixel(x, y)) - qGreen(markColour)) <= 2 &&
             qAbs(qBlue(shown.pixel(x, y)) - qBlue(markColour)) <= 2;
    return n;
  };
  EXPECT_GT(tinted(mark), mark.width() * mark.height() / 2);
  EXPECT_EQ(tinted(rest), 0);

  // F3: page 4, "noch einmal Köln" (a box at 20 mm).
  QTest::keyClick(w->edSuchen, Qt::Key_F3);
  ASSERT_EQ(w->Job.ShownPage(), 4);
  ASSERT_EQ(w->SearchMarks().size(), 1u);
  want = WordPlace(w, x20, "noch einmal ", "Köln");
  EXPECT_EQ(w->SearchMarks()[0].left(), want.left());
  EXPECT_EQ(w->SearchMarks()[0].width(), want.width());

  // At 150 % the mark grows with the page.
  ZoomByList(w, 25);
  ASSERT_EQ(w->Job.AppliedZoom(), 1.5);
  ASSERT_EQ(w->SearchMarks().size(), 1u);
  want = WordPlace(w, w->Job.MmToPixelX(20), "noch einmal ", "Köln");
  EXPECT_EQ(w->SearchMarks()[0].left(), want.left());
  EXPECT_EQ(w->SearchMarks()[0].width(), want.width());

  w->edSuchen->setFocus();
  QTest::keyClick(w->edSuchen, Qt::Key_Escape);
  EXPECT_TRUE(w->SearchMarks().empty());
  EXPECT_TRUE(w->Job.ShownTexts().empty());
  w->ShowPage(1);
  EXPECT_TRUE(w->Job.ShownTexts().empty());
}

// A search that finds its words only on the page shown marks them there;
// one that finds nothing leaves no marks of an earlier search.
TEST_F(SearchTest, MarksOnTheShownPageAndNoneWhenNothingIsFound) {
  TPrn* w = Preview({"T;20;100;Rechnung", "ff", "T;20;100;Summe: Summe der Summen"});
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  w->ShowPage(2);
  Search(w, "summe");
  EXPECT_EQ(w->lbSuche->text(), "gefunden auf Seite 2");
  // "Summe", "Summe", and the "Summe" in "Summen".
  ASSERT_EQ(w->SearchMarks().size(), 3u);
  EXPECT_EQ(w->SearchMarks()[1].left(), WordPlace(w, w->Job.MmToPixelX(20), "Summe: ", "Summe").left());
  QTest::keyClick(w->edSuchen, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(w->edSuchen, "Mahnung");
  QTest::keyClick(w->edSuchen, Qt::Key_Return);
  EXPECT_EQ(w->lbSuche->text(), "nicht gefunden");
  EXPECT_TRUE(w->SearchMarks().empty());
}

// A right-aligned text ends at its x, a centred one is centred on it; the
// marks stand where those texts were drawn.
TEST_F(SearchTest, MarksRightAlignedAndCentredTexts) {
  TPrn* w = Preview({"T;20;100;Kopf", "lf;2", "T;190;-120;Betrag Köln", "lf", "T;105;0;Mitte Köln Ende"});
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  Search(w, "köln");
  ASSERT_EQ(w->SearchMarks().size(), 2u);
  peldo::Canvas& c = w->Job.OutputCanvas();
  EXPECT_EQ(w->SearchMarks()[0].right() + 1, w->Job.MmToPixelX(190));
  EXPECT_EQ(w->SearchMarks()[0].width(), c.textWidth("Köln"));
  const int centredLeft = w->Job.MmToPixelX(105) - (c.textWidth("Mitte Köln Ende") + 1) / 2;
  EXPECT_EQ(w->SearchMarks()[1], WordPlace(w, centredLeft, "Mitte ", "Köln").translated(0, w->SearchMarks()[1].top()));
}

// A word found at the foot of a page at 150 % is scrolled into sight.
TEST_F(SearchTest, BringsTheFoundWordIntoSight) {
  TPrn* w = Preview({"T;20;100;Kopf", "ff", "lf;50", "T;150;40;Fußzeile"});
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  ZoomByList(w, 25);
  Search(w, "fußzeile");
  ASSERT_EQ(w->Job.ShownPage(), 2);
  ASSERT_EQ(w->SearchMarks().size(), 1u);
  const QRect mark = w->SearchMarks()[0];
  const QRect inView(w->Viewer->mapTo(w->ScrollBox2->viewport(), mark.topLeft()), mark.size());
  EXPECT_TRUE(w->ScrollBox2->viewport()->rect().contains(inView)) << inView.x() << "," << inView.y();
}

// The marks of a text: every occurrence of every word, cut to the text's
// box (a text cut by its box, a mark past the box's end), and a character
// beyond the BMP counted as the two UTF-16 units it is.
struct MarkCase {
  const char* name;
  const char* text;
  std::vector<int> edges;
  int boxRight;
  std::vector<const char*> words;
  std::vector<std::pair<int, int>> marks;  // left, right (outside)
};

class TextMarksTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(TextMarksTest, MarksEveryOccurrenceWithinTheBox) {
  const MarkCase& c = GetParam();
  peldo::ShownText t;
  t.text = QString::fromUtf8(c.text);
  t.x = 100;
  t.edgesPx = c.edges;
  t.box = QRect(QPoint(100, 40), QPoint(c.boxRight - 1, 55));
  ASSERT_EQ(t.edgesPx.size(), static_cast<size_t>(t.text.size()) + 1);
  QStringList words;
  for (const char* word : c.words)
    words << QString::fromUtf8(word);
  std::vector<std::pair<int, int>> got;
  for (const QRect& r : peldo::TextMarks({t}, words)) {
    EXPECT_EQ(r.top(), 40);
    EXPECT_EQ(r.bottom(), 55);
    got.emplace_back(r.left(), r.right() + 1);
  }
  EXPECT_EQ(got, c.marks);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextMarksTest,
    ::testing::Values(
        MarkCase{"EveryOccurrence", "abab", {0, 5, 10, 15, 20}, 200, {"AB"}, {{100, 110}, {110, 120}}},
        MarkCase{"EveryWord", "ab cd", {0, 5, 10, 12, 17, 22}, 200, {"cd", "a"}, {{112, 122}, {100, 105}}},
        MarkCase{"CutToTheBox", "abcd", {0, 5, 10, 15, 20}, 113, {"bcd"}, {{105, 113}}},
        MarkCase{"PastTheBox", "abcd", {0, 5, 10, 15, 20}, 108, {"cd"}, {}},
        MarkCase{"Umlauts", "GRÜSSE aus Köln", {0, 5, 10, 15, 20, 25, 30, 32, 37, 42, 47, 49, 54, 59, 64, 69}, 200,
                 {"grüsse", "KÖLN"}, {{100, 130}, {149, 169}}},
        MarkCase{"BeyondTheBmp", "a\xF0\x9D\x84\x9E" "b", {0, 5, 5, 15, 20}, 200, {"b"}, {{115, 120}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace preview_test
