// Readable test names: a text with its control and non-ASCII bytes as \xNN.
#pragma once

#include <cstdio>
#include <string>

inline std::string Printable(const std::string& s) {
  std::string out = "'";
  for (unsigned char c : s) {
    if (c >= 32 && c < 127 && c != '\'' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "'";
}

inline std::string Printable(char c) { return Printable(std::string(1, c)); }
inline std::string Printable(const char* s) { return s ? Printable(std::string(s)) : "NULL"; }

// A text made of n copies of s ("ä" 300 times).
inline std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}
