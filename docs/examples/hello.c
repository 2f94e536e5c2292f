/*
 * Sends a one-word print job, then calls WEP to unload.
 */
#include <peldo16.h>

int main(void) {
    _PRNCOM("printer;-1");
    _PRNCOM("begin;1");
    _PRNCOM("font;arial;f;14");
    _PRNTEXT(20, 100, "Rechnung");
    _PRNCOM("end");
    return WEP(0) == 1 ? 0 : 1;
}
