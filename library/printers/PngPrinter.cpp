#include "printers/PngPrinter.h"

#include "platform/App.h"
#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "printers/DocumentOutput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace peldo {

namespace {

constexpr int kDefaultPngDpi = 150;

}  // namespace

PngPrinter::PngPrinter() = default;

PngPrinter::~PngPrinter() { Clear(); }

bool PngPrinter::Metrics(Orientation orientation, PageMetrics& metrics) {
  metrics = BuiltinMetrics(orientation, printing_ ? dpi_ : EnvDpi("PELDO16_PNG_DPI", kDefaultPngDpi));
  return true;
}

bool PngPrinter::Begin(const DocumentSetup& setup, Canvas& canvas) {
  // Qt paints these pages, texts included: that needs an application object.
  if (!EnsureApplication())
    return Fail(FailureCode::PrinterStart, "the PNG printer needs a widget application");
  std::string pattern = setup.pngOutput ? *setup.pngOutput : Env("PELDO16_PNG_OUTPUT");
  if (pattern.empty())
    pattern = "peldo16-%n-%p.png";
  // Every page needs a name of its own.
  name_ = OutputFileName(pattern).WithPageNumber();
  if (!OpenOutput(out_, name_))
    return false;
  dpi_ = EnvDpi("PELDO16_PNG_DPI", kDefaultPngDpi);
  GraphicsPart* graphics = Graphics();
  if (!graphics) {
    Clear();
    return Fail(FailureCode::PrinterStart, "the PNG printer cannot begin a document");
  }
  if (!page_)
    page_ = graphics->NewRasterImage();
  const PageMetrics sheet = BuiltinMetrics(setup.orientation, dpi_);
  if (!page_->Resize(sheet.width, sheet.height)) {
    Clear();
    return Fail(FailureCode::PrinterStart, "the PNG printer has no memory for a page");
  }
  canvas.setBackend(page_.get());
  pageNumber_ = 1;
  printing_ = true;
  return true;
}

bool PngPrinter::NewPage() {
  if (!printing_)
    return false;
  const bool ok = SavePage();
  page_->Clear();
  ++pageNumber_;
  return ok;
}

bool PngPrinter::End(DocumentResult& result) {
  if (!printing_)
    return false;
  bool ok = SavePage();
  if (!ok)
    ReportFailure(FailureCode::OutputFile, out_.Error());
  else
    ok = PublishPages(result.files);
  Clear();
  return ok;
}

void PngPrinter::Abort() { Clear(); }

void PngPrinter::Clear() {
  // The image object stays, since the canvas may still point at it; its
  // pixels go.
  if (page_)
    page_->ResizeLater(0, 0);
  out_.Discard();
  pages_.clear();
  printing_ = false;
}

// Appends the page just drawn to the document's spool of pages.
bool PngPrinter::SavePage() {
  if (out_.Failed())
    return false;  // the disk said no once; the rest of the pages cannot fit either
  const long long start = out_.Size();
  // Made in memory first: the image writer, stopped by a full disk halfway
  // through a page, would lose memory on its way out.
  std::string png;
  if (!page_->EncodePng(dpi_, png)) {
    out_.Fail(EIO, "the PNG of page " + std::to_string(pageNumber_) + " could not be made");
    return false;
  }
  if (!out_.Write(png.data(), png.size()))
    return false;
  pages_.emplace_back(start, out_.Size() - start);
  return true;
}

// Gives every page of the document its own file; they all appear, or none.
// With a number in the pattern it is the first for which no page's name is
// taken.
bool PngPrinter::PublishPages(std::vector<std::string>& names) {
  const bool numbered = name_.HasNumber();
  const OutputFile::Replace mode =
      numbered ? OutputFile::Replace::Never : OutputFile::Replace::RegularFile;
  std::vector<char> buffer(1 << 16);
  for (int n = name_.FirstFreeNumber(); n > 0; n = name_.FirstFreeNumber(n + 1)) {
    std::vector<std::unique_ptr<OutputFile>> files;
    bool taken = false;
    for (size_t i = 0; i < pages_.size() && !taken; ++i) {
      const std::string name = name_.Expand(n, static_cast<int>(i + 1));
      auto file = std::make_unique<OutputFile>();
      if (!file->Open(name, mode))
        return Fail(FailureCode::OutputFile, file->Error());
      for (long long done = 0; done < pages_[i].second;) {
        const size_t want = static_cast<size_t>(
            std::min<long long>(static_cast<long long>(buffer.size()), pages_[i].second - done));
        const ssize_t got = ::pread(out_.Descriptor(), buffer.data(), want, pages_[i].first + done);
        if (got <= 0) {
          file->Fail(got < 0 ? errno : EIO, "the page could not be read back");
          break;
        }
        if (!file->Write(buffer.data(), static_cast<size_t>(got)))
          break;
        done += got;
      }
      if (!file->Stage(name, mode)) {
        if (file->Failed())
          return Fail(FailureCode::OutputFile, file->Error());
        taken = true;  // someone has this number: try the next one
        break;
      }
      files.push_back(std::move(file));
    }
    if (taken)
      continue;
    names.clear();
    for (auto& file : files) {
      if (!file->Commit())
        return Fail(FailureCode::OutputFile, file->Error());
      names.push_back(file->PublishedPath());
    }
    return true;
  }
  return Fail(FailureCode::OutputFile,
              "cannot write '" + name_.Pattern() + "': no free number for the name");
}

}  // namespace peldo
