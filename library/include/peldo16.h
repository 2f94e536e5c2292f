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
 * into host buffers of 256 bytes: at most 255 bytes and the NUL.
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
void _READSTRINI(const char *section, const char *key, char *value,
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
 * "begin" failed). */
int32_t _PRNCOM(const char *commandLine);

/* 10: asks for a value; the answer as text goes into buffer (256 bytes).
 * Returns the value, or -1 when no job is open.
 * Without an answer (no job open, unknown key) the buffer is emptied. */
int32_t _GETPRNS(const char *query, char *buffer);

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
