/*
 * Outside bytes become UTF-8 in DecodeText, which keeps them whole or, after one invalid sequence,
 * converts the entire text from Windows-1252. The strict parser utf8SequenceLength backs
 * validation and FirstCharacter. Counting and cutting look only for continuation bytes, so they
 * expect text that is already UTF-8. Nothing is kept between calls.
 */
#include "platform/TextDecoding.h"

namespace peldo {

namespace {

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not valid.
size_t utf8SequenceLength(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n;
  uint32_t cp;
  if (c < 0x80)
    return 1;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // Tested before the loop so that s[i + k] stays inside the view; a sequence cut off by the end
  // counts as invalid.
  if (i + n > s.size())
    return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80)
      return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) ||
      (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
    return 0;
  return n;
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Windows-1252 0x80..0x9F; the undefined places map to the C1 controls.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = utf8SequenceLength(bytes, i);
    if (n == 0)
      return false;
    i += n;
  }
  return true;
}

std::string EncodeUtf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string DecodeText(std::string_view bytes) {
  if (IsValidUtf8(bytes))
    return std::string(bytes);
  std::string out;
  // Bytes from 0x80 up grow to two or three: E9 becomes C3 A9, 80 becomes E2 82 AC.
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else if (c < 0xA0)
      out += EncodeUtf8(kCp1252High[c - 0x80]);
    else
      out += EncodeUtf8(c);
  }
  return out;
}

size_t CharacterCount(std::string_view utf8) {
  size_t count = 0;
  for (char c : utf8)
    if (!isContinuation(c))
      ++count;
  return count;
}

std::string CutChars(std::string_view utf8, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (isContinuation(utf8[i]))
      continue;
    // Tested at the next lead byte, so the last character kept has all its continuation bytes: 61
    // C3 A9 62 cut to two characters ends at offset 3.
    if (chars == maxChars)
      return std::string(utf8.substr(0, i));
    ++chars;
  }
  return std::string(utf8);
}

std::string CutBytes(std::string_view utf8, size_t maxBytes) {
  if (utf8.size() <= maxBytes)
    return std::string(utf8);
  // The byte at end is the first one dropped; it exists because the text is longer than maxBytes.
  size_t end = maxBytes;
  // Step back over continuation bytes so no character is split.
  while (end > 0 && isContinuation(utf8[end]))
    --end;
  return std::string(utf8.substr(0, end));
}

size_t WithoutSplitCharacter(std::string_view bytes) {
  // Ends up one past the last lead byte. For 61 E2 82 that is 2; E2 needs three bytes but only two
  // are there, so the result is 1.
  size_t lead = bytes.size();
  while (lead > 0 && bytes.size() - lead < 4 && isContinuation(bytes[lead - 1]))
    --lead;
  if (lead == 0)
    return bytes.size();
  const unsigned char c = static_cast<unsigned char>(bytes[lead - 1]);
  const size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  if (need > 1 && bytes.size() - (lead - 1) < need)
    return lead - 1;
  return bytes.size();
}

char32_t FirstCharacter(std::string_view utf8) {
  if (utf8.empty())
    return 0;
  const size_t n = utf8SequenceLength(utf8, 0);
  // An invalid start yields its raw byte value, just as ASCII does.
  if (n <= 1)
    return static_cast<unsigned char>(utf8[0]);
  // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two, three or four
  // bytes.
  char32_t c = static_cast<unsigned char>(utf8[0]) & (0x7F >> n);
  for (size_t k = 1; k < n; ++k)
    c = (c << 6) | (static_cast<unsigned char>(utf8[k]) & 0x3F);
  return c;
}

std::optional<unsigned char> EncodeWindows1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
    return static_cast<unsigned char>(c);
  // The table index is the distance from 0x80, so 0x2122 at index 25 gives 0x99.
  for (unsigned char i = 0; i < 32; ++i)
    if (kCp1252High[i] == c)
      return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

}  // namespace peldo
