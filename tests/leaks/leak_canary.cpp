// Leaks on purpose, through the fontconfig, FreeType and glib calls the
// library makes itself, after a job has printed through the library (so the
// caches those libraries keep for the life of the process exist, as in
// every test). The leak checker must report these leaks and no other:
// leak_check.sh runs it and reads the report.
#include "peldo16.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <glib.h>

#include <cstdio>

namespace {

// A face looked up as the library looks up a job's font, never destroyed.
__attribute__((noinline)) void LeakAFontMatch() {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Arial"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  std::printf("leaked a font match: %s\n", match ? "yes" : "no");
}

// A font library of FreeType's, never done.
__attribute__((noinline)) void LeakAFreeTypeLibrary() {
  FT_Library library = nullptr;
  std::printf("leaked a FreeType library: %s\n", FT_Init_FreeType(&library) == 0 ? "yes" : "no");
}

// A source on glib's main context, as the library's event loop has them,
// never unreferenced.
__attribute__((noinline)) void LeakAGlibSource() {
  GSource* source = g_timeout_source_new(1000);
  std::printf("leaked a glib source: %s\n", source ? "yes" : "no");
}

}  // namespace

int main() {
  const char* job[] = {"printer;-1", "begin;1", "font;arial;;10", "T;20;20;Ein Text", "end"};
  for (const char* line : job)
    if (_PRNCOM(line) != 0) {
      std::fprintf(stderr, "leak_canary: the library refused '%s'\n", line);
      return 2;
    }
  WEP(0);
  LeakAFontMatch();
  LeakAFreeTypeLibrary();
  LeakAGlibSource();
  return 0;
}
