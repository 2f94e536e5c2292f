// Millimetres and pixels, the current position, the drawing size, the
// recording of executed commands and the output filter.
#include "Prnform2/Prnform2.h"

#include "dialogs/Gauge.h"
#include "PELDO16.h"
#include "platform/Printer.h"
#include "platform/TempFile.h"
#include "util/util.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr long double kMmPerInch = 25.4L;

// A result that does not fit 32 bits saturates instead of being undefined;
// not a number is 0.
int32_t ClampToInt32(long double v) {
  if (std::isnan(v))
    return 0;
  if (v >= static_cast<long double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<long double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

// Round away from zero so a tiny offset never vanishes into the same pixel.
int32_t RoundAway(long double v) {
  if (std::isnan(v))
    return 0;
  const long double t = std::trunc(v);
  if (t == v)
    return ClampToInt32(t);
  return ClampToInt32(v >= 0 ? t + 1 : t - 1);
}

// Evaluated left to right in extended precision: the order decides the last
// bit, and the last bit decides the pixel.
int32_t TPrn::MmToPixelX(long double xMm) const {
  return RoundAway(Page.PixPerInchX * xMm / kMmPerInch * ScaleX);
}

int32_t TPrn::MmToPixelY(long double yMm) const {
  return RoundAway(Page.PixPerInchY * yMm / kMmPerInch * ScaleY);
}

// Back to millimetres on a 0.1 mm grid, rounded away from zero.
double TPrn::PixelToMmX(long double px) const {
  return static_cast<double>(RoundAway(kMmPerInch * px / Page.PixPerInchX / ScaleX * 10) / 10.0L);
}

double TPrn::PixelToMmY(long double py) const {
  return static_cast<double>(RoundAway(kMmPerInch * py / Page.PixPerInchY / ScaleY * 10) / 10.0L);
}

peldo::Canvas& TPrn::OutputCanvas() {
  if (OutCanvas)
    return *OutCanvas;
  if (!TempPrn)
    TempPrn = std::make_unique<peldo::Canvas>(300, 300);
  return *TempPrn;
}

// The pen position, snapshotted into the box corner and the millimetre fields.
void TPrn::ReadPosition() {
  peldo::Canvas& c = OutputCanvas();
  Page.BoxLeft = peldo::Narrow16(c.penX());
  Page.BoxTop = peldo::Narrow16(c.penY());
  Page.PosX = PixelToMmX(Page.BoxLeft);
  Page.PosY = PixelToMmY(Page.BoxTop);
}

void TPrn::GoXY(double xMm, double yMm) {
  // Moving is never skipped: later pages start from where the skipped ones left.
  OutputCanvas().moveTo(peldo::Narrow16(MmToPixelX(xMm)), peldo::Narrow16(MmToPixelY(yMm)));
  std::string line = "Go";
  line += Separator;
  line += peldo::FormatReal(xMm);
  line += Separator;
  line += peldo::FormatReal(yMm);
  RecordCommand(line);
  // The progress bar follows the vertical position on the page.
  TGaugeForm* gauge = peldo::Lib().GaugeWindow.data();
  if (gauge && gauge->isVisible())
    gauge->SetGaugePos(ClampToInt32(std::trunc(static_cast<long double>(yMm))));
}

void TPrn::GoRel(double dxMm, double dyMm) {
  ReadPosition();
  // Each offset is rounded to whole pixels on its own, then added in 16 bits.
  OutputCanvas().moveTo(PixelSum16(Page.BoxLeft, MmToPixelX(dxMm)),
                        PixelSum16(Page.BoxTop, MmToPixelY(dyMm)));
  std::string line = "GoRel";
  line += Separator;
  line += peldo::FormatReal(dxMm);
  line += Separator;
  line += peldo::FormatReal(dyMm);
  RecordCommand(line);
}

void TPrn::ReadDrawSize() {
  if (Previewing) {
    // Screen pixels: on a high-resolution screen the image holds more.
    const QSize size = ViewerImage.deviceIndependentSize().toSize();
    Page.DrawWidth = peldo::Narrow16(size.width());
    Page.DrawHeight = peldo::Narrow16(size.height());
    return;
  }
  int width = 0;
  int height = 0;
  if (peldo::Printer::Global().PageSizePx(width, height)) {
    Page.DrawWidth = peldo::Narrow16(width);
    Page.DrawHeight = peldo::Narrow16(height);
  } else {
    // Without a printer the page is a 100 mm square in the current resolution.
    Page.DrawWidth = peldo::Narrow16(MmToPixelX(100));
    Page.DrawHeight = peldo::Narrow16(MmToPixelY(100));
  }
}

// Every operation hands the line that reproduces it here. The line is kept
// whole: a cut line would print something else in the preview than directly.
void TPrn::RecordCommand(const std::string& recorded) {
  if (Replaying || Printing)
    return;
  // A line break inside a host's text would split the line in the transcript
  // and let the rest run as a command of its own ("T;10;20;a\nff" turning into
  // a page feed in the preview only).
  std::string safeLine;
  const bool hasBreak = recorded.find_first_of("\r\n") != std::string::npos;
  if (hasBreak) {
    safeLine = recorded;
    for (char& c : safeLine)
      if (c == '\r' || c == '\n')
        c = ' ';
  }
  const std::string& line = hasBreak ? safeLine : recorded;
  if (Recording) {
    peldo::LibraryState& lib = peldo::Lib();
    if (lib.JobFileName.empty()) {
      std::string path;
      if (std::FILE* f = peldo::CreateTempFile(path)) {
        if (TranscriptFile)
          std::fclose(TranscriptFile);
        TranscriptFile = f;
        lib.JobFileName = path;
      }
    }
    if (TranscriptFile) {
      std::fwrite(line.data(), 1, line.size(), TranscriptFile);
      std::fwrite("\r\n", 1, 2, TranscriptFile);
    }
  }
  if (KeepPageList && Page.CurPage == Page.TargetPage)
    ListBox.push_back(line);
}

// True when the operation must produce nothing: a page other than the one
// wanted, or the user has cancelled.
bool TPrn::SkipOutput() {
  if (Printing || Recording) {
    TGaugeForm* gauge = peldo::Lib().GaugeWindow.data();
    if (gauge && gauge->Cancelled)
      Aborted = true;
  }
  if (Page.TargetPage > 0 && Page.CurPage != Page.TargetPage)
    return true;
  return Aborted;
}

peldo::Canvas& TPrn::MeasureCanvas() {
  if (Previewing)
    return OutputCanvas();
  return peldo::Printer::Global().GetCanvas();
}
