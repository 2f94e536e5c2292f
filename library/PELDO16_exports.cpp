// The library hosts link: the exported C interface and nothing else. Each
// export calls the core (peldo16/libpeldo16-core.so), which the windows
// share with it.
#include "peldo16.h"

// Forwards each exported call unchanged to a core function whose name is the export's with a
// prefix in front, and hands back the core's result. No state is kept here: locking, the open job
// and failure handling are the core's. Loading the library also tells the core an address inside
// this file, ahead of the host's first call.
#define PELDO_ENTRY(name) peldo16_core##name

extern "C" {
// C linkage leaves the parameter types out of the symbol, so a signature that differs from the
// core's would still link and pass wrong arguments.
int16_t PELDO_ENTRY(WEP)(int16_t exitCode);
int32_t PELDO_ENTRY(_KALDATEXEC)(const char* startDate);
int16_t PELDO_ENTRY(_PLAUSI)(char* fieldText, int16_t typeCode);
int16_t PELDO_ENTRY(_TEXTLISTE)(const char* caption, const char* fileName, int16_t maxLength);
void PELDO_ENTRY(_ABOUTBOX)(const char* programName, const char* numberText);
void PELDO_ENTRY(_READSTRINI)(const char* section, const char* key, char* value,
                              const char* iniFileName);
void PELDO_ENTRY(_CHARCHG)(char* text, const char* from, const char* to);
int32_t PELDO_ENTRY(_PRNCOM)(const char* commandLine);
int32_t PELDO_ENTRY(_GETPRNS)(const char* query, char* buffer);
int32_t PELDO_ENTRY(_GETPRN)(const char* query);
int32_t PELDO_ENTRY(_PRNTEXT)(int16_t xMm, int16_t widthMm, const char* text);
int32_t PELDO_ENTRY(_PRNDRAW)(const char* kind, int16_t x1Mm, int16_t y1Mm, int16_t x2Mm,
                              int16_t y2Mm);
void PELDO_ENTRY(_PRNGOXY)(int16_t xMm, int16_t yMm);
void PELDO_ENTRY(_PRNSEP)(const char* separator);
void PELDO_ENTRY(_LIBRARY)(const void* address);
}

namespace {

// Files that belong to the library (its INI file) are found beside this
// one.
__attribute__((constructor)) void TellTheCoreWhereTheLibraryIs() {
  // The address has to be of a function defined here; one from the core would lead to the core's
  // folder.
  PELDO_ENTRY(_LIBRARY)(reinterpret_cast<const void*>(&_PRNCOM));
}

}  // namespace

int16_t WEP(int16_t exitCode) { return PELDO_ENTRY(WEP)(exitCode); }
int32_t _KALDATEXEC(const char* startDate) { return PELDO_ENTRY(_KALDATEXEC)(startDate); }
int16_t _PLAUSI(char* fieldText, int16_t typeCode) { return PELDO_ENTRY(_PLAUSI)(fieldText, typeCode); }
int16_t _TEXTLISTE(const char* caption, const char* fileName, int16_t maxLength) {
  return PELDO_ENTRY(_TEXTLISTE)(caption, fileName, maxLength);
}
void _ABOUTBOX(const char* programName, const char* numberText) {
  PELDO_ENTRY(_ABOUTBOX)(programName, numberText);
}
void _READSTRINI(const char* section, const char* key, char* value, const char* iniFileName) {
  PELDO_ENTRY(_READSTRINI)(section, key, value, iniFileName);
}
void _CHARCHG(char* text, const char* from, const char* to) { PELDO_ENTRY(_CHARCHG)(text, from, to); }
int32_t _PRNCOM(const char* commandLine) { return PELDO_ENTRY(_PRNCOM)(commandLine); }
// No size is passed: the core declares the buffer as 256 bytes and empties it first, so a refused
// call leaves an empty string.
int32_t _GETPRNS(const char* query, char* buffer) { return PELDO_ENTRY(_GETPRNS)(query, buffer); }
int32_t _GETPRN(const char* query) { return PELDO_ENTRY(_GETPRN)(query); }
int32_t _PRNTEXT(int16_t xMm, int16_t widthMm, const char* text) {
  return PELDO_ENTRY(_PRNTEXT)(xMm, widthMm, text);
}
int32_t _PRNDRAW(const char* kind, int16_t x1Mm, int16_t y1Mm, int16_t x2Mm, int16_t y2Mm) {
  return PELDO_ENTRY(_PRNDRAW)(kind, x1Mm, y1Mm, x2Mm, y2Mm);
}
// Without an open job the core returns silently, where _PRNTEXT and _PRNDRAW report a failure.
void _PRNGOXY(int16_t xMm, int16_t yMm) { PELDO_ENTRY(_PRNGOXY)(xMm, yMm); }
void _PRNSEP(const char* sep) { PELDO_ENTRY(_PRNSEP)(sep); }
