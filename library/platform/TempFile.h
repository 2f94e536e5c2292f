// Temporary files, created safely.
#pragma once

#include <cstdio>
#include <string>

namespace peldo {

// The folder a path names its file in: "." for a bare name, "/" at the root.
std::string DirectoryOf(const std::string& path);

// The directory for temporary files: $TMPDIR, else /tmp.
std::string TempDirectory();

// Creates a new, empty file with an unpredictable name and mode 0600 in the
// temporary directory (or in 'directory' when given), opened for writing.
// Returns null on failure; 'path' receives the name.
std::FILE* CreateTempFile(std::string& path, const std::string& prefix = "peldo16-",
                          const std::string& directory = {});

// Creates a new, empty file without a name (mode 0600) in the temporary
// directory, open for reading and writing: it vanishes with its descriptor,
// so a killed process leaves nothing behind. Where the file system cannot
// make an unnamed file, a named one is removed right after it is made.
// 'readPath' receives a name that reopens it from this process only
// ("/proc/self/fd/N"), valid while the file is open. Null on failure.
std::FILE* CreateUnnamedTempFile(std::string& readPath);

// True for a name that CreateUnnamedTempFile gave: nothing to remove.
bool IsUnnamedTempPath(const std::string& path);

}  // namespace peldo
