#include "pdf/PdfPipeline.h"

#include "pdf/PdfCanvas.h"
#include "pdf/PdfWriter.h"
#include "platform/Graphics.h"
#include "platform/ProcessId.h"

#include <pthread.h>
#include <signal.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace peldo {

namespace {

// The worker is woken when this many pages wait, so that one wake-up, a
// system call on each side, serves several pages: a worker that draws a
// page faster than the engine lays it out goes to sleep after each batch.
constexpr size_t kWakeAt = PdfPipeline::kPagesInFlight / 2;

// The strings of pages drawn, kept for the next pages' calls; one that held
// a page of huge drawings gives its memory back.
constexpr size_t kSpareStrings = PdfPipeline::kPagesInFlight + 2;
constexpr size_t kSpareCapacity = size_t{1} << 20;

struct Box {
  int left, top, right, bottom;
};

// Where the text goes, its string following it. Its fields are stored one by
// one where they go: the run was just written field by field, and copied
// whole it would be read back in wider pieces than it was stored in, which
// stalls until the stores have left.
struct TextPlace {
  int32_t x, y, widthPx;
  int32_t left, top, right, bottom;
  uint32_t size;
  bool ground, clip;
};
static_assert(std::is_trivially_copyable_v<TextPlace>);

// A field added to the run must be written down here too, or the pages the
// worker draws would lack it.
static_assert(sizeof(TextRun) == 104, "TextRun changed: write its new field down");

template <class T>
void Store(char* to, size_t offset, const T& v) {
  std::memcpy(to + offset, &v, sizeof v);
}

template <class T>
T Load(const char* from, size_t offset) {
  T v;
  std::memcpy(&v, from + offset, sizeof v);
  return v;
}

template <class T>
T Take(const std::string& calls, size_t& at) {
  T v;
  std::memcpy(&v, calls.data() + at, sizeof v);
  at += sizeof v;
  return v;
}

}  // namespace

PdfPipeline::PdfPipeline(PdfCanvas& pages, bool worker) : pages_(pages), useWorker_(worker) {}

PdfPipeline::~PdfPipeline() {
  if (!worker_.joinable())
    return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    queue_.clear();
  }
  wake_.notify_one();
  worker_.join();
}

void PdfPipeline::Line(int x0, int y0, int x1, int y1) {
  if (!deferred_) {
    pages_.Line(x0, y0, x1, y1);
    return;
  }
  Put(Op::Line);
  Put(Box{x0, y0, x1, y1});
}

void PdfPipeline::Shape(int left, int top, int right, int bottom, bool ellipse) {
  if (!deferred_) {
    pages_.Shape(left, top, right, bottom, ellipse);
    return;
  }
  Put(Op::Shape);
  Put(Box{left, top, right, bottom});
  Put(ellipse);
}

void PdfPipeline::FillWhite(int left, int top, int right, int bottom) {
  if (!deferred_) {
    pages_.FillWhite(left, top, right, bottom);
    return;
  }
  Put(Op::FillWhite);
  Put(Box{left, top, right, bottom});
}

void PdfPipeline::Text(const TextRun& run) {
  if (!deferred_) {
    pages_.Text(run);
    return;
  }
  const TextLook& l = look_;
  if (!lookWritten_ || run.metrics != l.metrics || run.scale != l.scale ||
      run.baseline != l.baseline || run.ascent != l.ascent || run.color != l.color ||
      run.underline != l.underline || run.strikeOut != l.strikeOut) {
    look_ = TextLook{run.metrics, run.scale,     run.baseline, run.ascent,
                     run.color,   run.underline, run.strikeOut};
    lookWritten_ = true;
    Put(Op::TextLook);
    Put(look_);
  }
  const size_t at = calls_.size();
  calls_.resize(at + 1 + sizeof(TextPlace) + run.text.size());
  char* op = calls_.data() + at;
  *op = static_cast<char>(Op::Text);
  char* place = op + 1;
  Store(place, offsetof(TextPlace, x), int32_t{run.x});
  Store(place, offsetof(TextPlace, y), int32_t{run.y});
  Store(place, offsetof(TextPlace, widthPx), int32_t{run.widthPx});
  Store(place, offsetof(TextPlace, left), int32_t{run.left});
  Store(place, offsetof(TextPlace, top), int32_t{run.top});
  Store(place, offsetof(TextPlace, right), int32_t{run.right});
  Store(place, offsetof(TextPlace, bottom), int32_t{run.bottom});
  Store(place, offsetof(TextPlace, size), static_cast<uint32_t>(run.text.size()));
  Store(place, offsetof(TextPlace, ground), run.ground);
  Store(place, offsetof(TextPlace, clip), run.clip);
  if (!run.text.empty())
    std::memcpy(place + sizeof(TextPlace), run.text.data(), run.text.size());
}

