/*
 * peldo16.h - the C interface of libpeldo16, the print-and-dialog library.
 *
 * A host prints pages by sending short command lines to PRNCOM ("begin",
 * "font;arial;k;10", "T;30;30;text", "lf;2", "ff", "end") with positions in
 * millimetres, and asks for values with GETPRN/GETPRNS. Beside that the
 * library offers a calendar, a text list editor, an about box, a field
 * validator, character replacement and INI reading.
 *
 * Strings are NUL-terminated UTF-8 (bytes that are not valid UTF-8 are read
 * as Windows-1252). A NULL string reads as "". Texts and command lines are
 * used up to their 255th character (never cut inside one). Text results go
 * into host buffers of 256 bytes: at most 255 bytes and the NUL. The
 * prototypes declare those buffers as char[256] (the same as char * to the
 * caller), so that a compiler warns where a smaller array is passed.
 *
 * The numbers after each function are the ordinals of the original export
 * table; they have no meaning on Linux and are kept for reference only.
 */
#ifndef PELDO16_H
#define PELDO16_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1: releases the library's own resources (open job, transcript, its own
 * application object); always returns 1. */
int16_t WEP(int16_t exitCode);

/* 2: modal calendar; returns the chosen day number (1 January of the year 1
 * is day 1), 0 when cancelled. An empty start text means today. */
int32_t _KALDATEXEC(const char *startDate);

/* 4: field validator; may change the text in place. A negative type marks a
 * required field. Returns 0 (accepted), 1 or 2. The date types 5 and 15
 * rewrite the text as dd.mm.yy / dd.mm.yyyy: the buffer must hold 9 / 11
 * bytes. */
int16_t _PLAUSI(char *fieldText, int16_t typeCode);

/* 5: modal editor for a sorted list of texts kept in a text file; returns 1
 * when the list was saved, else 0. */
int16_t _TEXTLISTE(const char *caption, const char *fileName, int16_t maxLength);

/* 6: modal about box with the host's program name and number text. */
void _ABOUTBOX(const char *programName, const char *numberText);

/* 7: reads one string from an INI file into value (256 bytes; holds the
 * default on entry, and no byte past its 256 is read, NUL or not). An empty
 * file name means the library's own INI file. */
void _READSTRINI(const char *section, const char *key, char value[256],
                 const char *iniFileName);

/* 8: replaces every occurrence of the first character of 'from' in text by
 * the first character of 'to', in place; an empty 'to' cuts the text at the
 * first occurrence. A UTF-8 text is changed by characters: "Mädchen" with
 * "ä" and "a" becomes "Madchen" (the rest moves up, the text gets shorter).
 * Where the replacement takes more bytes than the character it replaces
 * ("a,b" with "," and "ä"), the text is left as it is: it is changed in the
 * host's buffer, which may end right behind the text, so a longer result
 * could overrun it. A text that is not UTF-8 is Windows-1252, one byte per
 * character, and is changed byte for byte. */
void _CHARCHG(char *text, const char *from, const char *to);

/* 9: sends one command line; returns 0, or -1 when no job is open (or
 * "begin" failed). "end" answers -1 when the job's output could not be
 * completed (not written, not taken by the spooler, cancelled), and "begin"
 * when the transcript of a recorded job cannot be created; the query
 * "fehler" then says why. */
int32_t _PRNCOM(const char *commandLine);

