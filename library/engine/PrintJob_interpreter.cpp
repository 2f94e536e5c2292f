// The command interpreter: one body command line of the open job, from the
// host or from the job transcript, to one operation.
#include "engine/PrintJob.h"

#include "engine/CommandWords.h"
#include "util/util.h"

#include <string_view>

using peldo::CommandWords;
using peldo::PrintJob;
using peldo::WordIs;

// The line is taken whole: the host's lines were cut to 255 characters when they
// came in, and a transcript line must reproduce the operation that wrote it.
void PrintJob::ExecuteCommand(std::string_view line) {
  BusyScope busy(*this);
  CommandWords w(line, Separator);
  const std::string_view word = w.Next();

  // "ff" runs on every page, so that the count reaches the page wanted.
  if (WordIs(word, "ff")) {
    FormFeed();
    return;
  }

  // "font" and "fontsize" decide a job's fonts from where they stand; a page
  // passed over in the preview must still leave the font it set, or the
  // shown page is drawn in whatever font the last replay left behind.
  // Nothing is drawn or recorded for them there.
  const bool passedOver = Previewing() && Page.CurPage != Page.TargetPage;

  if (WordIs(word, "font")) {
    if (!Page.JobFont)
      Page.JobFont = lbFont;
    peldo::Font& font = *Page.JobFont;
    const std::string_view name = w.Next();
    if (!name.empty())
      font.setName(std::string(name));
    const std::string styles = peldo::UpperAscii(w.Next());
    int s = 0;
    if (styles.find_first_of("BF") != std::string::npos)
      s |= peldo::fsBold;
    if (styles.find_first_of("IK") != std::string::npos)
      s |= peldo::fsItalic;
    if (styles.find('U') != std::string::npos)
      s |= peldo::fsUnderline;
    if (styles.find_first_of("DS") != std::string::npos)
      s |= peldo::fsStrikeOut;
    font.setStyles(s);
    const int16_t size = w.Int();
    if (size != 0)
      font.setSize(size);
    ApplyFont(peldo::Font(font));
    return;
  }
  if (WordIs(word, "fontsize")) {
    ApplyFontSize(w.Int());
    return;
  }
  if (passedOver)
    return;

  if (WordIs(word, "lf")) {
    double n = w.Real();
    if (n == 0.0)
      n = 1.0;
    LineFeed(n);
  } else if (WordIs(word, "text") || WordIs(word, "t")) {
    const int16_t x = w.Int();
    const int16_t width = w.Int();
    TextOutput(x, width, w.Rest());
  } else if (WordIs(word, "textout") || WordIs(word, "to")) {
    const int16_t x = w.Int();
    TextOutAt(x, w.Rest());
  } else if (WordIs(word, "line") || WordIs(word, "l")) {
    const int16_t x1 = w.Int();
    const int16_t x2 = w.Int();
    TextLine(x1, x2);
  } else if (WordIs(word, "bline")) {
    const int16_t x1 = w.Int();
    const int16_t x2 = w.Int();
    const int16_t n = w.Int();
    BottomLine(x1, x2, n);
  } else if (WordIs(word, "hline")) {
    const int16_t x1 = w.Int();
    const int16_t x2 = w.Int();
    const int16_t percent = w.Int();
    HLine(x1, x2, percent);
  } else if (WordIs(word, "vline")) {
    const int16_t x = w.Int();
    const int16_t percent = w.Int();
    VLine(x, percent);
  } else if (WordIs(word, "goxy") || WordIs(word, "go")) {
    const double x = w.Real();
    const double y = w.Real();
    GoXY(x, y);
  } else if (WordIs(word, "gorel")) {
    const double dx = w.Real();
    const double dy = w.Real();
    GoRel(dx, dy);
  } else if (WordIs(word, "lineto") || WordIs(word, "lt")) {
    const int16_t x = w.Int();
    const int16_t y = w.Int();
    LineToMm(x, y);
  } else if (WordIs(word, "linerel") || WordIs(word, "lr")) {
    const int16_t dx = w.Int();
    const int16_t dy = w.Int();
    LineRel(dx, dy);
  } else if (WordIs(word, "draw")) {
    const std::string kind(w.Next());
    const int16_t x1 = w.Int();
    const int16_t y1 = w.Int();
    const int16_t x2 = w.Int();
    const int16_t y2 = w.Int();
    DrawShape(kind, x1, y1, x2, y2);
  } else if (WordIs(word, "bild")) {
    const int16_t x1 = w.Int();
    const int16_t y1 = w.Int();
    const int16_t x2 = w.Int();
    const int16_t y2 = w.Int();
    DrawPicture(x1, y1, x2, y2, std::string(w.Next()));
  } else if (WordIs(word, "rand")) {
    const int32_t left = w.Int32();
    const int32_t top = w.Int32();
    const int32_t right = w.Int32();
    const int32_t bottom = w.Int32();
    SetMargins(left, top, right, bottom);
  } else if (WordIs(word, "begin")) {
    StartJob(w.Int());
  } else if (WordIs(word, "end")) {
    // The one re-entry of the interpreter: the end of a recording starts the
    // preview, which replays the transcript through this function.
    EndPass();
  }
  // Any other word does nothing.
}
