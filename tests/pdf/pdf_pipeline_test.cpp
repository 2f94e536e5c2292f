// The pages of a PDF document drawn on the pipeline's worker, beside the
// engine.
#include "pdf/PdfCanvas.h"
#include "pdf/PdfPipeline.h"
#include "pdf/PdfWriter.h"
#include "platform/Canvas.h"
#include "platform/Picture.h"

#include "env_guard.h"
#include "files.h"

#include <gtest/gtest.h>

#include <QImage>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// A 300-dpi canvas drawing through a pipeline, as the PDF printer sets it up.
struct PipedDocument {
  PipedDocument(peldo::ByteSink& sink, bool worker)
      : writer(sink, {"Prüfung"}), pages(writer, 300, 595, 842), pipeline(pages, worker),
        canvas(300, 300) {
    writer.UseWorker(false);
    pages.BeginPage();
    canvas.setBackend(&pipeline);
  }
  void SetFont(int styles, int points, uint32_t rgb = 0) {
    peldo::Font f;
    f.setName("Arial");
    f.setStyles(styles);
    f.setPixelsPerInch(300);
    f.setSize(points);
    f.setColor(rgb);
    canvas.setFont(f);
  }
  // Ends the document; whether all of it was written.
  bool Finish() {
    bool ok = pipeline.Settle();
    ok = pages.EndPage() && ok;
    return writer.Finish() && ok;
  }
  peldo::PdfWriter writer;
  peldo::PdfCanvas pages;
  peldo::PdfPipeline pipeline;
  peldo::Canvas canvas;
};

// Fifty lines of three boxes, as the article list prints them.
void ArticleLines(peldo::Canvas& canvas, int page) {
  for (int line = 0; line < 50; ++line) {
    const int y = 300 + 55 * line;
    const std::string n = std::to_string(page * 977 + line * 13);
    canvas.textRect(236, y, 590, y + 48, 236, y, n);
    canvas.textRect(472, y, 1062, y + 48, 472, y, "Artikel " + n + " (Sonderposten)");
    const std::string price = std::to_string(page * 7 + line) + ",50 €";
    canvas.textRect(1535, y, 2126, y + 48, 2126 - canvas.textWidth(price), y, price);
  }
}

// A document of thirty pages with every kind of drawing: cut, underlined
// and coloured texts, lines, boxes, ellipses and white grounds; pictures
// (the same one again, another one, two on a page, one under texts and one
// too big to be held, which draws the rest of its page at once) and on two
// pages a metafile, which is drawn at once.
std::string ThirtyPages(bool worker) {
  peldo::StringSink sink;
  PipedDocument d(sink, worker);
  peldo::Picture bitmap, red, metafile;
  EXPECT_TRUE(bitmap.Load(peldo_test::DataPath("pictures", "bmp_3x2_colours.bmp")));
  EXPECT_TRUE(red.Load(peldo_test::DataPath("pictures", "bmp_8x6_red.bmp")));
  // RGB888 already: no conversion, which Qt would run on its thread pool.
  QImage huge(1800, 1600, QImage::Format_RGB888);
  for (int y = 0; y < huge.height(); ++y)
    for (int x = 0; x < huge.width(); ++x)
      huge.setPixel(x, y, qRgb(x & 255, y & 255, (x * y) & 255));
  EXPECT_GT(static_cast<size_t>(huge.sizeInBytes()), peldo::PdfPipeline::kBytesInFlight);
  EXPECT_TRUE(metafile.Load(peldo_test::DataPath("pictures", "wmf_rect_and_line.wmf")));
  EXPECT_TRUE(metafile.SetSize(600, 400));
  for (int page = 0; page < 30; ++page) {
    if (page)
      EXPECT_TRUE(d.pipeline.NewPage());
    d.SetFont(page % 5 == 3 ? peldo::fsUnderline | peldo::fsStrikeOut : 0, page < 20 ? 10 : 12,
              page % 4 == 1 ? 0xC03020 : 0);
    d.canvas.rectangle(200, 250, 2200, 3100);
    d.canvas.textRect(300, 200, 500, 240, 280, 200, "Ein Text, der aus seinem Kasten ragt");
    if (page == 7 || page == 12 || page == 13)
      bitmap.Draw(d.canvas, 1200, 150);
    if (page == 13 || page == 14)
      red.Draw(d.canvas, 600 + 50 * page, 400);
    if (page == 17)
      d.canvas.drawImage(300, 600, huge);
    if (page == 8 || page == 9)
      metafile.Draw(d.canvas, 1200, 100);
    ArticleLines(d.canvas, page);
    d.canvas.moveTo(236, 3050);
    d.canvas.lineTo(2126, 3050);
    d.canvas.ellipse(1000, 3060, 1400, 3200);
    d.canvas.fillRect(1100, 3100, 1300, 3150);
  }
  EXPECT_TRUE(d.Finish());
  return sink.bytes;
}

