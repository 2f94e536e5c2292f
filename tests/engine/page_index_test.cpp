// The page index on its own: where pages begin, their fonts kept once each,
// and what it costs per page.
#include "engine/PageIndex.h"

#include <gtest/gtest.h>

namespace {

peldo::Font FontOf(const std::string& name, int size) {
  peldo::Font f;
  f.setName(name);
  f.setSize(size);
  return f;
}

TEST(PageIndex, KeepsEachPagesOffsetAndStartFont) {
  peldo::PageIndex index;
  const peldo::Font arial = FontOf("Arial", 10);
  const peldo::Font courier = FontOf("Courier New", 14);
  index.Add(0, std::nullopt);
  index.Add(120, arial);
  index.Add(300, courier);
  index.Add(480, arial);
  ASSERT_EQ(index.Pages(), 4);
  EXPECT_EQ(index.Offset(1), 0);
  EXPECT_EQ(index.Offset(3), 300);
  EXPECT_FALSE(index.StartFont(1).has_value());
  EXPECT_EQ(index.StartFont(2), arial);
  EXPECT_EQ(index.StartFont(3), courier);
  EXPECT_EQ(index.StartFont(4), arial);
  index.Clear();
  EXPECT_EQ(index.Pages(), 0);
}

TEST(PageIndex, StaysUnderAHundredBytesAPage) {
  peldo::PageIndex index;
  const peldo::Font fonts[] = {FontOf("Arial", 10), FontOf("Arial", 14), FontOf("Times New Roman", 8)};
  constexpr int kPages = 100000;
  for (int page = 0; page < kPages; ++page)
    index.Add(int64_t{page} * 4000, fonts[page % 3]);
  EXPECT_EQ(index.StartFont(kPages), fonts[(kPages - 1) % 3]);
  EXPECT_LT(index.MemoryBytes(), size_t{100} * kPages);
  EXPECT_LT(index.MemoryBytes() / kPages, 40u);
}

// A job that makes a new font on every page still gets every one back.
TEST(PageIndex, ManyDistinctFontsAreAllKept) {
  peldo::PageIndex index;
  for (int page = 0; page < 200; ++page)
    index.Add(page, FontOf("Arial", 6 + page % 60));
  for (int page = 1; page <= 200; ++page)
    EXPECT_EQ(index.StartFont(page)->size(), 6 + (page - 1) % 60) << page;
}

}  // namespace
