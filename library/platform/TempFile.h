// Temporary files, created safely.
#pragma once

#include <cstdio>
#include <string>

namespace peldo {

// The directory for temporary files: $TMPDIR, else /tmp.
std::string TempDirectory();

// Creates a new, empty file with an unpredictable name and mode 0600 in the
// temporary directory (or in 'directory' when given), opened for writing.
// Returns null on failure; 'path' receives the name.
std::FILE* CreateTempFile(std::string& path, const std::string& prefix = "peldo16-",
                          const std::string& directory = {});

}  // namespace peldo