TEST(PdfPipelineTest, PagesDrawnBesideTheEngineAreThePagesDrawnDirectly) {
  peldo_test::EnvGuard date("SOURCE_DATE_EPOCH", "1766620800");
  const std::string direct = ThirtyPages(false);
  const std::string beside = ThirtyPages(true);
  EXPECT_GT(direct.size(), 30u * 1000);
  EXPECT_EQ(direct.size(), beside.size());
  EXPECT_TRUE(direct == beside);
}

// Sixty pages of article lines; whether every page and the whole document
// were written.
std::pair<bool, bool> SixtyPages(peldo::ByteSink& sink) {
  PipedDocument d(sink, true);
  d.SetFont(0, 10);
  bool pages = true;
  for (int page = 0; page < 60; ++page) {
    if (page)
      pages = d.pipeline.NewPage() && pages;
    ArticleLines(d.canvas, page);
  }
  const bool document = d.Finish();
  return {pages, document};
}

// A write that fails on the worker fails the document: a later page says
// so, and so does its end.
TEST(PdfPipelineTest, AFailedWriteOnTheWorkerFailsTheDocument) {
  struct FullDisk : peldo::ByteSink {
    explicit FullDisk(size_t r) : room(r) {}
    bool Write(const char*, size_t size) override {
      if (room < size)
        return false;
      room -= size;
      return true;
    }
    size_t room;
  };
  peldo::StringSink whole;
  ASSERT_EQ(SixtyPages(whole), std::make_pair(true, true));
  const size_t size = whole.bytes.size();
  for (size_t room : {size_t{0}, size / 3, size - 10}) {
    SCOPED_TRACE("room " + std::to_string(room) + " of " + std::to_string(size));
    FullDisk sink(room);
    const auto [pages, document] = SixtyPages(sink);
    EXPECT_FALSE(document);
    if (room <= size / 3)
      EXPECT_FALSE(pages);
  }
}

// The engine runs ahead of the worker by a few pages at most: a slow disk
// holds it back instead of piling pages up in memory. The worker takes none
// of the host's signals.
TEST(PdfPipelineTest, AtMostAFewPagesWaitForTheWorker) {
  struct SlowDisk : peldo::ByteSink {
    bool Write(const char*, size_t) override {
      ++writes;
      most = std::max(most, ended.load() - writes);
      if (std::this_thread::get_id() != engine) {
        ++beside;
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        hostSignalsBlocked = hostSignalsBlocked && sigismember(&mask, SIGALRM) == 1 &&
                             sigismember(&mask, SIGINT) == 1;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      return true;
    }
    std::atomic<int> ended{0};
    int writes = 0, most = 0, beside = 0;
    bool hostSignalsBlocked = true;
    const std::thread::id engine = std::this_thread::get_id();
  } sink;
  {
    PipedDocument d(sink, true);
    d.SetFont(0, 10);
    for (int page = 0; page < 40; ++page) {
      if (page) {
        ASSERT_TRUE(d.pipeline.NewPage());
        ++sink.ended;
      }
      ArticleLines(d.canvas, page);
    }
    ASSERT_TRUE(d.Finish());
  }
  // Each page is one write; the page being drawn is one more.
  EXPECT_LE(sink.most, static_cast<int>(peldo::PdfPipeline::kPagesInFlight) + 1);
  EXPECT_GT(sink.beside, 0);
  EXPECT_TRUE(sink.hostSignalsBlocked);
}

}  // namespace
