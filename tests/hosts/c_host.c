/* A plain C host: no Qt of its own, no display needed. Each mode exercises
 * one way a host uses the library; the test program checks the results. */
#include "peldo16.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#if defined(__SANITIZE_ADDRESS__)
#include <fontconfig/fontconfig.h>
#include <sanitizer/lsan_interface.h>

/* fontconfig's configuration, loaded once and kept for the process, is not
 * the library's leak: loaded here first, outside the leak checker's view,
 * so that the checker needs no stack that reaches into fontconfig (this
 * host ends without Qt's teardown, and fontconfig has no frame pointers). */
__attribute__((constructor)) static void load_fontconfig_unchecked(void) {
  __lsan_disable();
  FcInit();
  __lsan_enable();
}
#endif

static int fail(const char *what) {
  fprintf(stderr, "c_host: %s\n", what);
  return 1;
}

/* Says which of the libraries a print need not load are in the process. */
static void report_mapped(const char *when) {
  static const char *const names[] = {"libQt6Widgets", "libQt6PrintSupport", "libcups",
                                      "libQt6Gui"};
  enum { kNames = sizeof names / sizeof names[0] };
  char line[1024];
  int found[kNames] = {0};
  FILE *maps = fopen("/proc/self/maps", "r");
  if (!maps)
    return;
  while (fgets(line, sizeof line, maps))
    for (int i = 0; i < kNames; ++i)
      if (strstr(line, names[i]))
        found[i] = 1;
  fclose(maps);
  for (int i = 0; i < kNames; ++i)
    if (found[i])
      printf("%s: %s\n", when, names[i]);
}

int main(int argc, char **argv) {
  const char *mode = argc > 1 ? argv[1] : "";
  char buf[256];

  if (strcmp(mode, "refuse") == 0) {
    /* Nothing open yet: the print exports refuse, job control works. */
    if (_PRNCOM("ff") != -1 || _GETPRN("seite") != -1 || _PRNTEXT(1, 1, "x") != -1)
      return fail("export worked without a job");
    if (_PRNCOM("titel;Test") != 0 || _PRNCOM("printer;-1") != 0)
      return fail("job control refused");
    return WEP(0) == 1 ? 0 : fail("WEP");
  }

  if (strcmp(mode, "direct-then-preview") == 0) {
    /* A direct print needs no application object and no window, so a
     * preview later in the same process can still have its widget one. */
    _PRNCOM("printer;-1");
    if (_PRNCOM("begin;1") != 0 || _PRNTEXT(20, 100, "direkt") != 0 || _PRNCOM("end") != 0)
      return fail("direct print");
    report_mapped("direct");
    if (_PRNCOM("begin") != 0 || _PRNTEXT(20, 100, "Vorschau") != 0 || _PRNCOM("end") != 0)
      return fail("preview after a direct print");
    if (_GETPRN("seite") != 1)
      return fail("no preview after a direct print");
    return WEP(0) == 1 ? 0 : fail("WEP");
  }

  if (strcmp(mode, "picture") == 0 && argc > 2) {
    /* A direct print of a text, then of the picture argv[2]: only the
     * picture needs Qt's graphics. */
    char line[1024];
    _PRNCOM("printer;-1");
    if (_PRNCOM("begin;1") != 0 || _PRNTEXT(20, 100, "Text") != 0)
      return fail("direct print");
    report_mapped("text");
    snprintf(line, sizeof line, "bild;20;20;60;60;%s", argv[2]);
    _PRNCOM(line);
    report_mapped("picture");
    if (_PRNCOM("end") != 0)
      return fail("direct print with a picture");
    return WEP(0) == 1 ? 0 : fail("WEP");
  }

  if (strcmp(mode, "lines") == 0 && argc > 2) {
    /* A direct print of that many lines, 45 to a page; "1000ms": of pages
     * until that much time has passed, however fast the library prints. */
    const long lines = atol(argv[2]);
    const int timed = strstr(argv[2], "ms") != NULL;
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    _PRNCOM("printer;-1");
    if (_PRNCOM("begin;1") != 0)
      return fail("begin");
    for (long i = 0; timed || i < lines; ++i) {
      _PRNTEXT(20, 100, "Zeile");
      _PRNCOM("lf");
      if (i % 45 == 44) {
        _PRNCOM("ff");
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (timed && (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 >= lines)
          break;
      }
    }
    if (_PRNCOM("end") != 0)
      return fail("end");
    report_mapped("after");
    return WEP(0) == 1 ? 0 : fail("WEP");
  }

  if (strcmp(mode, "queue") == 0) {
    /* A direct print to the default queue (PRINTER names it). */
    _PRNCOM("printer;-1");
    if (_PRNCOM("begin;1") != 0 || _PRNTEXT(20, 100, "Warteschlange") != 0 || _PRNCOM("end") != 0)
      return fail("print to the queue");
    report_mapped("queue");
    return WEP(0) == 1 ? 0 : fail("WEP");
  }

  if (strcmp(mode, "print") == 0) {
    /* A direct print to the PDF printer (PRINTER=PDF in the environment). */
    _PRNCOM("printer;-1");
    _PRNCOM("titel;C-Host");
    if (_PRNCOM("begin;1") != 0)
      return fail("begin");
    _PRNTEXT(20, 100, "Gruss aus C");
    _PRNCOM("ff");
    _PRNTEXT(20, 100, "Seite zwei");
    if (_GETPRNS("seite", buf) != 2 || strcmp(buf, "2") != 0)
      return fail("page query");
    _PRNCOM("end");
    if (_GETPRN("seite") != -1)
      return fail("job still open after end");
    return WEP(0) == 1 ? 0 : fail("WEP");
  }

  if (strcmp(mode, "preview") == 0) {
    /* A recorded job: without a display "end" returns at once and the
     * preview stays open (invisible) until WEP. */
    _PRNCOM("begin");
    _PRNCOM("T;20;50;Vorschau");
    _PRNCOM("end");
    if (_GETPRN("seite") != 1)
      return fail("preview not open");
    return WEP(0) == 1 ? 0 : fail("WEP");
  }

  if (strcmp(mode, "leave-open") == 0) {
    /* The host ends with a job open and never calls WEP. */
    _PRNCOM("begin");
    _PRNCOM("T;20;50;offen");
    _PRNCOM("lf");
    printf("open\n");
    return 0;
  }

  if (strcmp(mode, "dialogs") == 0) {
    /* Without a display nobody can answer a dialog: each answers at once. */
    if (_KALDATEXEC("24.12.1996") != 0 || _TEXTLISTE("Liste", "liste.txt", 40) != 0)
      return fail("dialog answered without a user");
    _ABOUTBOX("Programm", "1");
    return WEP(0) == 1 ? 0 : fail("WEP");
  }

  if (strcmp(mode, "null") == 0) {
    /* NULL strings read as empty texts, a NULL buffer receives nothing. */
    _PRNCOM(NULL);
    _GETPRNS(NULL, NULL);
    _PRNSEP(NULL);
    _PRNSEP(";");
    _CHARCHG(NULL, NULL, NULL);
    _READSTRINI(NULL, NULL, NULL, NULL);
    _PLAUSI(NULL, 1);
    _PRNCOM("begin");
    _PRNTEXT(10, 10, NULL);
    _PRNDRAW(NULL, 1, 2, 3, 4);
    _GETPRNS("textls", NULL);
    _PRNCOM("end");
    return WEP(0) == 1 ? 0 : fail("WEP");
  }

  return fail("unknown mode");
}
