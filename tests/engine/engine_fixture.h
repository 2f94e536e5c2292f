// A job, without any window and without any platform printer, driven through
// its public calls with a printer, a progress window and a view of the
// test's own: the preview of a page whose size and resolution the test
// chooses (pixels can be checked), or the recording pass (the transcript can
// be read back), or a print onto the test's printer (its pages are images).
#pragma once

#include "engine/JobDevices.h"
#include "engine/PrintJob.h"
#include "graphics/RasterCanvas.h"
#include "platform/Canvas.h"

#include "files.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// A progress window that only remembers what it was told.
class FakeProgress : public peldo::JobProgress {
 public:
  void Open(const std::string&, int, bool) override { visible = true; }
  void Close() override { visible = false; }
  bool Visible() const override { return visible; }
  void SetPosition(int value) override { position = value; }
  void SetStatusText(const std::string& text) override { status = text; }
  bool Cancelled() const override { return cancelled; }

  bool visible = false;
  bool cancelled = false;
  int position = 0;
  std::string status;
};

// A printer whose pages are white images of its page size at its resolution;
// the pages of the last document are kept.
class FakePrinter : public peldo::JobPrinter {
 public:
  FakePrinter(int ppi, QSize pagePx) : ppi(ppi), pagePx(pagePx), measure_(ppi, ppi) {}

  bool PixPerInch(int& x, int& y) override {
    x = y = ppi;
    return true;
  }
  bool PageSizePx(int& width, int& height) override {
    if (!pageKnown)
      return false;
    width = pagePx.width();
    height = pagePx.height();
    return true;
  }
  bool PrintingOffset(int& x, int& y) override {
    x = offset.x();
    y = offset.y();
    return true;
  }
  void SetViewportOrigin(int x, int y) override {
    origin = QPoint(x, y);
    if (canvas_)
      canvas_->setOrigin(x, y);
  }
  void SetTitle(const std::string& t) override { title = t; }
  bool BeginDoc() override {
    if (!canBegin)
      return false;
    pages.clear();
    origin = QPoint();
    image_ = QImage(pagePx, QImage::Format_RGB32);
    image_.fill(Qt::white);
    canvas_ = std::make_unique<peldo::ImageCanvas>(&image_, ppi, ppi);
    printing_ = true;
    return true;
  }
  bool NewPage() override {
    FinishPage();
    image_.fill(Qt::white);
    return true;
  }
  bool EndDoc() override {
    FinishPage();
    printing_ = false;
    ++documents;
    return true;
  }
  void AbortDoc() override {
    printing_ = false;
    ++aborted;
  }
  bool Printing() const override { return printing_; }
  peldo::Canvas& GetCanvas() override { return printing_ ? *canvas_ : measure_; }

  int ppi;
  QSize pagePx;
  bool pageKnown = true;
  bool canBegin = true;
  QPoint offset;  // of the printable area on the sheet
  QPoint origin;
  std::string title;
  std::vector<QImage> pages;  // of the last document
  int documents = 0;
  int aborted = 0;

 private:
  void FinishPage() {
    canvas_->flush();
    pages.push_back(image_.copy());
  }

  bool printing_ = false;
  QImage image_;
  std::unique_ptr<peldo::Canvas> canvas_;
  peldo::Canvas measure_;
};

// The view of a preview: a screen of the printer's resolution, and the zoom
// the test asks for, applied when the preview starts.
class FakeView : public peldo::JobView {
 public:
  explicit FakeView(int ppi) : ppi(ppi) {}
  int ScreenPixPerInchX() const override { return ppi; }
  int ScreenPixPerInchY() const override { return ppi; }
  void PreviewStarting() override { job->ApplyZoom(zoom, 1.0, false); }
  void SetPageStatus(const std::string& text) override { status = text; }
  void ShownPageChanged() override { ++changes; }

  int ppi;
  double zoom = 1.0;
  peldo::PrintJob* job = nullptr;
  std::string status;
  int changes = 0;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { NewJob(300, QSize(2480, 3508)); }
  void TearDown() override { EndJob(); }

