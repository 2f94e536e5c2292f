// A recorded job where no display is: "end" keeps its answer, but "fehler"
// tells that nothing was shown or printed; a print from the preview starts
// "fehler" anew and prints the job.
#include "job_fixture.h"

namespace lifecycle_test {
namespace {

class NoDisplayTest : public JobTest {};

TEST_F(NoDisplayTest, ARecordedJobTellsThatNothingWasShown) {
  ASSERT_FALSE(peldo::HasDisplay()) << "the tests run offscreen";
  ASSERT_EQ(_PRNCOM("begin"), 0);
  Send({"T;10;150;aufgezeichnet", "ff", "T;10;150;zweite Seite"});
  EXPECT_EQ(_PRNCOM("end"), 0);
  int32_t code = 0;
  EXPECT_EQ(Answer("fehler", &code), "no display: the preview was not shown, nothing was printed");
  EXPECT_EQ(code, 13);
  EXPECT_EQ(Answer("ausgabe"), "");
  PrintFromPreview();
  EXPECT_EQ(_GETPRN("fehler"), 0);
  EXPECT_EQ(peldo::Printer::Global().LastOutputFiles().size(), 1u);
  // A direct job is no such case.
  ASSERT_EQ(_PRNCOM("begin;1"), 0);
  Send({"T;10;150;direkt"});
  EXPECT_EQ(_PRNCOM("end"), 0);
  EXPECT_EQ(_GETPRN("fehler"), 0);
}

}  // namespace
}  // namespace lifecycle_test
