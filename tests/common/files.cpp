/*
 * Reads and writes whole files in binary mode, so the bytes a test compares are the ones on disk,
 * and lists folders through Qt.
 */
#include "files.h"

#include <QDir>

#include <fstream>
#include <sstream>

namespace peldo_test {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Closing flushes the buffer, so a write that fails only now, as on a full disk, still shows in
  // the stream state returned below.
  out.close();
  return bool(out);
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // At most one '\r' goes: "a\r\r\n" gives "a\r".
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> FilesIn(const QString& dir) {
  std::vector<std::string> names;
  for (const QString& n :
       QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
    names.push_back(n.toStdString());
  return names;
}

std::string DataPath(const std::string& area, const std::string& name) {
  return std::string(PELDO_TEST_DATA) + "/" + area + "/" + name;
}

}  // namespace peldo_test
