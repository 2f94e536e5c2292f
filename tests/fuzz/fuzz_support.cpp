#include "fuzz_support.h"

#include "PELDO16.h"
#include "../common/job_windows.h"
#include "Prnform2/Prnform2.h"
#include "peldo16.h"
#include "platform/App.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace peldo_fuzz {

namespace {

// A fuzzing run chooses its fonts afresh, as the first process on a machine
// does, and leaves nothing in the user's cache folder (a kept choice would
// also make the first input of a run differ from the rest).
const bool kFontsChosenAfresh = [] { return ::setenv("PELDO16_FONT_CACHE", "0", 0) == 0; }();

QTemporaryDir& Scratch() {
  static std::unique_ptr<QTemporaryDir> dir = [] {
    QString base = qEnvironmentVariable("PELDO_FUZZ_SCRATCH");
    if (base.isEmpty())
      base = QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    auto d = std::make_unique<QTemporaryDir>(base + "/peldo-fuzz-XXXXXX");
    if (!d->isValid())
      Fail("no scratch folder");
    return d;
  }();
  return *dir;
}

}  // namespace

std::string ScratchPath(const std::string& name) {
  return (Scratch().path() + "/").toStdString() + name;
}

void WriteScratch(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out)
    Fail("cannot write " + path);
}

namespace {
QApplication* g_app = nullptr;
}  // namespace

void EnsureGui() {
  // The harness is the host and makes the application object, as a Qt host
  // does: the library's own would go with every WEP and be made anew.
  if (!g_app) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "peldo-fuzz";
    static char* argv[] = {name, nullptr};
    g_app = new QApplication(argc, argv);
  }
  if (!peldo::EnsureApplication())
    Fail("no application object");
}

void EndGui() {
  delete g_app;
  g_app = nullptr;
}

void Fail(const std::string& why) {
  std::fprintf(stderr, "fuzz: %s\n", why.c_str());
  std::fflush(stderr);
  std::abort();
}

std::vector<char> ExactBuffer(std::string_view text, size_t size) {
  std::vector<char> buf(std::max(size, text.size() + 1), '\0');
  if (!text.empty())
    std::memcpy(buf.data(), text.data(), text.size());
  buf.shrink_to_fit();
  return buf;
}

std::string_view Input::Part(char end) {
  const size_t at = rest_.find(end);
  std::string_view part = rest_.substr(0, at);
  rest_ = at == std::string_view::npos ? std::string_view() : rest_.substr(at + 1);
  return part;
}

uint8_t Input::Byte() {
  if (rest_.empty())
    return 0;
  const auto b = static_cast<uint8_t>(rest_.front());
  rest_.remove_prefix(1);
  return b;
}

TPrn* ShownPreview() {
  TPrn* w = peldo_test::JobWindow();
  return w && w->isVisible() ? w : nullptr;
}

int16_t Word16(std::string_view s, size_t at) {
  const auto lo = static_cast<uint8_t>(at < s.size() ? s[at] : 0);
  const auto hi = static_cast<uint8_t>(at + 1 < s.size() ? s[at + 1] : 0);
  return static_cast<int16_t>(lo | (hi << 8));
}

bool CallPositionedExport(char control, std::string_view arg) {
  switch (control) {
    case '\x06': {
      std::vector<char> text = ExactBuffer(arg.size() > 4 ? arg.substr(4) : "");
      _PRNTEXT(Word16(arg, 0), Word16(arg, 2), text.data());
      return true;
    }
    case '\x07': {
      std::vector<char> kind = ExactBuffer(arg.size() > 8 ? arg.substr(8) : "");
      _PRNDRAW(kind.data(), Word16(arg, 0), Word16(arg, 2), Word16(arg, 4), Word16(arg, 6));
      return true;
    }
    case '\x08':
      _PRNGOXY(Word16(arg, 0), Word16(arg, 2));
      return true;
    default:
      return false;
  }
}

}  // namespace peldo_fuzz