/* 10: asks for a value; the answer as text goes into buffer (256 bytes).
 * Returns the value, or -1 when no job is open.
 * Without an answer (no job open, unknown key) the buffer is emptied.
 *
 * Keys answered with or without a job ("schrift" needs one):
 *   "fehler"   the failure of the last call that can fail (asking "fehler"
 *              or "ausgabe" resets nothing; a failure of a job's output, 1
 *              to 6, stays until that job's "end"): its reason as one line
 *              naming the file, printer or command concerned (a reason
 *              longer than 255 bytes has its file names shortened in the
 *              middle by an ellipsis, U+2026, so the file's own name and
 *              the cause stay), and its number as the result (0 and ""
 *              when there was none):
 *     1  an output file could not be written: "cannot write '<path>': <cause>",
 *        the cause being the system's ("No space left on device", "Not a
 *        directory", "Permission denied") or that the name holds something
 *        that is not replaced ("it is a device, not a regular file", "it is
 *        a FIFO, not a regular file", "it is a directory", "it is a symbolic
 *        link; name the file it points to instead"). Nothing is published
 *        then, and an older file of that name stays as it was.
 *     2  "printer '<name>' not found": the printer selected (a queue, or the
 *        default named by LPDEST or PRINTER) does not exist; "(the print
 *        server '<server>' does not answer)" follows when none answers.
 *        Also "printer <n> not found: ..." for "printer;n" out of range.
 *     3  "printer '<queue>' did not take the job: <the spooler's words>", or,
 *        where it said none, "... the print server '<server>' does not
 *        answer within <n> s" (PELDO16_CUPS_TIMEOUT, default 30) or "... the
 *        connection to the print server '<server>' broke off"; or "printer
 *        '<queue>': the print server '<server>' does not answer".
 *     4  the printer document could not be begun, or the document could not
 *        be spooled: "printer '<name>' cannot begin a document", ...
 *     5  "cancelled": the user pressed "Abbruch" during the print.
 *     6  the job's transcript could not be created or written.
 *     7  called from a thread that does not own the library's windows.
 *     8  "no job is open for '<line>'; send "begin" first".
 *     9  "begin" could not open the job.
 *    10  called while another call of the library ran on the same thread
 *        (from a signal handler, or a callback while a window lets events
 *        through): refused, nothing done.
 *    11  called in a process forked from the one that opened the job:
 *        refused; the job stays with the parent (fork before "begin").
 *    12  "picture '<file>' cannot be decoded: not enough memory": a direct
 *        job (or a print from the preview) with it is not published.
 *    13  "no display: the preview was not shown, nothing was printed":
 *        "end" of a recorded job without a display (it still answers 0).
 *    14  "no font: fontconfig finds no face for '<name>', ...": "begin" or
 *        "font" answers -1, and the job is not printed.
 *    15  with PELDO16_DEBUG: a line does other than it seems ("call <n>:
 *        '<line>': unknown command word ..."); the line goes on as ever.
 *   "pruefe;<line>"  what the line would do other than it seems, without
 *              running it; the number of findings, 0 for a sound line.
 *   "schrift"  the family of the face that prints the current font; result
 *              1 when it only stands in for a face that is not installed.
 *   "drucker"  the printers as "printer;n" numbers them, by the choice that
 *              prints: without a number, how many there are (the text: why
 *              the print server's queues are missing when it cannot be
 *              asked, else ""); "drucker;<n>" the name of printer n, result
 *              1 a CUPS queue, 2 the PDF printer, 3 the PNG printer, -1 none;
 *              "drucker;-1" why "printer;-1" selects what it does ("named by
 *              PRINTER", ...), result its n, -1 when jobs on it fail.
 *   "ausgabe"  where the last job printed since the last "begin" went: the
 *              path of its PDF (of its first page for the PNG printer),
 *              result 1; or the spooler's job ("<queue>-<number>"), result
 *              2; "" and 0 when nothing was printed.
 *
 * With the environment variable PELDO16_DEBUG set (to anything but 0) each
 * refused command line and each failure is also written to standard error. */
int32_t _GETPRNS(const char *query, char buffer[256]);

/* 11: as _GETPRNS without the text. */
int32_t _GETPRN(const char *query);

/* 12: prints a text at x mm; width > 0 left-aligned in a box of that width,
 * 0 centred on x, < 0 right-aligned ending at x. */
int32_t _PRNTEXT(int16_t xMm, int16_t widthMm, const char *text);

/* 13: draws a shape ("line", "elipse", "rect", "box" or l/e/r/b). */
int32_t _PRNDRAW(const char *kind, int16_t x1Mm, int16_t y1Mm, int16_t x2Mm,
                 int16_t y2Mm);

/* 14: moves the current position to (x, y) mm. */
void _PRNGOXY(int16_t xMm, int16_t yMm);

/* 15: sets the command separator to the first character of sep. */
void _PRNSEP(const char *sep);

#ifdef __cplusplus
}
#endif

#endif /* PELDO16_H */
