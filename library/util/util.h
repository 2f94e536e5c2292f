// Procedural helpers: text at the interface, command-line words and number
// conversion, the field validator, character replacement and INI reading.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/TextDecoding.h"

namespace peldo {

// ---- Text at the interface -------------------------------------------------

// A text result goes into a host buffer of this many bytes: 255 and the NUL.
inline constexpr size_t kHostBufferBytes = kMaxText + 1;

// A text the library keeps: its first maxChars characters (UTF-8).
inline std::string CutText(std::string_view text, size_t maxChars = kMaxText) {
  return CutChars(text, maxChars);
}

// A host string (NULL reads as ""), decoded and cut after 255 characters.
std::string HostString(const char* s);

// The same text in a buffer of its own, for the calls that run for every
// command line: nothing is allocated. The text lives as long as the object.
class HostText {
 public:
  explicit HostText(const char* s);
  HostText(const HostText&) = delete;
  HostText& operator=(const HostText&) = delete;
  std::string_view view() const { return {bytes_, size_}; }

 private:
  // 255 characters of UTF-8 take at most four bytes each.
  char bytes_[4 * kMaxText];
  size_t size_ = 0;
};

// The same from a host buffer of bufferBytes bytes that may hold no NUL:
// not a byte past the buffer is read.
std::string HostString(const char* s, size_t bufferBytes);

// Writes text into a host buffer of 256 bytes, NUL-terminated, cut to 255
// bytes at a character boundary. A null buffer receives nothing.
void CopyToHost(char* buffer, std::string_view text);

// Turns A..Z into a..z (a..z into A..Z); no other character changes.
std::string LowerAscii(std::string_view s);
std::string UpperAscii(std::string_view s);

// ---- Command lines ---------------------------------------------------------
// (Words are cut by engine/CommandWords.)

// Integer conversion: blanks, sign, decimal digits or "$" and hex digits,
// nothing after; anything else (or out of the 32-bit range) is 0.
int32_t ParseInt(std::string_view word);
// Same rules; false when the word is not a number.
bool TryParseInt(std::string_view word, int32_t& value);

// The low 16 bits of a 32-bit value, as a signed 16-bit integer.
inline int16_t Narrow16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// Real conversion: the settings' decimal separator and "." both mean the
// decimal point; malformed or overflowing words are 0.0.
double ParseReal(std::string_view word);
// Same rules; false when the word is not a number (value 0).
bool TryParseReal(std::string_view word, double& value);

// Writes a real with 15 significant digits, no trailing zeros and the
// settings' decimal separator.
std::string FormatReal(double v);
// The same text appended to 'out' (no allocation once 'out' has room).
void AppendReal(std::string& out, double v);
// The same text for the numbers that are written most, whole numbers of at
// most 15 digits and tenths below 1E14 (also where a sum missed the tenth by
// a unit of its last bit or two), into 'out' (kShortRealBytes of room); the
// bytes written, 0 for any other number.
inline constexpr size_t kShortRealBytes = 24;
size_t WriteShortReal(char* out, double v);
// A whole number appended to 'out' as std::to_string writes it.
void AppendInt(std::string& out, long long v);

// ---- Data utilities ----------------------------------------------------------

// Replaces every occurrence of the character 'from' in the NUL-terminated
// text by 'to', in place; returns the count. A UTF-8 text is changed by
// characters, and only where the result is no longer than the text (else
// nothing is changed and the count is 0); any other text is Windows-1252,
// changed byte for byte. A NUL 'from' replaces nothing.
int16_t ReplaceChar(char* text, char32_t from, char32_t to);
// The same with two Windows-1252 characters (ASCII among them).
int16_t ReplaceChar(char* text, char from, char to);

// The field validator behind _PLAUSI.
int16_t Plausi(char* text, int16_t typeCode);

// Reads one string of an INI file behind _READSTRINI (value in/out, UTF-8).
// An empty file name means the library's own INI file.
std::string ReadStrIni(const std::string& section, const std::string& key,
                       const std::string& defaultValue, const std::string& fileName);

// The library's own INI file: the library's path with ".ini" for its extension.
std::string OwnIniFile();

}  // namespace peldo
