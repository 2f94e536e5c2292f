// One page's shown-page list is bounded: past its limit the list is dropped
// and a zoom draws the page again from the transcript, exactly as the list
// would have.
#include "preview_fixture.h"

namespace preview_test {
namespace {

// The same page drawn at 50 % and back at 100 %, from a job whose list is
// kept whole or is cut off after a few lines.
struct Drawn {
  QImage half, full;
  size_t listLines = 0;
  bool complete = true;
};

class ShownPageLimitTest : public PreviewTest {
 protected:
  static Drawn DrawAtTwoZooms(size_t limitBytes) {
    Drawn d;
    EXPECT_EQ(_PRNCOM("begin"), 0);
    Window()->Job.SetShownPageListLimit(limitBytes);
    EXPECT_EQ(_PRNCOM("T;20;100;Seite eins"), 0);
    EXPECT_EQ(_PRNCOM("ff"), 0);
    for (int i = 0; i < 120; ++i)
      EXPECT_EQ(_PRNCOM(("T;" + std::to_string(10 + i % 6 * 30) + ";" + std::to_string(10 + i / 6 * 12) +
                         ";Zeile " + std::to_string(i))
                            .c_str()),
                0);
    EXPECT_EQ(_PRNCOM("end"), 0);
    TPrn* w = Window();
    w->ShowPage(2);
    d.listLines = w->Job.ShownPageLines().size();
    d.complete = w->Job.ShownPageListComplete();
    ZoomByList(w, 5);
    d.half = ShownPage(w);
    ZoomByScroll(w, 15);
    d.full = ShownPage(w);
    EXPECT_EQ(Status(w), "Seite: 2 von 2");
    WEP(0);
    peldo::ProcessPendingEvents();
    return d;
  }
};

TEST_F(ShownPageLimitTest, ALongPageIsRedrawnFromTheTranscriptWithoutItsList) {
  const Drawn kept = DrawAtTwoZooms(size_t{8} << 20);
  const Drawn cut = DrawAtTwoZooms(1000);
  EXPECT_TRUE(kept.complete);
  EXPECT_EQ(kept.listLines, 121u);  // the page's "ff" and its 120 texts
  EXPECT_FALSE(cut.complete);
  EXPECT_EQ(cut.listLines, 0u);  // nothing kept of a list past its limit
  EXPECT_TRUE(cut.half == kept.half) << "the page looks different at 50 %";
  EXPECT_TRUE(cut.full == kept.full) << "the page looks different at 100 %";
}

}  // namespace
}  // namespace preview_test
