/*
 * Answers without touching any text or file: zero, the caller's default, an empty path.
 */
#include "util.h"
namespace peldo {
int16_t ReplaceChar(char*, char, char) { return 0; }  // TODO
std::string ReadStrIni(const std::string&, const std::string&, const std::string& d,
                       const std::string&) { return d; }  // TODO
std::string OwnIniFile() { return {}; }  // TODO
}
