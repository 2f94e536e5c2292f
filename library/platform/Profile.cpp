// Reading private profile (INI) files.
//
// The syntax is the usual one: "[section]" lines, "key=value" lines, lines
// starting with ";" are comments. Section and key names are compared with
// A..Z equal to a..z, blanks and tabs around names and values do not count,
// and a value in matching double or single quotes loses them. The first
// "key=value" line of the key in a section of that name wins, wherever that
// section stands in the file. Lines before the first section and lines
// without "=" are ignored.
//
// A file is read as UTF-8, or as Windows-1252 when it is not valid UTF-8.
// Only regular files are opened (a FIFO or a device could block or never
// end), and at most kMaxProfileBytes are read.
#include "platform/Profile.h"

#include "platform/TextDecoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace peldo {

namespace {

// Far beyond any real profile; what lies behind is not read.
constexpr size_t kMaxProfileBytes = size_t{4} << 20;

bool readProfileBytes(const std::string& path, std::string& out) {
  // Non-blocking, so that opening a FIFO returns at once; it is refused below.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  out.clear();
  char chunk[65536];
  bool truncated = false;
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    if (n == 0)
      break;
    const size_t room = kMaxProfileBytes - out.size();
    if (static_cast<size_t>(n) >= room) {
      out.append(chunk, room);
      truncated = true;
      break;
    }
    out.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  // The last line of a file read only in part is incomplete; it goes, and
  // with it a character the limit may have cut.
  if (truncated) {
    const size_t lastNewline = out.rfind('\n');
    out.erase(lastNewline == std::string::npos ? 0 : lastNewline + 1);
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i]))
      return false;
  return true;
}

std::string valueOf(std::string_view raw) {
  std::string_view v = trim(raw);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  // A NUL ends the text as the host will see it.
  return std::string(v.substr(0, v.find('\0')));
}

}  // namespace

std::string ReadProfileString(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& defaultValue) {
  std::string bytes;
  if (file.empty() || !readProfileBytes(file, bytes))
    return defaultValue;
  if (bytes.starts_with("\xEF\xBB\xBF"))
    bytes.erase(0, 3);
  const std::string text = DecodeText(bytes);
  bytes.clear();

  const std::string_view wantedSection = trim(section);
  const std::string_view wantedKey = trim(key);
  bool inSection = false;
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line.front() == ';')
      continue;
    if (line.front() == '[') {
      std::string_view name = line.substr(1);
      name = name.substr(0, name.find(']'));
      inSection = equalsIgnoringAsciiCase(trim(name), wantedSection);
      continue;
    }
    if (!inSection)
      continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      continue;
    if (equalsIgnoringAsciiCase(trim(line.substr(0, eq)), wantedKey))
      return valueOf(line.substr(eq + 1));
  }
  return defaultValue;
}

}  // namespace peldo
