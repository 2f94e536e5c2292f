/*
 * Sends one article list job to the library and takes its layout decisions from the library's
 * answers. SendArticleList sets up the job, then asks before each article whether the page still
 * has room and whether the job was cancelled. pageHeader and pageFooter bracket the articles of a
 * page, so a page change is footer, form feed, header.
 */
#include "article_list.h"

#include "peldo16.h"

#include <cstdio>
#include <ctime>
#include <random>
#include <string>

namespace bench {

namespace {

// The benchmark runs in the C locale: amounts as "1,234.50", dates as
// MM/dd/yyyy, times as HH:mm:ss, as the demonstration program writes them
// there.
std::string amount(int tenths) {
  // Integer arithmetic keeps the digits exact: 12345 tenths become 123450 cents, split into "1234"
  // and ".50".
  const int cents = tenths * 10;
  const std::string whole = std::to_string(cents / 100);
  std::string out;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three; i > 0 keeps "123" from
    // starting with one.
    if (i > 0 && (whole.size() - i) % 3 == 0)
      out += ',';
    out += whole[i];
  }
  char frac[8];
  std::snprintf(frac, sizeof frac, ".%02d", cents % 100);
  return out + frac;
}

std::tm now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::string today() {
  const std::tm tm = now();
  char s[40];
  // tm_mon counts from 0 and tm_year from 1900, hence the two offsets.
  std::snprintf(s, sizeof s, "%02d/%02d/%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
  return s;
}

std::string timeNow() {
  const std::tm tm = now();
  char s[40];
  std::snprintf(s, sizeof s, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return s;
}

void text(int16_t x, int16_t width, const std::string& s) { _PRNTEXT(x, width, s.c_str()); }

void ruleLine() { _PRNCOM("line;20;180"); }

void pageHeader() {
  _PRNGOXY(0, 10);
  _PRNCOM("font;Arial;F;14");
  ruleLine();
  _PRNCOM("lf");
  text(20, 100, "Artikelliste der Firma XY");
  text(180, -50, "Datum: " + today());
  _PRNCOM("lf");
  ruleLine();
  _PRNCOM("lf");
  _PRNCOM("fontsize;10");
  text(20, 30, "Artikel Nr.");
  text(40, 50, "Bezeichnung");
  text(180, -50, "Preis");
  _PRNCOM("font");
  _PRNCOM("lf;2");
}

void pageFooter() {
  _PRNCOM("bline;20;180;2");
  _PRNCOM("lf");
  _PRNCOM("fontsize;7");
  text(20, 30, "Testseite/" + timeNow());
  text(180, -30, "Seite: " + std::to_string(_GETPRN("seite")));
}

}  // namespace

void SendArticleList(long lines, const char* beginCommand) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> number(0, 9999);
  _PRNCOM("printer;-1");
  _PRNCOM("hoch");
  _PRNCOM("Titel;Testdruck");
  _PRNCOM(beginCommand);
  _PRNCOM("rand;6;6;6;6");
  pageHeader();
  for (long i = 0; i < lines; ++i) {
    if (_GETPRN("zre") < 4) {
      pageFooter();
      _PRNCOM("ff");
      pageHeader();
    }
    // Asked after a possible page change, so the footer below the loop closes a page that has its
    // header.
    if (_GETPRN("abbruch") != 0)
      break;
    // The number is drawn before the price; swapping the two draws would change the texts the seed
    // produces.
    const std::string n = std::to_string(number(random));
    text(20, 30, n);
    text(40, 50, "Artikel " + n);
    text(180, -50, amount(number(random)));
    _PRNCOM("lf;1");
  }
  pageFooter();
  _PRNCOM("end");
}

}  // namespace bench
