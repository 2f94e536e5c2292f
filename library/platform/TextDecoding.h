// Text as bytes from outside: UTF-8 where it is valid, Windows-1252 where it
// is not; counting and cutting UTF-8 by characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace peldo {

// The longest text the library keeps: 255 characters.
inline constexpr size_t kMaxText = 255;

// True when the bytes are valid UTF-8.
bool IsValidUtf8(std::string_view bytes);

// UTF-8 as it is; anything else is read as Windows-1252 and turned into UTF-8.
std::string DecodeText(std::string_view bytes);

// The number of characters of a UTF-8 text.
size_t CharacterCount(std::string_view utf8);

// The first maxChars characters of a UTF-8 text.
std::string CutChars(std::string_view utf8, size_t maxChars);

// The longest front of a UTF-8 text that fits into maxBytes bytes without
// splitting a character.
std::string CutBytes(std::string_view utf8, size_t maxBytes);

// The length of bytes without a UTF-8 character that a cut at their end has
// split, so that the front of a long UTF-8 text is not taken for
// Windows-1252 only because the cut fell inside a character.
size_t WithoutSplitCharacter(std::string_view bytes);

// The first character of a UTF-8 text (0 for an empty one).
char32_t FirstCharacter(std::string_view utf8);

// A character as UTF-8.
std::string EncodeUtf8(char32_t c);

// The Windows-1252 byte of a character; none when it has no such byte.
std::optional<unsigned char> EncodeWindows1252(char32_t c);

}  // namespace peldo
