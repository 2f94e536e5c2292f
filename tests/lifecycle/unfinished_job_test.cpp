// A direct job that never got its "end": the next "begin", or WEP, aborts
// its printer document (nothing of it is published, no part file stays
// beside the output) and the new job prints.
#include "job_fixture.h"

#include "files.h"

namespace lifecycle_test {
namespace {

class UnfinishedJobTest : public JobTest {
 protected:
  // Every file in the output folder, hidden ones included.
  std::vector<std::string> AllFiles() const { return peldo_test::FilesIn(env_.dir()); }
};

TEST_F(UnfinishedJobTest, TheNextBeginAbortsItAndPrints) {
  struct Case {
    const char* next;  // what follows the unfinished job
    bool recorded;
  };
  const Case cases[] = {{"begin;1", false}, {"begin", true}, {"WEP", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    ASSERT_EQ(_PRNCOM("begin;1"), 0);
    Send({"T;10;10;verworfen", "ff", "T;10;10;auch verworfen"});
    ASSERT_TRUE(peldo::Printer::Global().Printing());
    if (std::string(c.next) == "WEP") {
      EXPECT_EQ(WEP(0), 1);
      EXPECT_FALSE(peldo::Printer::Global().Printing());
      ASSERT_EQ(_PRNCOM("begin;1"), 0);
    } else {
      ASSERT_EQ(_PRNCOM(c.next), 0);
    }
    Send({"T;10;40;gedruckt"});  // wide enough: a cut text keeps only what shows
    ASSERT_EQ(_PRNCOM("end"), 0);
    if (c.recorded) {
      EXPECT_EQ(PanelText(), "Seite: 1 von 1");
      PrintFromPreview();
    }
    EXPECT_EQ(JobState(), 1);
    const auto files = peldo::Printer::Global().LastOutputFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(PdfInfo(files[0], "Pages"), "1");
    const std::string text = RunTool("pdftotext", {QString::fromStdString(files[0]), "-"});
    EXPECT_NE(text.find("gedruckt"), std::string::npos) << text;
    EXPECT_EQ(text.find("verworfen"), std::string::npos) << text;
    // Only that one file: nothing of the first job, no part file.
    EXPECT_EQ(AllFiles().size(), 1u);
    ::unlink(files[0].c_str());
  }
}

}  // namespace
}  // namespace lifecycle_test
