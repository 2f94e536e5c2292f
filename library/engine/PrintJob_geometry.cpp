// Millimetres and pixels, the current position, the drawing size, the
// recording of executed commands and the output filter.
#include "engine/PrintJob.h"

#include "engine/PageGeometry.h"
#include "engine/Transcript.h"
#include "platform/Failure.h"
#include "platform/TempFile.h"
#include "util/util.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdint>

using peldo::CommandId;
using peldo::PrintJob;

namespace {

// Whether a byte of the word is b.
constexpr uint64_t HasByte(uint64_t word, unsigned char b) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  const uint64_t x = word ^ (kOnes * b);
  return (x - kOnes) & ~x & (kOnes << 7);
}

// A CR or LF in the text, looked for eight bytes at a time: every recorded
// line is looked at, and almost none has one.
bool HasLineBreak(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (HasByte(word, '\n') | HasByte(word, '\r'))
      return true;
  }
  for (; n > 0; ++p, --n)
    if (*p == '\n' || *p == '\r')
      return true;
  return false;
}

}  // namespace

int32_t PrintJob::MmToPixelX(double xMm) const {
  return mmToPixelX_.Get(xMm, page_.PixPerInchX, scaleX_, peldo::MmToPixel);
}

int32_t PrintJob::MmToPixelY(double yMm) const {
  return mmToPixelY_.Get(yMm, page_.PixPerInchY, scaleY_, peldo::MmToPixel);
}

double PrintJob::PixelToMmX(double px) const {
  return pixelToMmX_.Get(px, page_.PixPerInchX, scaleX_, peldo::PixelToMm);
}

double PrintJob::PixelToMmY(double py) const {
  return pixelToMmY_.Get(py, page_.PixPerInchY, scaleY_, peldo::PixelToMm);
}

peldo::Canvas& PrintJob::OutputCanvas() {
  if (outCanvas_)
    return *outCanvas_;
  if (!tempPrn_)
    tempPrn_ = std::make_unique<peldo::Canvas>(300, 300);
  return *tempPrn_;
}

// The pen position, snapshotted into the box corner and the millimetre fields.
void PrintJob::ReadPosition() {
  ReadPen();
  page_.PosX = PixelToMmX(page_.BoxLeft);
  page_.PosY = PixelToMmY(page_.BoxTop);
}

// A text is placed from the pen in pixels: its millimetres are asked only
// by a query or a line feed, which read them themselves.
void PrintJob::ReadPen() {
  peldo::Canvas& c = OutputCanvas();
  page_.BoxLeft = peldo::Narrow16(c.penX());
  page_.BoxTop = peldo::Narrow16(c.penY());
}

void PrintJob::GoXY(double xMm, double yMm) {
  // Moving is never skipped: later pages start from where the skipped ones left.
  OutputCanvas().moveTo(peldo::Narrow16(MmToPixelX(xMm)), peldo::Narrow16(MmToPixelY(yMm)));
  Record(CommandId::GoXY, {xMm, yMm});
  // The progress bar follows the vertical position on the page.
  if (ProgressVisible())
    progress_->SetPosition(peldo::TruncToInt32(yMm));
}

void PrintJob::GoRel(double dxMm, double dyMm) {
  ReadPosition();
  // Each offset is rounded to whole pixels on its own, then added in 16 bits.
  OutputCanvas().moveTo(PixelSum16(page_.BoxLeft, MmToPixelX(dxMm)),
                        PixelSum16(page_.BoxTop, MmToPixelY(dyMm)));
  Record(CommandId::GoRel, {dxMm, dyMm});
}

