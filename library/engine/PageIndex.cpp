// The page index.
#include "engine/PageIndex.h"

namespace peldo {
namespace {

// Fonts are looked for among the last few kept: a job switches between a
// handful, and a job that makes a new one on every page must not make the
// recording quadratic.
constexpr size_t kFontsSearched = 16;

}  // namespace

void PageIndex::Clear() {
  entries_.clear();
  fonts_.clear();
}

void PageIndex::Add(int64_t offset, const std::optional<Font>& font) {
  int32_t found = -1;
  if (font) {
    const size_t from = fonts_.size() > kFontsSearched ? fonts_.size() - kFontsSearched : 0;
    for (size_t i = fonts_.size(); i > from; --i)
      if (fonts_[i - 1] == *font) {
        found = static_cast<int32_t>(i - 1);
        break;
      }
    if (found < 0) {
      fonts_.push_back(*font);
      found = static_cast<int32_t>(fonts_.size() - 1);
    }
  }
  entries_.push_back({offset, found});
}

std::optional<Font> PageIndex::StartFont(int page) const {
  const int32_t f = entries_[static_cast<size_t>(page - 1)].font;
  if (f < 0)
    return std::nullopt;
  return fonts_[static_cast<size_t>(f)];
}

size_t PageIndex::MemoryBytes() const {
  size_t bytes = entries_.capacity() * sizeof(Entry) + fonts_.capacity() * sizeof(Font);
  for (const Font& f : fonts_)
    if (f.name().capacity() > 15)
      bytes += f.name().capacity() + 1;
  return bytes;
}

}  // namespace peldo
