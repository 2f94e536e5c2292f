// Reading the job transcript.
#include "engine/Transcript.h"

#include <cstdlib>
#include <sys/types.h>

namespace peldo {

void TranscriptBuffer::Attach(std::FILE* file) {
  if (!storage_)
    storage_ = std::make_unique<char[]>(kBytes);
  // Refused only for a stream already used: it keeps its own buffer then.
  std::setvbuf(file, storage_.get(), _IOFBF, kBytes);
}

size_t WriteTranscriptLine(std::FILE* file, std::string_view line) {
  size_t written = fwrite_unlocked(line.data(), 1, line.size(), file);
  if (written == line.size())
    written += fwrite_unlocked("\r\n", 1, 2, file);
  return written;
}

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
