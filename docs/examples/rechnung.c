#include <peldo16.h>
#include <stdio.h>

int main(void) {
    char answer[256];

    _PRNCOM("printer;-1");              /* the default printer (PRINTER=PDF: a PDF file) */
    _PRNCOM("hoch");                    /* portrait */
    _PRNCOM("titel;Rechnung 4711");     /* printer document title */
    _PRNCOM("begin;1");                 /* print directly; "begin" records for the preview */
    _PRNCOM("font;arial;f;14");         /* Arial bold 14 pt */
    _PRNGOXY(20, 30);                   /* x, y in mm */
    _PRNTEXT(20, 100, "Rechnung");      /* left-aligned in a 100 mm box */
    _PRNCOM("lf;2");                    /* two lines down */
    _PRNCOM("font;arial;;10");
    _PRNTEXT(180, -40, "1.234,50");     /* right-aligned, ending at 180 mm */
    _GETPRNS("zre", answer);            /* lines left on the page */
    printf("lines left: %s\n", answer);
    _PRNCOM("draw;box;18;28;182;60");
    _PRNCOM("end");                     /* the page goes to the printer */
    return WEP(0) == 1 ? 0 : 1;
}
