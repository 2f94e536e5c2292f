// Reading private profile (INI) files: [section] lines and key=value lines;
// section and key compared without regard to case, blanks around them
// ignored, the first match wins. Only reads.
#pragma once

#include <string>

namespace peldo {

// The value of key in section, or defaultValue when the file, the section or
// the key does not exist.
std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& defaultValue);

}  // namespace peldo
