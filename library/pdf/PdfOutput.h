// The bytes of a PDF file in their order: the writer hands over finished
// stream objects and plain bytes, and this stage compresses the streams,
// numbers their bytes and passes them to the sink. From the second page on
// a worker thread does that while the engine builds the next page; it takes
// the objects in the order they were handed over, so the file is byte for
// byte the one a single thread writes. At most kInFlight pieces (about half
// as many pages) or kInFlightBytes wait for it: a page handed over beyond
// that waits for the worker. The worker, once asleep, is woken only when
// kWakeAt pieces or kWakeBytes wait, so that one wake-up, a system call on
// each side, serves several pages.
#pragma once

#include <QCryptographicHash>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace peldo {

class ByteSink;

class PdfOutput {
 public:
  explicit PdfOutput(ByteSink& sink);
  // What still waits for the worker is dropped: a document given up.
  ~PdfOutput();
  PdfOutput(const PdfOutput&) = delete;
  PdfOutput& operator=(const PdfOutput&) = delete;

  static constexpr size_t kInFlight = 16;
  static constexpr size_t kInFlightBytes = size_t{8} << 20;
  static constexpr size_t kWakeAt = 8;
  static constexpr size_t kWakeBytes = size_t{1} << 20;

  // Objects handed over from now on are written by a worker thread.
  void StartWorker();
  // Whether the calling thread may run on more than one CPU (its affinity,
  // which a thread it starts inherits): on one, a worker only takes turns
  // with the engine and adds the cost of handing pages over.
  static bool SeveralCpus();
  // Plain bytes (the file's head, its tail).
  void Raw(std::string bytes);
  // Stream object 'number': its dictionary's entries after /Length and
  // /Filter, and its data, compressed at 'level' (0: stored as it is).
  void Stream(int number, std::string dict, std::string data, int level);
  // What is written so far goes to the sink now, not when the block is full.
  void Flush();
  // A string emptied by the worker, its capacity kept, for the next page.
  std::string Spare();

  // Waits until everything handed over has reached the sink (or failed).
  // Offset and ObjectOffset are then those of the file as it stands.
  void Drain();
  uint64_t Offset() const { return offset_; }
  // The MD5 digest of every byte so far, in upper-case hex (after Drain).
  std::string Digest() const;
  // Where stream object 'number' begins; 0 for one not written.
  uint64_t ObjectOffset(int number) const;
  // False once anything could not be compressed or written; a document
  // with a failure is not complete. Known failures so far, without waiting.
  bool Ok() const;

 private:
  enum class Kind { Raw, Stream, Flush };
  struct Piece {
    Kind kind = Kind::Raw;
    int number = 0;
    int level = 0;
    std::string dict;
    std::string data;
  };
  void Write(Piece& piece);  // on the worker, or on the caller without one
  void Hand(Piece piece);
  void Out(std::string_view s);
  void FlushBlock();
  void Fail();
  void Work();

  ByteSink& sink_;
  // Owned by whichever thread writes: the worker while it runs.
  uint64_t offset_ = 0;
  QCryptographicHash hash_{QCryptographicHash::Md5};  // of the bytes, as they go out
  std::vector<uint64_t> objectOffsets_;  // by object number - 1
  std::string block_;
  std::string compressed_;
  std::array<void*, 13> deflaters_{};  // by level, made at first use

  // Shared with the worker, under mutex_.
  std::thread worker_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;      // the worker: something to do, or stop
  std::condition_variable progress_;  // the writer: room in the queue, or idle
  std::deque<Piece> queue_;
  size_t queuedBytes_ = 0;
  std::vector<std::string> spare_;
  bool busy_ = false;      // the worker holds a piece
  bool waiting_ = false;   // the worker sleeps on wake_
  bool stop_ = false;
  // Set by whichever thread writes, read by the writer at any time.
  std::atomic<bool> failed_{false};
};

}  // namespace peldo