void PrintJob::ReadDrawSize() {
  if (Previewing()) {
    // Screen pixels: on a high-resolution screen the image holds more.
    const peldo::RasterImage* image = PreviewImage();
    page_.DrawWidth = peldo::Narrow16(image ? image->LogicalWidth() : 0);
    page_.DrawHeight = peldo::Narrow16(image ? image->LogicalHeight() : 0);
    return;
  }
  int width = 0;
  int height = 0;
  if (printer_.PageSizePx(width, height)) {
    page_.DrawWidth = peldo::Narrow16(width);
    page_.DrawHeight = peldo::Narrow16(height);
  } else {
    // Without a printer the page is a 100 mm square in the current resolution.
    page_.DrawWidth = peldo::Narrow16(MmToPixelX(100));
    page_.DrawHeight = peldo::Narrow16(MmToPixelY(100));
  }
}

// The line the command table writes for the operation, in the job's line
// buffer: recording allocates nothing once the buffer has grown.
void PrintJob::Record(CommandId id, std::initializer_list<peldo::ArgValue> args) {
  if (!Records())
    return;
  recordLine_.clear();
  peldo::AppendCommandLine(recordLine_, peldo::Spec(id), {args.begin(), args.size()}, separator_);
  RecordCommand(recordLine_);
}

// Every operation hands the line that reproduces it here. The line is kept
// whole: a cut line would print something else in the preview than directly.
void PrintJob::RecordCommand(std::string_view recorded) {
  if (!Records())
    return;
  // A line break inside a host's text would split the line in the transcript
  // and let the rest run as a command of its own ("T;10;20;a\nff" turning into
  // a page feed in the preview only).
  const bool hasBreak = HasLineBreak(recorded);
  std::string safeLine;
  if (hasBreak) {
    safeLine = recorded;
    for (char& c : safeLine)
      if (c == '\r' || c == '\n')
        c = ' ';
  }
  const std::string_view line = hasBreak ? std::string_view(safeLine) : recorded;
  if (Recording() && !transcriptFailed_) {
    // The transcript is written here and nowhere else. Every write is
    // checked: a job cut short by a full disk must not pass for all of it.
    if (transcriptName_.empty()) {
      // Without a name from the start: a killed host leaves nothing behind.
      std::string path;
      if (std::FILE* f = peldo::CreateUnnamedTempFile(path)) {
        if (transcriptFile_)
          std::fclose(transcriptFile_);
        transcriptBuffer_.Attach(f);
        transcriptFile_ = f;
        transcriptName_ = path;
        transcriptBytes_ = 0;
      } else {
        FailTranscript("cannot create the job's transcript in '" + peldo::TempDirectory() + "'");
      }
    }
    if (transcriptFile_) {
      // The page index counts what reached the file; a short write makes it
      // useless along with the transcript.
      const size_t written = transcriptBuffer_.Write(line);
      transcriptBytes_ += static_cast<int64_t>(written);
      if (written != line.size() + 2) {
        pageIndexValid_ = false;
        FailTranscript("cannot write the job's transcript in '" + peldo::TempDirectory() + "'");
      }
    }
  }
  if (page_.CurPage == page_.TargetPage && shownPageListComplete_) {
    shownPageListBytes_ += line.size() + sizeof(std::string);
    if (shownPageListBytes_ <= shownPageListLimitBytes_) {
      shownPageList_.emplace_back(line);
    } else {
      shownPageListComplete_ = false;
      std::vector<std::string>().swap(shownPageList_);
    }
  }
}

// True when the operation must produce nothing: a page other than the one
// wanted, or the user has cancelled.
bool PrintJob::SkipOutput() {
  if ((Printing() || Recording()) && progress_ && progress_->Cancelled())
    aborted_ = true;
  if (page_.TargetPage > 0 && page_.CurPage != page_.TargetPage)
    return true;
  return aborted_;
}

peldo::Canvas& PrintJob::MeasureCanvas() {
  if (Previewing())
    return OutputCanvas();
  return printer_.GetCanvas();
}

// The transcript is of no more use: the reason is kept, and the job shows
// and prints nothing from it.
void PrintJob::FailTranscript(const std::string& what) {
  const int error = errno;
  if (transcriptFailed_)
    return;
  transcriptFailed_ = true;
  peldo::ReportFailure(peldo::FailureCode::Transcript,
                       what + ": " + (error ? std::strerror(error) : "the file system refused it"));
}
