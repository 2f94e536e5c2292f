// The job transcript: the command lines of a recorded job, one per line,
// each ended by CR LF, in a temporary file. The recording pass writes it;
// the preview and the print from the preview read it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace peldo {

// The buffer a recording writes its transcript through: the lines of many
// pages gather in it and reach the file a block at a time, so that a
// recording of a million lines makes a few hundred system calls for its
// transcript instead of one every few lines, and a line costs a copy, not a
// call into the stream. Whatever reads the file back flushes it first. Only
// the thread that holds the library writes the transcript.
class TranscriptBuffer {
 public:
  static constexpr size_t kBytes = 256 * 1024;
  // Writes to 'file' from now on, on which nothing was read or written yet;
  // the stream itself buffers nothing more. What was buffered for another
  // file is dropped.
  void Attach(std::FILE* file);
  // Appends a line and its CR LF; the bytes taken (fewer than the line's
  // and its end's when writing the buffer out failed).
  size_t Write(std::string_view line);
  // What is buffered goes to the file; false when a write failed.
  bool Flush();
  // Forgets what is buffered, unwritten: a forked child's copy of it is
  // the parent's too.
  void Drop() { used_ = 0; }

 private:
  bool WriteOut();
  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> storage_;
  size_t used_ = 0;
};

// Reads the transcript line by line, each of any length, and closes it on
// every way out, errors of the interpreter included. getline keeps NUL bytes:
// with an empty separator the engine's own lines hold NULs between their
// words. Its buffer serves every line of the replay.
class TranscriptReader {
 public:
  explicit TranscriptReader(const std::string& path);
  ~TranscriptReader();
  TranscriptReader(const TranscriptReader&) = delete;
  TranscriptReader& operator=(const TranscriptReader&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  // Continues reading at this byte offset from the start.
  bool Seek(int64_t offset);
  // The byte offset of the line Next reads next.
  int64_t Offset() const { return offset_; }
  // The next line without its line end (CR LF, or a lone LF); false at the
  // end of the file.
  bool Next(std::string& line);
  // True when reading stopped at an error rather than at the end.
  bool Failed() const;

 private:
  std::FILE* file_;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  int64_t offset_ = 0;
};

}  // namespace peldo
