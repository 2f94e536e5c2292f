/* Hosts that hand the library answer buffers: of the 256 bytes the header
 * asks for, and (with SMALL_BUFFERS) smaller ones, which the compiler must
 * warn about. Only compiled, never run. */
#include "peldo16.h"

#ifdef SMALL_BUFFERS
enum { kBytes = 16 };
#else
enum { kBytes = 256 };
#endif

int ask(void) {
  char answer[kBytes];
  char value[kBytes] = "default";
  _READSTRINI("Drucker", "Name", value, "");
  return _GETPRNS("ausgabe", answer) + answer[0] + value[0];
}

/* A pointer says nothing of its size: no warning, as ever. */
int askThrough(char *buffer) { return _GETPRNS("fehler", buffer); }
