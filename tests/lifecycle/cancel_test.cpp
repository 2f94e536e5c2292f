// The user cancels in the progress window while a pass runs: the click gets
// through while the engine is busy, and the job stops drawing and counting.
#include "job_fixture.h"

#include <QKeyEvent>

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
  EXPECT_FALSE(w->Job.Aborted());
  EXPECT_EQ(w->Job.Page().PageCount, 2);
}

// The user's Esc waits in the queue while the engine works; a move within
// the same bar step lets nothing through, the next step does, however soon
// after the last delivery it comes.
TEST_F(JobTest, EscWaitingInTheQueueIsSeenAtTheNextBarStep) {
  ASSERT_EQ(_PRNCOM("begin"), 0);
  Send({"go;0;20"});
  TGaugeForm* gauge = Gauge();
  ASSERT_TRUE(gauge->isVisible());
  QCoreApplication::postEvent(gauge,
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  Send({"go;0;21"});  // 287 / 100 = 2: still step 10
  EXPECT_FALSE(gauge->Cancelled);
  Send({"go;0;22"});
  EXPECT_TRUE(gauge->Cancelled);
  EXPECT_FALSE(gauge->isVisible());
  Send({"T;10;0;nachher"});
  EXPECT_EQ(_GETPRN("abbruch"), 1);
}

}  // namespace
}  // namespace lifecycle_test
