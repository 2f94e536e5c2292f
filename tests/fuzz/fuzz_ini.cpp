// _READSTRINI as a host calls it. The input's first three lines are the
// section, the key and the default; the rest is the INI file. The value
// buffer is the 256 bytes the interface promises, on the heap so that a
// read or write past it is seen, and a default of 256 bytes or more fills
// it with no NUL at all.
#include "fuzz_support.h"

#include "peldo16.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  peldo_fuzz::Input in(data, size);
  const std::vector<char> section = peldo_fuzz::ExactBuffer(in.Part());
  const std::vector<char> key = peldo_fuzz::ExactBuffer(in.Part());
  const std::string_view fallback = in.Part();
  const std::string path = peldo_fuzz::ScratchPath("f.ini");
  peldo_fuzz::WriteScratch(path, in.Rest());
  const std::vector<char> file = peldo_fuzz::ExactBuffer(path);

  std::vector<char> value(256, '\0');
  std::copy_n(fallback.begin(), std::min<size_t>(fallback.size(), 256), value.begin());
  _READSTRINI(section.data(), key.data(), value.data(), file.data());
  if (std::memchr(value.data(), '\0', value.size()) == nullptr)
    peldo_fuzz::Fail("the value has no NUL within 256 bytes");
  return 0;
}
