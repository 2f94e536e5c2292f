// The user cancels in the progress window while a pass runs: the click gets
// through while the engine is busy, and the job stops drawing and counting.
#include "job_fixture.h"


namespace lifecycle_test {
namespace {

TEST_F(JobTest, CancelWhileRecordingStopsOutputAndPageCounting) {
  ASSERT_EQ(_PRNCOM("begin"), 0);
  Send({"go;0;20", "T;10;0;vorher", "ff"});
  TGaugeForm* gauge = Gauge();
  CancelWhen cancel;
  // The move down the page moves the bar, which lets the click through.
  ASSERT_EQ(_PRNCOM("go;0;150"), 0);
  ASSERT_TRUE(cancel.clicked());
  EXPECT_TRUE(gauge->Cancelled);
  EXPECT_FALSE(gauge->isVisible());
  // Not seen before the engine's next output test.
  EXPECT_EQ(_GETPRN("abbruch"), 0);

  Send({"T;10;0;nachher"});
  EXPECT_EQ(_GETPRN("abbruch"), 1);
  Send({"ff", "T;10;0;danach", "ff"});
  EXPECT_EQ(_GETPRN("seite"), 2);  // the feeds after the cancel count nothing
  EXPECT_EQ(gauge->lbStatus->text(), "Seite 2 wird aufbereitet");  // no longer updated

  const std::vector<std::string> lines = Transcript();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "T;10;0;vorher"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "T;10;0;nachher"), lines.end());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "ff"), 1);

  // The preview shows what was recorded before the cancel.
  ASSERT_EQ(_PRNCOM("end"), 0);
  TPrn* w = Window();
  EXPECT_TRUE(w->Job.Previewing());
  EXPECT_FALSE(w->Job.Aborted);
  EXPECT_EQ(w->Job.Page.PageCount, 2);
}

}  // namespace
}  // namespace lifecycle_test