  // A job that has not begun, on a printer of the test's at ppi.
  void NewJob(int ppi, QSize pagePx) {
    EndJob();
    printer = std::make_unique<FakePrinter>(ppi, pagePx);
    view = std::make_unique<FakeView>(ppi);
    prn = std::make_unique<peldo::PrintJob>(*printer, transcriptName);
    prn->UseScreen(ppi, ppi);
    prn->SetView(view.get());
    view->job = prn.get();
    transcriptStart_ = 0;
    listStart_ = 0;
  }

  void EndJob() {
    if (prn) {
      prn->DeleteTranscript();
      prn.reset();
    }
    view.reset();
    printer.reset();
  }

  // The preview of a recorded job, page 1 shown: a white sheet of width x
  // height pixels at ppi and the zoom 'scale' (the sheet is the page at the
  // zoom plus its 3-pixel rim), so that everything is drawn and every line
  // recorded goes into the shown-page list.
  void UsePreview(int width = 1500, int height = 1500, int ppi = 300, double scale = 1.0) {
    const auto page = [scale](int sheet) { return static_cast<int>(std::ceil((sheet - 3) / scale)); };
    NewJob(ppi, QSize(page(width), page(height)));
    view->zoom = scale;
    prn->ExecuteCommand("begin");
    prn->ExecuteCommand("end");
    EXPECT_TRUE(prn->Previewing());
    MarkListed();
  }

  // The recording pass at ppi: nothing is seen, every line is recorded.
  void UseRecording(int ppi = 300) {
    NewJob(ppi, QSize(2480, 3508));
    prn->ExecuteCommand("begin");
    EXPECT_TRUE(prn->Recording());
    transcriptStart_ = WholeTranscript().size();
  }

  // The canvas the job draws on now.
  peldo::Canvas& Out() { return prn->OutputCanvas(); }

  // The image as drawn so far.
  const QImage& Image() { return prn->ShownPageImage(); }

  bool Ink(int x, int y) {
    const QImage& im = Image();
    if (x < 0 || y < 0 || x >= im.width() || y >= im.height())
      return false;
    return qGray(im.pixel(x, y)) < 160;
  }

  static QRect InkOf(const QImage& im) {
    int left = im.width(), top = im.height(), right = -1, bottom = -1;
    for (int y = 0; y < im.height(); ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(im.constScanLine(y));
      for (int x = 0; x < im.width(); ++x)
        if (qGray(row[x]) < 160) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
      return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
  }

  // The smallest rectangle holding every dark pixel; null when none.
  QRect InkBounds() { return InkOf(Image()); }

  // Paints a black area under what the test draws next, on the image the
  // job shows.
  void Blacken(int left, int top, int right, int bottom) {
    QImage& im = const_cast<QImage&>(Image());
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        im.setPixel(x, y, qRgb(0, 0, 0));
  }

  // Makes the image the job shows white again.
  void Whiten() { const_cast<QImage&>(Image()).fill(Qt::white); }

  // The lines of the shown page recorded since the preview began (or since
  // the last MarkListed).
  std::vector<std::string> Listed() const {
    const std::vector<std::string>& all = prn->ShownPageLines();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(listStart_, all.size())), all.end()};
  }
  void MarkListed() { listStart_ = prn->ShownPageLines().size(); }

  // Shows page 2 of a one-page preview: the job goes on producing page 1,
  // which is now a page passed over.
  void PassOver() {
    prn->ShowPage(2);
    MarkListed();
  }

  // The transcript as written so far, split at its line ends.
  std::vector<std::string> WholeTranscript() {
    prn->FlushTranscript();
    const std::string all = peldo_test::ReadBytes(transcriptName);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < all.size()) {
      const size_t end = all.find("\r\n", start);
      if (end == std::string::npos) {
        lines.push_back(all.substr(start) + "<no line end>");
        break;
      }
      lines.push_back(all.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }
  // The lines the test recorded after the recording pass began with its own.
  std::vector<std::string> Transcript() {
    std::vector<std::string> all = WholeTranscript();
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(transcriptStart_, all.size())));
    return all;
  }

  void Run(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
      prn->ExecuteCommand(l);
  }

  std::string transcriptName;
  std::unique_ptr<FakePrinter> printer;
  std::unique_ptr<FakeView> view;
  std::unique_ptr<peldo::PrintJob> prn;

 private:
  size_t transcriptStart_ = 0;
  size_t listStart_ = 0;
};
