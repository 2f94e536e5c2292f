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
// transcript instead of one every few lines. Whatever reads the file back
// flushes the stream first. It must outlive the stream it is given to.
class TranscriptBuffer {
 public:
  static constexpr size_t kBytes = 256 * 1024;
  // Gives 'file', on which nothing was read or written yet, this buffer.
  void Attach(std::FILE* file);

 private:
  std::unique_ptr<char[]> storage_;
};

// Appends a line and its CR LF to the transcript; the bytes that reached
// the stream (fewer than the line's and its end's when a write failed).
// Only the thread that holds the library writes the transcript.
size_t WriteTranscriptLine(std::FILE* file, std::string_view line);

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
