// What the fuzz harnesses share: a scratch folder for the files an input
// becomes, the application object the drawing code needs, a way to fail
// loudly, and a reader that cuts an input into the parts a harness feeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TPrn;

namespace peldo_fuzz {

// A file in this process's scratch folder, made in PELDO_FUZZ_SCRATCH or
// else in /dev/shm where it exists (in memory, so that writing an input
// costs next to nothing); removed at a normal exit.
std::string ScratchPath(const std::string& name);
void WriteScratch(const std::string& path, std::string_view bytes);

// The offscreen application object, made once per process.
void EnsureGui();
// Destroys it, as a Qt host's main does on its way out, so that Qt's caches
// (the fonts it matched) go with it; the replay calls it after the last input.
void EndGui();

// Ends the run as a crash, so the fuzzer keeps the input and a replay fails.
[[noreturn]] void Fail(const std::string& why);

// A NUL-terminated copy in a heap block of exactly size bytes (at least the
// text and its NUL), so the sanitizers see any read or write past it.
std::vector<char> ExactBuffer(std::string_view text, size_t size = 0);

// The job's preview window while it is shown, else null.
TPrn* ShownPreview();

// A 16-bit little-endian number at a byte offset; missing bytes read as 0.
int16_t Word16(std::string_view s, size_t at);

// The exports that take numbers besides a text, as the session harnesses
// encode them after their control byte:
//   \x06 xxwwtext       _PRNTEXT(x, w, text)
//   \x07 aabbccddkind   _PRNDRAW(kind, a, b, c, d)
//   \x08 xxyy           _PRNGOXY(x, y)
// False for any other control byte.
bool CallPositionedExport(char control, std::string_view arg);

// Reads an input from the front: parts that end at a given byte, single
// bytes, and the rest.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
  // Up to the next 'end' byte (dropped); all the rest when there is none.
  std::string_view Part(char end = '\n');
  // The next byte, 0 when none is left.
  uint8_t Byte();
  std::string_view Rest() const { return rest_; }
  bool Empty() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace peldo_fuzz

// The entry points libFuzzer calls; the replay driver calls them the same way.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
