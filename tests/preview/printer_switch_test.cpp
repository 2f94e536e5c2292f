// A printer chosen while a job records changes nothing of that job's sheet:
// the preview keeps the page the recording was laid out on.
#include "preview_fixture.h"

namespace preview_test {
namespace {

int PdfPrinterIndex() {
  const std::vector<peldo::PrinterEntry> printers = peldo::Printer::Global().Printers();
  for (size_t i = 0; i < printers.size(); ++i)
    if (printers[i].kind == peldo::PrinterKind::Pdf)
      return static_cast<int>(i);
  return -1;
}

TEST_F(PreviewTest, PrinterChosenDuringTheRecordingKeepsTheRecordedSheet) {
  const int pdf = PdfPrinterIndex();
  ASSERT_GE(pdf, 0);
  // Records on the PNG printer at 50 dpi, then the PDF printer (300 dpi) is
  // chosen before "end": the sheet used to come out six times too large.
  ASSERT_EQ(_PRNCOM("begin"), 0);
  ASSERT_EQ(_PRNCOM("T;20;100;Hallo"), 0);
  ASSERT_EQ(_PRNCOM(("printer;" + std::to_string(pdf)).c_str()), 0);
  ASSERT_EQ(_PRNCOM("end"), 0);
  TPrn* w = Window();
  ASSERT_TRUE(w && w->Job.Previewing());
  const double a4WidthPx = 210.0 / 25.4 * w->Job.Page().PixPerInchX;
  const double a4HeightPx = 297.0 / 25.4 * w->Job.Page().PixPerInchY;
  EXPECT_NEAR(w->Job.Page().PageWidthPx, a4WidthPx, 3.0);
  EXPECT_NEAR(w->Job.Page().PageHeightPx, a4HeightPx, 3.0);
}

}  // namespace
}  // namespace preview_test
