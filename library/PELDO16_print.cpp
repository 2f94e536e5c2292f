// TODO: print exports
#include "peldo16.h"
#include "PELDO16.h"
PELDO_EXPORT int32_t _PRNCOM(const char*) { return -1; }
PELDO_EXPORT int32_t _GETPRNS(const char*, char*) { return -1; }
PELDO_EXPORT int32_t _GETPRN(const char*) { return -1; }
PELDO_EXPORT int32_t _PRNTEXT(int16_t, int16_t, const char*) { return -1; }
PELDO_EXPORT int32_t _PRNDRAW(const char*, int16_t, int16_t, int16_t, int16_t) { return -1; }
PELDO_EXPORT void _PRNGOXY(int16_t, int16_t) {}
PELDO_EXPORT void _PRNSEP(const char*) {}
