#include "pdf/PdfOutput.h"

#include "pdf/PdfWriter.h"

#include <libdeflate.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>

namespace peldo {

namespace {

// The bytes are handed to the sink in blocks of this size.
constexpr size_t kSinkBlock = 256 * 1024;

// Strings kept for the next pages once the worker is done with them.
constexpr size_t kSpareStrings = PdfOutput::kInFlight + 2;

// A page that held a huge drawing gives its memory back; so does the
// buffer its compressed bytes went through.
constexpr size_t kKeptCapacity = 4u << 20;
// The strings kept for the next pages are those of pages of text.
constexpr size_t kSpareCapacity = 256 * 1024;

}  // namespace

PdfOutput::PdfOutput(ByteSink& sink) : sink_(sink) { block_.reserve(kSinkBlock); }

PdfOutput::~PdfOutput() {
  if (worker_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      queue_.clear();
    }
    wake_.notify_one();
    worker_.join();
  }
  for (void* deflater : deflaters_)
    if (deflater)
      libdeflate_free_compressor(static_cast<libdeflate_compressor*>(deflater));
}

void PdfOutput::StartWorker() {
  if (worker_.joinable())
    return;
  // The host's signals are the host's threads': a handler of its own must
  // never run on ours (the thread takes the mask it is started with).
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    worker_ = std::thread([this] { Work(); });
  } catch (...) {
    // No thread to be had: everything is written here, as before.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool PdfOutput::SeveralCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0)
    return true;  // a mask larger than 1024 CPUs: more than one
  return CPU_COUNT(&set) > 1;
}

void PdfOutput::Raw(std::string bytes) {
  Piece piece;
  piece.kind = Kind::Raw;
  piece.data = std::move(bytes);
  Hand(std::move(piece));
}

void PdfOutput::Stream(int number, std::string dict, std::string data, int level) {
  Piece piece;
  piece.kind = Kind::Stream;
  piece.number = number;
  piece.level = level;
  piece.dict = std::move(dict);
  piece.data = std::move(data);
  Hand(std::move(piece));
}

void PdfOutput::Flush() { Hand(Piece{Kind::Flush, 0, 0, {}, {}}); }

std::string PdfOutput::Spare() {
  // Without a worker the strings are this thread's alone.
  std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
  if (worker_.joinable())
    lock.lock();
  if (spare_.empty())
    return {};
  std::string s = std::move(spare_.back());
  spare_.pop_back();
  return s;
}

void PdfOutput::Hand(Piece piece) {
  if (!worker_.joinable()) {
    Write(piece);
    // One string is kept for the next page, as the worker keeps them: a
    // page's content grown anew from nothing is a dozen reallocations.
    if (piece.kind == Kind::Stream && spare_.empty()) {
      std::string done = std::move(piece.data);
      if (done.capacity() > 0 && done.capacity() <= kSpareCapacity) {
        done.clear();
        spare_.push_back(std::move(done));
      }
    }
    return;
  }
  bool wake = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const size_t bytes = piece.data.size();
    auto room = [&] {
      return queue_.empty() || (queue_.size() < kInFlight && queuedBytes_ + bytes <= kInFlightBytes);
    };
    if (!room()) {
      // A big piece (a picture) may find fewer pieces waiting than wake the
      // worker: the sleeping worker must make the room it waits for.
      if (waiting_)
        wake_.notify_one();
      progress_.wait(lock, room);
    }
    queue_.push_back(std::move(piece));
    queuedBytes_ += bytes;
    wake = waiting_ && (queue_.size() >= kWakeAt || queuedBytes_ >= kWakeBytes);
  }
  // A worker at work finds the piece without being woken: no system call.
  if (wake)
    wake_.notify_one();
}

void PdfOutput::Drain() {
  if (!worker_.joinable())
    return;
  std::unique_lock<std::mutex> lock(mutex_);
  if (waiting_ && !queue_.empty())
    wake_.notify_one();
  progress_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

uint64_t PdfOutput::ObjectOffset(int number) const {
  const size_t i = static_cast<size_t>(number) - 1;
  return number > 0 && i < objectOffsets_.size() ? objectOffsets_[i] : 0;
}

bool PdfOutput::Ok() const { return !failed_.load(std::memory_order_acquire); }

void PdfOutput::Fail() { failed_.store(true, std::memory_order_release); }

void PdfOutput::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      waiting_ = true;
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      waiting_ = false;
    }
    if (stop_)
      return;
    Piece piece = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= piece.data.size();
    busy_ = true;
    lock.unlock();
    progress_.notify_one();
    try {
      Write(piece);
    } catch (...) {
      Fail();  // out of memory: the document is not complete
    }
    std::string done = std::move(piece.data);
    lock.lock();
    busy_ = false;
    if (done.capacity() > 0 && done.capacity() <= kSpareCapacity && spare_.size() < kSpareStrings) {
      done.clear();
      spare_.push_back(std::move(done));
    }
    if (queue_.empty())
      progress_.notify_all();
  }
}

void PdfOutput::Write(Piece& piece) {
  switch (piece.kind) {
    case Kind::Raw:
      Out(piece.data);
      return;
    case Kind::Flush:
      FlushBlock();
      return;
    case Kind::Stream:
      break;
  }
  std::string_view body = piece.data;
  const bool compress = piece.level > 0;
  if (compress) {
    libdeflate_compressor* c = nullptr;
    if (static_cast<size_t>(piece.level) < deflaters_.size()) {
      void*& deflater = deflaters_[static_cast<size_t>(piece.level)];
      if (!deflater)
        deflater = libdeflate_alloc_compressor(piece.level);
      c = static_cast<libdeflate_compressor*>(deflater);
    }
    if (!c) {
      Fail();
      return;
    }
    compressed_.resize(libdeflate_zlib_compress_bound(c, piece.data.size()));
    const size_t n = libdeflate_zlib_compress(c, piece.data.data(), piece.data.size(),
                                              compressed_.data(), compressed_.size());
    if (n == 0) {
      Fail();
      return;
    }
    body = std::string_view(compressed_.data(), n);
  }
  const size_t i = static_cast<size_t>(piece.number) - 1;
  if (objectOffsets_.size() <= i)
    objectOffsets_.resize(i + 1, 0);
  objectOffsets_[i] = offset_;
  std::string head;
  PdfAppendInt(head, piece.number);
  head += " 0 obj\n<< /Length ";
  PdfAppendInt(head, static_cast<long long>(body.size()));
  if (compress)
    head += " /Filter /FlateDecode";
  if (!piece.dict.empty()) {
    head += ' ';
    head += piece.dict;
  }
  head += " >>\nstream\n";
  Out(head);
  Out(body);
  Out("\nendstream\nendobj\n");
  if (compressed_.capacity() > kKeptCapacity)
    compressed_ = std::string();
}

std::string PdfOutput::Digest() const { return hash_.result().toHex().toUpper().toStdString(); }

void PdfOutput::Out(std::string_view s) {
  offset_ += s.size();
  hash_.addData(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
  if (failed_.load(std::memory_order_relaxed))
    return;
  if (block_.size() + s.size() > kSinkBlock) {
    FlushBlock();
    if (s.size() >= kSinkBlock) {
      if (!sink_.Write(s.data(), s.size()))
        Fail();
      return;
    }
  }
  block_.append(s);
}

void PdfOutput::FlushBlock() {
  if (!failed_.load(std::memory_order_relaxed) && !block_.empty() &&
      !sink_.Write(block_.data(), block_.size()))
    Fail();
  block_.clear();
}

}  // namespace peldo
