// _CHARCHG: the first byte gives the lengths of the two character arguments
// (low and high half: 0 to 14 bytes, so that a character of several bytes
// and what follows it fit, or 15 for a null pointer), then come those
// arguments, then the text up to a NUL, each in a heap block of exactly its
// size.
#include "fuzz_support.h"

#include "peldo16.h"

#include <cstring>
#include <optional>

namespace {

std::optional<std::vector<char>> Argument(peldo_fuzz::Input& in, int kind) {
  if (kind == 15)
    return std::nullopt;
  std::string bytes;
  for (int i = 0; i < kind; ++i)
    bytes += static_cast<char>(in.Byte());
  return peldo_fuzz::ExactBuffer(bytes.substr(0, bytes.find('\0')));
}

bool Ascii(char c) { return c > 0 && c < 0x7F; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  peldo_fuzz::Input in(data, size);
  const uint8_t kinds = in.Byte();
  std::optional<std::vector<char>> from = Argument(in, kinds & 15);
  std::optional<std::vector<char>> to = Argument(in, kinds >> 4);
  const std::string before(in.Part('\0'));
  std::vector<char> text = peldo_fuzz::ExactBuffer(before);

  _CHARCHG(text.data(), from ? from->data() : nullptr, to ? to->data() : nullptr);
  if (strnlen(text.data(), text.size()) == text.size())
    peldo_fuzz::Fail("the text lost its NUL");
  // Between two ASCII characters the replacement is plain to check: every
  // occurrence changes, nothing else does.
  const char f = from ? (*from)[0] : '\0', t = to ? (*to)[0] : '\0';
  if (Ascii(f) && Ascii(t)) {
    std::string expected = before;
    for (char& c : expected)
      if (c == f)
        c = t;
    if (std::string(text.data()) != expected)
      peldo_fuzz::Fail("replaced other than every occurrence");
  }
  return 0;
}
