// A PDF document drawn beside the engine. From the second page on, every
// canvas call is written down as it comes, and a finished page's calls are
// made on the PDF canvas by a worker thread, which also ends the page,
// compresses it and writes it, while the engine lays out the next page. The
// worker makes the calls in the order the engine made them, so the file is
// byte for byte the one drawn directly. A picture's pixels are taken at once
// and placed by the worker in their turn. What needs the canvas at once (a
// metafile's painter, the writer itself) waits for the worker to catch up
// and is then done on the caller's thread.
//
// At most kPagesInFlight pages or kBytesInFlight bytes of calls and pictures
// wait for the worker: a page ended beyond that waits until the worker has
// drawn one. A page whose pictures alone pass kBytesInFlight draws the rest
// of itself on the caller's thread.
#pragma once

#include "pdf/PdfWriter.h"
#include "platform/Canvas.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>
#include <vector>

namespace peldo {

class PdfCanvas;

class PdfPipeline : public CanvasBackend {
 public:
  // Draws on 'pages', whose page is begun; with 'worker' false every call
  // is made at once, as without the pipeline.
  PdfPipeline(PdfCanvas& pages, bool worker);
  // What still waits for the worker is dropped: a document given up.
  ~PdfPipeline() override;
  PdfPipeline(const PdfPipeline&) = delete;
  PdfPipeline& operator=(const PdfPipeline&) = delete;

  static constexpr size_t kPagesInFlight = 8;
  static constexpr size_t kBytesInFlight = size_t{8} << 20;

  void Line(int x0, int y0, int x1, int y1) override;
  void Shape(int left, int top, int right, int bottom, bool ellipse) override;
  void FillWhite(int left, int top, int right, int bottom) override;
  void Text(const TextRun& run) override;
  void Image(int x, int y, const QImage& image) override;
  QPainter* Painter() override;

  // Ends the page and begins the next; false once anything is known to
  // have failed.
  bool NewPage();
  // Waits until every call so far is drawn: the canvas and its writer are
  // then the caller's until the next call. False once anything failed.
  bool Settle();
  // True in a process forked from the one whose worker draws: the worker is
  // not there, and its locks may stay held for ever. Such a pipeline must
  // not be destroyed (nor its document finished) in the child.
  bool Forked() const;

 private:
  enum class Op : unsigned char { Line, Shape, FillWhite, TextLook, Text, Image, NewPage };
  // A page's calls, and the pixels of its pictures in their order.
  struct Batch {
    std::string calls;
    std::vector<PdfImage> pictures;
    size_t bytes = 0;
  };
  // A text's run is written down in two parts. What comes with its font is
  // written when it differs from the last text's (and first in every page's
  // calls); its metrics live as long as the process. The layout's font and
  // the host's text do not, and the PDF canvas reads neither of them.
  struct TextLook {
    const FontMetrics* metrics;
    double scale;
    double baseline;
    int ascent;
    uint32_t color;
    bool underline, strikeOut;
  };
  template <class T>
  void Put(const T& v) {
    calls_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void DrawHere();  // the rest of the page on the caller's thread
  void Hand();
  void Draw(Batch& batch);
  void Work();

  PdfCanvas& pages_;
  bool deferred_ = false;  // calls are written down for the worker
  bool useWorker_;
  std::string calls_;      // the page being laid out, its calls
  std::vector<PdfImage> pictures_;  // and its pictures
  size_t pictureBytes_ = 0;
  TextLook look_{};
  bool lookWritten_ = false;  // look_ is written down in calls_

  std::thread worker_;
  pid_t workerProcess_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;      // the worker: a page to draw, or stop
  std::condition_variable progress_;  // the engine: room, or all drawn
  std::deque<Batch> queue_;
  size_t queuedBytes_ = 0;
  std::vector<std::string> spare_;
  bool busy_ = false;
  bool stop_ = false;
  std::atomic<bool> failed_{false};
};

}  // namespace peldo
