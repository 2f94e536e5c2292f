// Files as the tests see them: whole contents as bytes, lines, the names in
// a folder, and the fixtures under tests/data.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace peldo_test {

// The whole file as bytes; empty when it cannot be read.
std::string ReadBytes(const std::string& path);

// Writes the bytes as the whole file; false when that failed.
bool WriteBytes(const std::string& path, const std::string& bytes);

// The file's lines without their line ends ("\n" or "\r\n").
std::vector<std::string> ReadLines(const std::string& path);

// Every file in a folder, hidden ones included, sorted by name.
std::vector<std::string> FilesIn(const QString& dir);

// A fixture: tests/data/<area>/<name>.
std::string DataPath(const std::string& area, const std::string& name);

}  // namespace peldo_test
