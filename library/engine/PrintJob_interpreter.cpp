// The command interpreter: one body command line of the open job, from the
// host or from the job transcript, to one operation. What each word is, how
// its arguments are read and whether it runs on pages passed over is the
// command table's (CommandTable.cpp); here is only what it does.
#include "engine/PrintJob.h"

#include "engine/CommandTable.h"
#include "engine/CommandWords.h"

#include <string_view>

using peldo::CommandId;
using peldo::PrintJob;

namespace {

// The style letters of "font", in any case: F or B bold, K or I italic, U
// underlined, D or S struck out; any other character is ignored.
int StyleBits(std::string_view letters) {
  int s = 0;
  for (char c : letters) {
    switch (c | 0x20) {
      case 'b':
      case 'f':
        s |= peldo::fsBold;
        break;
      case 'i':
      case 'k':
        s |= peldo::fsItalic;
        break;
      case 'u':
        s |= peldo::fsUnderline;
        break;
      case 'd':
      case 's':
        s |= peldo::fsStrikeOut;
        break;
      default:
        break;
    }
  }
  return s;
}

}  // namespace

// The line is taken whole: the host's lines were cut to 255 characters when they
// came in, and a transcript line must reproduce the operation that wrote it.
void PrintJob::ExecuteCommand(std::string_view line) {
  CommandWords w(line, separator_);
  // Any other word does nothing.
  if (const CommandSpec* desc = peldo::FindCommand(w.Next()))
    ExecuteCommand(*desc, w);
}

void PrintJob::ExecuteCommand(const CommandSpec& desc, CommandWords& w) {
  BusyScope busy(*this);
  // Nor does the library's job control here.
  if (desc.scope != peldo::CommandScope::Job)
    return;

  // "ff" runs on every page, so that the count reaches the page wanted;
  // "font" and "fontsize" decide a job's fonts from where they stand, so a
  // page passed over in the preview must still leave the font it set, or the
  // shown page is drawn in whatever font the last replay left behind.
  // Nothing is drawn or recorded for them there.
  if (desc.passedPages == peldo::PassedPages::Skip && Previewing() && page_.CurPage != page_.TargetPage)
    return;

  std::array<peldo::ArgValue, peldo::kMaxArgs> a;
  peldo::ReadArguments(desc, w, a);
  const auto i16 = [&](size_t n) { return static_cast<int16_t>(a[n].i); };

  switch (desc.id) {
    case CommandId::FormFeed:
      FormFeed();
      break;
    case CommandId::Font: {
      if (!page_.JobFont)
        page_.JobFont = firstFont_;
      peldo::Font& font = *page_.JobFont;
      if (!a[0].s.empty())
        font.setName(std::string(a[0].s));
      font.setStyles(StyleBits(a[1].s));
      if (a[2].i != 0)
        font.setSize(a[2].i);
      ApplyFont(peldo::Font(font));
      break;
    }
    case CommandId::FontSize:
      ApplyFontSize(i16(0));
      break;
    case CommandId::LineFeed:
      LineFeed(a[0].r == 0.0 ? 1.0 : a[0].r);
      break;
    case CommandId::Text:
      TextOutput(i16(0), i16(1), a[2].s);
      break;
    case CommandId::TextOut:
      TextOutAt(i16(0), a[1].s);
      break;
    case CommandId::Line:
      TextLine(i16(0), i16(1));
      break;
    case CommandId::BottomLine:
      BottomLine(i16(0), i16(1), i16(2));
      break;
    case CommandId::HLine:
      HLine(i16(0), i16(1), i16(2));
      break;
    case CommandId::VLine:
      VLine(i16(0), i16(1));
      break;
    case CommandId::GoXY:
      GoXY(a[0].r, a[1].r);
      break;
    case CommandId::GoRel:
      GoRel(a[0].r, a[1].r);
      break;
    case CommandId::LineTo:
      LineToMm(i16(0), i16(1));
      break;
    case CommandId::LineRel:
      LineRel(i16(0), i16(1));
      break;
    case CommandId::Draw:
      DrawShape(a[0].s, i16(1), i16(2), i16(3), i16(4));
      break;
    case CommandId::Picture:
      DrawPicture(i16(0), i16(1), i16(2), i16(3), std::string(a[4].s));
      break;
    case CommandId::Margins:
      SetMargins(a[0].i, a[1].i, a[2].i, a[3].i);
      break;
    case CommandId::Begin:
      StartJob(i16(0));
      break;
    case CommandId::End:
      // The one re-entry of the interpreter: the end of a recording starts the
      // preview, which replays the transcript through this function.
      EndPass();
      break;
    // The library's job control (_PRNCOM runs it, with or without a job):
    // the scope test above keeps these from here.
    case CommandId::Printer:
    case CommandId::Portrait:
    case CommandId::Landscape:
    case CommandId::Title:
    case CommandId::Pdfa:
    case CommandId::Attachment:
      break;
  }
}
