// Reading the job transcript.
#include "engine/Transcript.h"

#include <cstdlib>
#include <cstring>
#include <sys/types.h>

namespace peldo {

void TranscriptBuffer::Attach(std::FILE* file) {
  if (!storage_)
    storage_ = std::make_unique<char[]>(kBytes);
  file_ = file;
  used_ = 0;
  // The blocks go straight to the file: a second buffer in the stream
  // would only copy them once more.
  std::setvbuf(file, nullptr, _IONBF, 0);
}

bool TranscriptBuffer::WriteOut() {
  const size_t n = used_;
  used_ = 0;
  return n == 0 || (file_ && fwrite_unlocked(storage_.get(), 1, n, file_) == n);
}

size_t TranscriptBuffer::Write(std::string_view line) {
  const size_t n = line.size() + 2;
  if (kBytes - used_ < n) {
    if (!WriteOut())
      return 0;
    // A line longer than the whole buffer goes to the file on its own.
    if (n > kBytes) {
      size_t written = fwrite_unlocked(line.data(), 1, line.size(), file_);
      if (written == line.size())
        written += fwrite_unlocked("\r\n", 1, 2, file_);
      return written;
    }
  }
  char* at = storage_.get() + used_;
  std::memcpy(at, line.data(), line.size());
  at[line.size()] = '\r';
  at[line.size() + 1] = '\n';
  used_ += n;
  return n;
}

bool TranscriptBuffer::Flush() { return WriteOut() && (!file_ || std::fflush(file_) == 0); }

TranscriptReader::TranscriptReader(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}

TranscriptReader::~TranscriptReader() {
  if (file_)
    std::fclose(file_);
  std::free(buffer_);
}

bool TranscriptReader::Seek(int64_t offset) {
  if (!file_ || ::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
    return false;
  offset_ = offset;
  return true;
}

bool TranscriptReader::Failed() const { return file_ && std::ferror(file_) != 0; }

bool TranscriptReader::Next(std::string& line) {
  if (!file_)
    return false;
  const ssize_t n = ::getline(&buffer_, &capacity_, file_);
  if (n < 0)
    return false;
  offset_ += n;
  size_t len = static_cast<size_t>(n);
  if (len > 0 && buffer_[len - 1] == '\n')
    --len;
  if (len > 0 && buffer_[len - 1] == '\r')
    --len;
  line.assign(buffer_, len);
  return true;
}

}  // namespace peldo
