// Page changes through the page index: the shown page, its list and its
// fonts are exactly what a replay from the transcript's start gives, only
// the wanted page is read, and a range of pages prints on its own.
#include "preview_fixture.h"

#include <QFile>
#include <QImage>

#include <fstream>
#include <sstream>

namespace preview_test {
namespace {

// Five pages whose fonts change on pages passed over, mid-page and with no
// text after them, so that a page begins in a font set pages earlier.
std::vector<std::string> FontJob() {
  return {"T;20;100;Seite eins",           "font;Courier New;b;14", "ff",
          "T;20;100;Seite zwei",           "L;20;150",              "fontsize;8",
          "ff",                            "font;;i;",              "ff",
          "go;0;40",                       "T;0;0;Seite vier",      "draw;rect;30;60;120;90",
          "font;Times New Roman;;12",      "ff",                    "T;-1;80;Seite fuenf"};
}

struct Shown {
  QImage image;
  std::vector<std::string> list;
  std::optional<peldo::Font> jobFont;
  std::optional<peldo::Font> shownPageFont;
  std::string status;
};

Shown Capture(TPrn* w) {
  return {w->Job.ShownPageImage().copy(), w->Job.ShownPageLines(), w->Job.Page().JobFont, w->Job.ShownPageFont(),
          w->SeitenPanel->text().toStdString()};
}

void ExpectSame(const Shown& a, const Shown& b) {
  EXPECT_TRUE(a.image == b.image) << "the pages differ";
  EXPECT_EQ(a.list, b.list);
  EXPECT_EQ(a.jobFont, b.jobFont);
  EXPECT_EQ(a.shownPageFont, b.shownPageFont);
  EXPECT_EQ(a.status, b.status);
}

TEST_F(PreviewTest, IndexedPageChangesShowWhatAReplayFromTheStartShows) {
  TPrn* w = Preview(FontJob());
  ASSERT_TRUE(w->Job.PageIndexValid());
  ASSERT_EQ(w->Job.PageStarts().Pages(), 5);
  // Forward, backward and jumping, each compared with the old way there.
  for (int16_t page : {3, 5, 2, 4, 1, 5, 3}) {
    SCOPED_TRACE(page);
    w->Job.SetUsePageIndex(true);
    w->ShowPage(page);
    const Shown indexed = Capture(w);
    w->ShowPage(1);
    w->Job.SetUsePageIndex(false);
    if (page != 1)
      w->ShowPage(page);
    ExpectSame(indexed, Capture(w));
    // A zoom redraw starts from what the page change left.
    w->ApplyZoom(0.75);
    const Shown zoomedFromStart = Capture(w);
    w->Job.SetUsePageIndex(true);
    w->ShowPage(page == 1 ? 2 : 1);
    w->ShowPage(page);
    w->ApplyZoom(0.75);
    ExpectSame(Capture(w), zoomedFromStart);
    w->ApplyZoom(1.0);
  }
}

// Everything before the wanted page is turned into page feeds: read from the
// start it would count pages that are not there, read from the index it is
// never seen.
TEST_F(PreviewTest, APageChangeReadsOnlyTheWantedPage) {
  TPrn* w = Preview(FontJob());
  w->ShowPage(4);
  const Shown before = Capture(w);
  w->ShowPage(1);
  const int64_t page4 = w->Job.PageStarts().Offset(4);
  std::string bytes;
  {
    std::ifstream in(peldo::Lib().JobFileName, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    bytes = ss.str();
  }
  for (int64_t i = 0; i + 4 <= page4; i += 4)
    bytes.replace(static_cast<size_t>(i), 4, "ff\r\n");
  for (int64_t i = page4 - page4 % 4; i < page4; ++i)
    bytes[static_cast<size_t>(i)] = i + 1 == page4 ? '\n' : ' ';
  {
    std::ofstream out(peldo::Lib().JobFileName, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  w->ShowPage(4);
  ExpectSame(Capture(w), before);
}

class PrintPagesTest : public PreviewTest {
 protected:
  // The pages a print wrote, as images, in order.
  static std::vector<QImage> Printed() {
    std::vector<QImage> pages;
    for (const std::string& f : peldo::Printer::Global().LastOutputFiles())
      pages.emplace_back(QString::fromStdString(f));
    return pages;
  }
};

TEST_F(PrintPagesTest, PrintsOnlyTheRangeAsTheWholePrintPrintsIt) {
  TPrn* w = Preview(FontJob());
  w->ShowPage(4);
  ASSERT_TRUE(w->PrintPages(1, 5));
  const std::vector<QImage> whole = Printed();
  ASSERT_EQ(whole.size(), 5u);

  const struct {
    int16_t first, last;
  } ranges[] = {{1, 1}, {2, 3}, {3, 3}, {4, 5}, {5, 5}, {1, 4}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(std::to_string(r.first) + ".." + std::to_string(r.last));
    ASSERT_TRUE(w->PrintPages(r.first, r.last));
    const std::vector<QImage> part = Printed();
    ASSERT_EQ(part.size(), static_cast<size_t>(r.last - r.first + 1));
    for (size_t i = 0; i < part.size(); ++i)
      EXPECT_TRUE(part[i] == whole[static_cast<size_t>(r.first - 1) + i]) << "page " << r.first + i;
    // The preview stays, at the page it showed.
    EXPECT_TRUE(w->isVisible() && w->isEnabled());
    EXPECT_TRUE(w->Job.Previewing());
    EXPECT_EQ(JobState(), 2);
    EXPECT_EQ(Status(w), "Seite: 4 von 5");
  }
  // The page shown and its zoom are as before the prints.
  const Shown after = Capture(w);
  w->Job.SetUsePageIndex(false);
  w->ShowPage(1);
  w->ShowPage(4);
  ExpectSame(Capture(w), after);
}

TEST_F(PrintPagesTest, ARangeOutsideTheJobPrintsNothing) {
  TPrn* w = ThreePages();
  const struct {
    int16_t first, last;
  } ranges[] = {{0, 1}, {2, 1}, {3, 4}, {-1, 2}};
  for (const auto& r : ranges) {
    EXPECT_FALSE(w->PrintPages(r.first, r.last)) << r.first << ".." << r.last;
    EXPECT_TRUE(QDir(QString::fromStdString(Path(""))).entryList({"page-*.png"}, QDir::Files).isEmpty());
  }
  EXPECT_EQ(Status(w), "Seite: 1 von 3");
  EXPECT_EQ(JobState(), 2);
}

}  // namespace
}  // namespace preview_test
