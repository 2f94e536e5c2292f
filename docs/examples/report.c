/* A report of many lines on as many pages as it needs. Before each line the
 * host asks how many lines are left on the page ("zre"); when too few are,
 * it closes the page with its footer, sends "ff" and starts the next page
 * with its header. */
#include <peldo16.h>
#include <stdio.h>

static void header(void) {
    _PRNCOM("font;arial;f;14");
    _PRNTEXT(20, 170, "Bericht");
    _PRNCOM("lf;2");
    _PRNCOM("font;arial;;10");
}

static void footer(void) {
    char text[64];
    _PRNCOM("bline;20;180;1");          /* a rule one line above the bottom margin */
    _PRNCOM("lf");
    snprintf(text, sizeof text, "Seite %d", (int)_GETPRN("seite"));
    _PRNTEXT(180, -30, text);
}

int main(void) {
    char line[64];

    _PRNCOM("printer;-1");
    _PRNCOM("titel;Bericht");
    if (_PRNCOM("begin;1") != 0)
        return 1;
    _PRNCOM("rand;10;10;10;10");
    header();
    for (int i = 1; i <= 120; i++) {
        if (_GETPRN("zre") < 3) {      /* room for this line and the footer? */
            footer();
            _PRNCOM("ff");
            header();
        }
        snprintf(line, sizeof line, "Zeile %d", i);
        _PRNTEXT(20, 100, line);
        _PRNCOM("lf");
    }
    footer();
    if (_PRNCOM("end") != 0) {         /* not printed: the library says why */
        char reason[256];
        _GETPRNS("fehler", reason);
        fprintf(stderr, "report: %s\n", reason);
        return 1;
    }
    return WEP(0) == 1 ? 0 : 1;
}