// A metafile's painter (and a page's huge pictures) draw on the page at
// once, through the graphics part: the rest of their page is drawn here
// too, so that the painter begins and ends on one thread. Such pages are
// compressed and written beside the engine by the writer's own worker from
// then on.
void PdfPipeline::DrawHere() {
  if (!deferred_)
    return;
  Settle();
  deferred_ = false;
  pages_.Writer().UseWorker(true);
}

void PdfPipeline::Image(int x, int y, const QImage& image) {
  if (!deferred_) {
    pages_.Image(x, y, image);
    return;
  }
  // The pixels now: the host's image may change before the worker is there.
  GraphicsPart* graphics = Graphics();
  PdfImage pixels;
  if (!graphics || !graphics->PdfPixels(image, pixels))
    return;  // as the canvas draws it: nothing
  const size_t bytes = pixels.rgb.size() + pixels.alpha.size();
  if (pictureBytes_ + bytes > kBytesInFlight) {
    // A page of huge pictures is not held in memory whole.
    DrawHere();
    pages_.PlaceImage(x, y, std::move(pixels));
    return;
  }
  Put(Op::Image);
  Put(Box{x, y, x, y});
  pictureBytes_ += bytes;
  pictures_.push_back(std::move(pixels));
}

QPainter* PdfPipeline::Painter() {
  DrawHere();
  return pages_.Painter();
}

bool PdfPipeline::NewPage() {
  if (deferred_) {
    Put(Op::NewPage);
    Hand();
    return !failed_.load(std::memory_order_acquire);
  }
  const bool ok = pages_.EndPage();
  pages_.BeginPage();
  if (!ok)
    failed_.store(true, std::memory_order_release);
  if (useWorker_ && !worker_.joinable()) {
    // The host's signals are the host's threads': a handler of its own must
    // never run on ours (the thread takes the mask it is started with).
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
      worker_ = std::thread([this] { Work(); });
      workerProcess_ = ThisProcess();
    } catch (...) {
      useWorker_ = false;  // no thread to be had: everything is drawn here
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  deferred_ = worker_.joinable();
  return !failed_.load(std::memory_order_acquire);
}

bool PdfPipeline::Forked() const { return worker_.joinable() && ThisProcess() != workerProcess_; }

bool PdfPipeline::Settle() {
  if (!worker_.joinable())
    return !failed_.load(std::memory_order_acquire);
  if (!calls_.empty())
    Hand();
  std::unique_lock<std::mutex> lock(mutex_);
  if (!queue_.empty())
    wake_.notify_one();
  progress_.wait(lock, [this] { return queue_.empty() && !busy_; });
  return !failed_.load(std::memory_order_acquire);
}

void PdfPipeline::Hand() {
  bool wake = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const size_t bytes = calls_.size() + pictureBytes_;
    auto room = [&] {
      return queue_.empty() ||
             (queue_.size() < kPagesInFlight && queuedBytes_ + bytes <= kBytesInFlight);
    };
    if (!room()) {
      // A sleeping worker must make the room this page waits for.
      wake_.notify_one();
      progress_.wait(lock, room);
    }
    queue_.push_back(Batch{std::move(calls_), std::move(pictures_), bytes});
    lookWritten_ = false;  // each page's calls begin with the look of their first text
    queuedBytes_ += bytes;
    wake = queue_.size() >= kWakeAt || queuedBytes_ >= kBytesInFlight / 2;
    calls_.clear();
    pictures_.clear();
    pictureBytes_ = 0;
    if (!spare_.empty()) {
      calls_ = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  // A worker at work finds the page without being woken: no system call.
  if (wake)
    wake_.notify_one();
}

void PdfPipeline::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (stop_)
      return;
    Batch batch = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= batch.bytes;
    busy_ = true;
    lock.unlock();
    progress_.notify_one();
    // After a failure the document is not complete: nothing more is drawn.
    if (!failed_.load(std::memory_order_acquire)) {
      try {
        Draw(batch);
      } catch (...) {
        failed_.store(true, std::memory_order_release);  // out of memory
      }
    }
    std::string calls = std::move(batch.calls);
    batch.pictures.clear();
    lock.lock();
    busy_ = false;
    if (calls.capacity() <= kSpareCapacity && spare_.size() < kSpareStrings) {
      calls.clear();
      spare_.push_back(std::move(calls));
    }
    if (queue_.empty())
      progress_.notify_all();
  }
}

