// Where the INI files of _READSTRINI are looked for.
#pragma once

#include <string>

namespace peldo {

// The INI file that belongs to a module file: everything of the file name
// from its first ".so" on (or else its last extension) replaced by ".ini",
// in the same directory: /usr/lib/libpeldo16.so.1.0.0 -> /usr/lib/libpeldo16.ini.
std::string IniFileForModule(const std::string& modulePath);

// The file that an INI file name given by a host stands for: a bare name
// lives in the user's configuration directory, anything with a "/" is used
// as it stands (a relative path from the current directory).
std::string ResolveIniFile(const std::string& fileName);

}  // namespace peldo
