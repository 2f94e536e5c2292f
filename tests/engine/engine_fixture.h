// A job, without any window, whose engine draws on a surface the test sets up
// by hand: the preview image at a chosen resolution (pixels can be checked),
// or the recording surface (the transcript can be read back).
#pragma once

#include "PELDO16.h"
#include "printers/PlatformPrinter.h"
#include "engine/PrintJob.h"
#include "platform/Canvas.h"

#include "files.h"

#include <gtest/gtest.h>

#include <QImage>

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

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prn = std::make_unique<peldo::PrintJob>(peldo::PlatformPrinter::Global(), peldo::Lib().JobFileName);
  }

  void TearDown() override {
    // The transcript is the test's to remove; the window must not find it.
    if (prn->TranscriptFile) {
      std::fclose(prn->TranscriptFile);
      prn->TranscriptFile = nullptr;
    }
    if (!peldo::Lib().JobFileName.empty()) {
      std::remove(peldo::Lib().JobFileName.c_str());
      peldo::Lib().JobFileName.clear();
    }
    prn->OutCanvas = nullptr;
    prn->Page.DC = nullptr;
    canvas.reset();
    prn.reset();
  }

  // The preview surface: a white image of width x height pixels at ppi, the
  // shown page being page 1, so that everything is drawn and every recorded
  // line goes into the shown-page list.
  void UsePreview(int width = 1500, int height = 1500, int ppi = 300, double scale = 1.0) {
    if (prn->ViewerCanvas)
      prn->ViewerCanvas->flush();
    prn->ViewerImage = QImage(width, height, QImage::Format_RGB32);
    prn->ViewerImage.fill(Qt::white);
    canvas = std::make_unique<peldo::Canvas>(&prn->ViewerImage, ppi, ppi);
    Surface(ppi, scale);
    prn->CurrentPass = peldo::Pass::Preview;
    prn->Page.CurPage = 1;
    prn->Page.TargetPage = 1;
    prn->ApplyFont(prn->lbFont);
    prn->ListBox.clear();
  }

  // The recording surface at ppi: nothing is seen, every line is recorded.
  void UseRecording(int ppi = 300) {
    canvas = std::make_unique<peldo::Canvas>(ppi, ppi);
    Surface(ppi, 1.0);
    prn->CurrentPass = peldo::Pass::Record;
    prn->Page.CurPage = 1;
    prn->Page.TargetPage = 0;
  }

  // The image as drawn so far (ends the canvas' painter first).
  const QImage& Image() {
    canvas->flush();
    return prn->ViewerImage;
  }

  bool Ink(int x, int y) {
    const QImage& im = Image();
    if (x < 0 || y < 0 || x >= im.width() || y >= im.height())
      return false;
    return qGray(im.pixel(x, y)) < 160;
  }

  // The smallest rectangle holding every dark pixel; null when none.
  QRect InkBounds() {
    const QImage& im = Image();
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

  // Paints a black area under what the test draws next.
  void Blacken(int left, int top, int right, int bottom) {
    canvas->flush();
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        prn->ViewerImage.setPixel(x, y, qRgb(0, 0, 0));
  }

  // The transcript as written so far, split at its line ends.
  std::vector<std::string> Transcript() {
    if (prn->TranscriptFile)
      std::fflush(prn->TranscriptFile);
    const std::string all = peldo_test::ReadBytes(peldo::Lib().JobFileName);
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

  void Run(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
      prn->ExecuteCommand(l);
  }

  std::unique_ptr<peldo::PrintJob> prn;
  std::unique_ptr<peldo::Canvas> canvas;

 private:
  void Surface(int ppi, double scale) {
    prn->OutCanvas = canvas.get();
    prn->Page.DC = canvas.get();
    prn->Page.PixPerInchX = prn->Page.PixPerInchY = static_cast<int16_t>(ppi);
    prn->Page.PrnPixPerInchX = prn->Page.PrnPixPerInchY = static_cast<int16_t>(ppi);
    prn->ScaleX = prn->ScaleY = scale;
    prn->Page.JobFont = prn->lbFont;
  }
};
