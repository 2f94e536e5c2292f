// _PLAUSI on a field buffer of exactly the text's size (a date field gets
// the 9 or 11 bytes its rewrite needs, which the host must provide). The
// first two bytes are the type code, the rest up to a NUL the text.
#include "fuzz_support.h"

#include "peldo16.h"
#include "util/util.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  peldo_fuzz::Input in(data, size);
  const uint8_t low = in.Byte();
  const auto code = static_cast<int16_t>(low | (in.Byte() << 8));
  const std::string_view text = in.Part('\0');
  const int type = std::abs(static_cast<int>(code));
  const size_t room = type == 5 ? 9 : type == 15 ? 11 : 0;
  std::vector<char> field = peldo_fuzz::ExactBuffer(text, room);

  const int16_t result = _PLAUSI(field.data(), code);
  if (result < 0 || result > 2)
    peldo_fuzz::Fail("a result outside 0..2");
  const size_t length = strnlen(field.data(), field.size());
  if (length == field.size())
    peldo_fuzz::Fail("the field lost its NUL");
  if (peldo::IsValidUtf8(text) && !peldo::IsValidUtf8(std::string_view(field.data(), length)))
    peldo_fuzz::Fail("valid UTF-8 became invalid");
  return 0;
}