// The calls written down, made on the canvas in their order.
void PdfPipeline::Draw(Batch& batch) {
  const std::string& calls = batch.calls;
  size_t picture = 0;
  TextRun run;  // the texts' look as last written down
  size_t at = 0;
  while (at < calls.size()) {
    switch (Take<Op>(calls, at)) {
      case Op::Line: {
        const Box b = Take<Box>(calls, at);
        pages_.Line(b.left, b.top, b.right, b.bottom);
        break;
      }
      case Op::Shape: {
        const Box b = Take<Box>(calls, at);
        const bool ellipse = Take<bool>(calls, at);
        pages_.Shape(b.left, b.top, b.right, b.bottom, ellipse);
        break;
      }
      case Op::FillWhite: {
        const Box b = Take<Box>(calls, at);
        pages_.FillWhite(b.left, b.top, b.right, b.bottom);
        break;
      }
      case Op::TextLook: {
        const TextLook l = Take<TextLook>(calls, at);
        run.metrics = l.metrics;
        run.scale = l.scale;
        run.baseline = l.baseline;
        run.ascent = l.ascent;
        run.color = l.color;
        run.underline = l.underline;
        run.strikeOut = l.strikeOut;
        break;
      }
      case Op::Text: {
        // Field by field, as they were stored.
        const char* place = calls.data() + at;
        run.x = Load<int32_t>(place, offsetof(TextPlace, x));
        run.y = Load<int32_t>(place, offsetof(TextPlace, y));
        run.widthPx = Load<int32_t>(place, offsetof(TextPlace, widthPx));
        run.left = Load<int32_t>(place, offsetof(TextPlace, left));
        run.top = Load<int32_t>(place, offsetof(TextPlace, top));
        run.right = Load<int32_t>(place, offsetof(TextPlace, right));
        run.bottom = Load<int32_t>(place, offsetof(TextPlace, bottom));
        run.ground = Load<bool>(place, offsetof(TextPlace, ground));
        run.clip = Load<bool>(place, offsetof(TextPlace, clip));
        const auto size = Load<uint32_t>(place, offsetof(TextPlace, size));
        run.text = std::string_view(place + sizeof(TextPlace), size);
        at += sizeof(TextPlace) + size;
        pages_.Text(run);
        break;
      }
      case Op::Image: {
        const Box b = Take<Box>(calls, at);
        pages_.PlaceImage(b.left, b.top, std::move(batch.pictures[picture++]));
        break;
      }
      case Op::NewPage: {
        const bool ok = pages_.EndPage();
        pages_.BeginPage();
        if (!ok)
          failed_.store(true, std::memory_order_release);
        break;
      }
    }
  }
}

}  // namespace peldo
