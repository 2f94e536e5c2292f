// The page index of a recorded job: for every page where its lines begin in
// the transcript and the font in effect when it begins, the only engine
// state a page feed carries over (it puts the position back to the corner;
// the margins are not in the transcript). A page change reads only the
// wanted page's lines from there. About 16 bytes a page, the distinct fonts
// once each.
#pragma once

#include "platform/Canvas.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace peldo {

class PageIndex {
 public:
  void Clear();
  // The next page begins at this byte of the transcript with this font.
  void Add(int64_t offset, const std::optional<Font>& font);
  // Pages known, 1 to Pages().
  int Pages() const { return static_cast<int>(entries_.size()); }
  int64_t Offset(int page) const { return entries_[static_cast<size_t>(page - 1)].offset; }
  std::optional<Font> StartFont(int page) const;
  // What the index holds in memory, in bytes.
  size_t MemoryBytes() const;

 private:
  struct Entry {
    int64_t offset;
    int32_t font;  // into fonts_; -1 for none
  };
  std::vector<Entry> entries_;
  std::vector<Font> fonts_;
};

}  // namespace peldo
