// The job transcript: the command lines of a recorded job, one per line,
// each ended by CR LF, in a temporary file. The recording pass writes it;
// the preview and the print from the preview read it back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace peldo {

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
