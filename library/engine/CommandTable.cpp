// The command table and its lookup.
#include "engine/CommandTable.h"

#include "util/util.h"

#include <cassert>
#include <charconv>
#include <cstring>

namespace peldo {
namespace {

using A = ArgKind;
using C = CommandId;

// Holds the print commands and the query keys as compile-time tables, and turns command lines into
// typed arguments and back. Each table gets a hash table built by the compiler, through which
// FindCommand and FindQuery reach an entry by its word or short form. ParseCommand looks up the
// first word of a line and reads the arguments in the order and kinds its entry lists;
// CheckArguments reads the same way but also notes what does not fit. AppendCommandLine goes the
// other way and writes a command as a line under its transcriptWord. A new row must keep the enum
// order, which static_asserts check.
constexpr CommandSpec kCommands[] = {
    {.id = C::Printer,
     .word = "printer",
     .argSpecs = {{{"n", A::Int32}}},
     .argCount = 1,
     .scope = CommandScope::Library,
     .does = "selects printer n of the list; -1 the default printer"},
    {.id = C::Portrait,
     .word = "hoch",
     .scope = CommandScope::Library,
     .does = "portrait, for the passes that start afterwards"},
    {.id = C::Landscape,
     .word = "quer",
     .scope = CommandScope::Library,
     .does = "landscape, for the passes that start afterwards"},
    {.id = C::Title,
     .word = "titel",
     .argSpecs = {{{"text", A::Text}}},
     .argCount = 1,
     .scope = CommandScope::Library,
     .does = "the title of later jobs; empty clears it"},
    {.id = C::Pdfa,
     .word = "pdfa",
     .argSpecs = {{{"level", A::Word}}},
     .argCount = 1,
     .scope = CommandScope::Library,
     .does = "later jobs' PDF files as PDF/A: 2b or 3b; empty: PELDO16_PDFA decides"},
    {.id = C::Attachment,
     .word = "anhang",
     .argSpecs = {{{"path", A::Word},
                   {"name", A::Word},
                   {"mime", A::Word},
                   {"relationship", A::Word},
                   {"level", A::Word},
                   {"version", A::Word}}},
     .argCount = 6,
     .scope = CommandScope::Library,
     .does = "attaches a file to the next job's PDF (an invoice's XML: with its level); no path: none"},
    {.id = C::Begin,
     .word = "begin",
     .argSpecs = {{{"print", A::Int16}}},
     .argCount = 1,
     .does = "opens a job: recorded for the preview, or printed directly with 1"},
    {.id = C::End,
     .word = "end",
     .does = "ends the job: prints it, or shows its preview"},
    {.id = C::FormFeed,
     .word = "ff",
     .transcriptWord = "ff",
     .passedPages = PassedPages::Run,
     .recordIds = {C::FormFeed},
     .recordCount = 1,
     .does = "ends the page"},
    {.id = C::LineFeed,
     .word = "lf",
     .argSpecs = {{{"n", A::Real}}},
     .argCount = 1,
     .recordIds = {C::GoXY},
     .recordCount = 1,
     .does = "moves down n line heights (0 or none: one), back to x = 0"},
    {.id = C::Text,
     .word = "text",
     .alias = "t",
     .transcriptWord = "T",
     .argSpecs = {{{"x", A::Int16}, {"width", A::Int16}, {"text", A::Text}}},
     .argCount = 3,
     .recordIds = {C::Text},
     .recordCount = 1,
     .does = "the text in a box: width > 0 left-aligned, 0 centred, < 0 right-aligned"},
    {.id = C::TextOut,
     .word = "textout",
     .alias = "to",
     .transcriptWord = "TO",
     .argSpecs = {{{"x", A::Int16}, {"text", A::Text}}},
     .argCount = 2,
     .recordIds = {C::TextOut},
     .recordCount = 1,
     .does = "the text at x on the current line, without a box"},
    {.id = C::Line,
     .word = "line",
     .alias = "l",
     .transcriptWord = "L",
     .argSpecs = {{{"x1", A::Int16}, {"x2", A::Int16}}},
     .argCount = 2,
     .recordIds = {C::Line},
     .recordCount = 1,
     .does = "a rule through the middle of the current line's text"},
    {.id = C::BottomLine,
     .word = "bline",
     .argSpecs = {{{"x1", A::Int16}, {"x2", A::Int16}, {"n", A::Int16}}},
     .argCount = 3,
     .recordIds = {C::GoXY, C::Line},
     .recordCount = 2,
     .does = "a rule n lines above the bottom margin"},
    {.id = C::HLine,
     .word = "hline",
     .transcriptWord = "HLine",
     .argSpecs = {{{"x1", A::Int16}, {"x2", A::Int16}, {"percent", A::Int16}}},
     .argCount = 3,
     .recordIds = {C::HLine},
     .recordCount = 1,
     .does = "a rule at that percentage of the text height"},
    {.id = C::VLine,
     .word = "vline",
     .transcriptWord = "VLine",
     .argSpecs = {{{"x", A::Int16}, {"percent", A::Int16}}},
     .argCount = 2,
     .recordIds = {C::VLine},
     .recordCount = 1,
     .does = "a vertical line at x down to that percentage of the text height"},
    {.id = C::GoXY,
     .word = "goxy",
     .alias = "go",
     .transcriptWord = "Go",
     .argSpecs = {{{"x", A::Real}, {"y", A::Real}}},
     .argCount = 2,
     .recordIds = {C::GoXY},
     .recordCount = 1,
     .does = "moves the current position"},
    {.id = C::GoRel,
     .word = "gorel",
     .transcriptWord = "GoRel",
     .argSpecs = {{{"dx", A::Real}, {"dy", A::Real}}},
     .argCount = 2,
     .recordIds = {C::GoRel},
     .recordCount = 1,
     .does = "moves the current position by an offset"},
    {.id = C::LineTo,
     .word = "lineto",
     .alias = "lt",
     .transcriptWord = "LT",
     .argSpecs = {{{"x", A::Int16}, {"y", A::Int16}}},
     .argCount = 2,
     .recordIds = {C::LineTo},
     .recordCount = 1,
     .does = "a line from the pen to (x, y)"},
    {.id = C::LineRel,
     .word = "linerel",
     .alias = "lr",
     .transcriptWord = "LR",
     .argSpecs = {{{"dx", A::Int16}, {"dy", A::Int16}}},
     .argCount = 2,
     .recordIds = {C::LineRel},
     .recordCount = 1,
     .does = "a line from the pen by (dx, dy)"},
    {.id = C::Draw,
     .word = "draw",
     .transcriptWord = "Draw",
     .argSpecs = {{{"kind", A::Word}, {"x1", A::Int16}, {"y1", A::Int16}, {"x2", A::Int16}, {"y2", A::Int16}}},
     .argCount = 5,
     .recordIds = {C::Draw},
     .recordCount = 1,
     .does = "line, elipse, rect or box from corner to corner"},
    {.id = C::Picture,
     .word = "bild",
     .transcriptWord = "Bild",
     .argSpecs = {{{"x1", A::Int16}, {"y1", A::Int16}, {"x2", A::Int16}, {"y2", A::Int16}, {"file", A::Word}}},
     .argCount = 5,
     .recordIds = {C::Picture},
     .recordCount = 1,
     .does = "a bitmap, icon or metafile in the rectangle"},
    {.id = C::Margins,
     .word = "rand",
     .argSpecs = {{{"left", A::Int32}, {"top", A::Int32}, {"right", A::Int32}, {"bottom", A::Int32}}},
     .argCount = 4,
     .does = "the page margins in mm"},
    {.id = C::Font,
     .word = "font",
     .transcriptWord = "Font",
     .argSpecs = {{{"name", A::Word}, {"styles", A::Word}, {"size", A::Int16}}},
     .argCount = 3,
     .passedPages = PassedPages::Run,
     .recordIds = {C::Font},
     .recordCount = 1,
     .does = "face (empty: keep), style letters, size in points (0: keep)"},
    {.id = C::FontSize,
     .word = "fontsize",
     .transcriptWord = "FontSize",
     .argSpecs = {{{"size", A::Int16}}},
     .argCount = 1,
     .passedPages = PassedPages::Run,
     .recordIds = {C::FontSize},
     .recordCount = 1,
     .does = "the size in points (0: keep)"},
};

using Q = QueryId;

// Words and short forms must be written in lower case here, as in kCommands, because a lookup
// lowers the caller's word but not the spelling in the table. An alias is a second way to the same
// row: "seite" and "page" both give Q::Page.
constexpr QuerySpec kQueries[] = {
    {.id = Q::Failure,
     .word = "fehler",
     .needsJob = false,
     .answers = "the reason of the last call's failure; its number, 0 when there was none (see FAILURES)"},
    {.id = Q::Output,
     .word = "ausgabe",
     .needsJob = false,
     .answers = "where the last printed job went: the PDF's path, 1, or the spooler's job, 2; 0 for none"},
    {.id = Q::Check,
     .word = "pruefe",
     .rest = "line",
     .needsJob = false,
     .answers = "what the line would do other than it seems, not running it; the number of findings"},
    {.id = Q::Printers,
     .word = "drucker",
     .rest = "n",
     .needsJob = false,
     .answers = "printer n's name; 1 a queue, 2 PDF, 3 PNG, -1 none. With -1: why printer;-1 selects what it "
                "does; its n, -1 when jobs on it fail. Without n: why the print server cannot be asked, or "
                "nothing; how many printers there are"},
    {.id = Q::Lines, .word = "zre", .answers = "the whole lines left on the page above the bottom margin"},
    {.id = Q::Page, .word = "seite", .alias = "page", .answers = "the page being produced"},
    {.id = Q::PosX, .word = "posx", .answers = "the x of the position in mm; rounded, a half to the even"},
    {.id = Q::PosY, .word = "posy", .answers = "the y of the position in mm; rounded, a half to the even"},
    {.id = Q::Pos, .word = "pos", .answers = "x and y of the position as x,y; 0"},
    {.id = Q::TextHeight,
     .word = "texth",
     .answers = "the line height of the font in mm; rounded away from zero"},
    {.id = Q::LastTextWidth,
     .word = "textl",
     .answers = "the width of the text printed last in mm; rounded away from zero"},
    {.id = Q::TextWidth,
     .word = "textls",
     .rest = "text",
     .answers = "the width of the text in the font in mm; rounded away from zero"},
    {.id = Q::Cancelled, .word = "abbruch", .answers = "1 once the user has cancelled the print, else 0"},
    {.id = Q::Face,
     .word = "schrift",
     .answers = "the family of the face that prints the font; 1 when it only stands in for another, else 0"},
};

constexpr size_t kQueryCount = sizeof kQueries / sizeof kQueries[0];

// Row i must carry the id with the value i, so that Queries() can be indexed by a QueryId. A row
// in the wrong place stops the build at the static_assert below.
constexpr bool QueriesInIdOrder() {
  for (size_t i = 0; i < kQueryCount; ++i)
    if (static_cast<size_t>(kQueries[i].id) != i)
      return false;
  return true;
}
static_assert(QueriesInIdOrder(), "kQueries must list the keys in the order of QueryId");

constexpr size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

// Spec indexes kCommands by id without searching, so a misplaced row would silently give another
// command's entry.
constexpr bool InIdOrder() {
  for (size_t i = 0; i < kCommandCount; ++i)
    if (static_cast<size_t>(kCommands[i].id) != i)
      return false;
  return true;
}
static_assert(InIdOrder(), "kCommands must list the commands in the order of CommandId");

// ---- The lookup ------------------------------------------------------------
// Every spelling hashes to a slot of its own: the seed is searched for when
// the table is compiled, so a new word can never collide with another. A
// lookup hashes the word once and compares it with one spelling at most.
// Command words and query keys each have a table of this kind.

constexpr size_t kSlots = 128;
// Marks a free slot, so no entry may have this index; TryFill asserts that the table is small
// enough.
constexpr uint8_t kEmpty = 0xFF;

// Touches A to Z alone and works at compile time, which std::tolower does not. Umlauts and other
// bytes pass unchanged.
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Works on the lowered word, so "FF" and "ff" share a slot. Unsigned arithmetic wraps by
// definition, which makes the result the same at compile time and at run time. With seed 31, "ff"
// starts at its length 2, goes to 164 and 5186, and after the mixing below lands in slot 15.
constexpr uint32_t Hash(std::string_view word, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(word.size());
  for (char c : word)
    h = h * seed + static_cast<unsigned char>(Lower(c));
  h ^= h >> 13;
  h *= 0x9E3779B1u;
  return h >> 25;  // 7 bits: 0 .. kSlots - 1
}
static_assert(kSlots == 128, "Hash gives 7 bits");

// For each slot, entry holds the row's index and spelling the exact word that was put there, which
// may be the row's alias. Seed 0 means that no fitting seed was found. Longer words than
// maxWordSize cannot match and need no hashing.
struct Slots {
  uint32_t seed = 0;
  size_t maxWordSize = 0;
  std::array<uint8_t, kSlots> entry{};
  std::array<std::string_view, kSlots> spelling{};
};

// The spellings of an entry: 0 its word, 1 its short form (or empty).
template <typename Spec>
constexpr std::string_view Spelling(const Spec& e, size_t n) {
  return n == 0 ? e.word : e.alias;
}

// Places each spelling of the table with this seed and gives up at the first collision. A failed
// try leaves the slots half filled, so entry and spelling are reset at the start. maxWordSize may
// stay, since each try runs over the same words and cannot push it past their maximum.
template <typename Spec, size_t N>
constexpr bool TryFill(Slots& s, const Spec (&table)[N], uint32_t seed) {
  static_assert(N < kEmpty, "an entry's index must fit a slot");
  s.seed = seed;
  s.entry.fill(kEmpty);
  s.spelling.fill({});
  for (size_t i = 0; i < N; ++i)
    for (size_t k = 0; k < 2; ++k) {
      const std::string_view w = Spelling(table[i], k);
      if (w.empty())
        continue;
      const uint32_t slot = Hash(w, seed);
      // A spelling used twice in one table lands here with any seed, so a duplicate word or alias
      // ends as a build error, not as a hidden entry.
      if (s.entry[slot] != kEmpty)
        return false;
      s.entry[slot] = static_cast<uint8_t>(i);
      s.spelling[slot] = w;
      s.maxWordSize = w.size() > s.maxWordSize ? w.size() : s.maxWordSize;
    }
  return true;
}

// Tries the seeds from 31 up to 100030 and keeps the first that gives no collision. The 0 set
// after the loop is outside that range, so the static_asserts below can tell failure from success.
template <typename Spec, size_t N>
constexpr Slots MakeSlots(const Spec (&table)[N]) {
  Slots s;
  for (uint32_t seed = 31; seed < 31 + 100000; ++seed)
    if (TryFill(s, table, seed))
      return s;
  s.seed = 0;
  return s;
}

// Gives null for an empty, overlong or unknown word, otherwise a pointer into the static table,
// which stays valid for the whole run. The longest command word is "fontsize" with 8 letters, so a
// command of 9 letters is turned away before the hash.
template <typename Spec, size_t N>
const Spec* Find(const Slots& slots, const Spec (&table)[N], std::string_view word) {
  if (word.empty() || word.size() > slots.maxWordSize)
    return nullptr;
  const uint32_t slot = Hash(word, slots.seed);
  const uint8_t index = slots.entry[slot];
  if (index == kEmpty)
    return nullptr;
  // An unknown word can hash to a used slot, so the spelling has to be compared as well. The size
  // test comes first because the loop indexes spelling by the length of word.
  const std::string_view spelling = slots.spelling[slot];
  if (spelling.size() != word.size())
    return nullptr;
  for (size_t i = 0; i < word.size(); ++i)
    if (Lower(word[i]) != spelling[i])
      return nullptr;
  return &table[index];
}

constexpr Slots kCommandSlots = MakeSlots(kCommands);
static_assert(kCommandSlots.seed != 0, "no seed gives every command word a slot of its own");
constexpr Slots kQuerySlots = MakeSlots(kQueries);
static_assert(kQuerySlots.seed != 0, "no seed gives every query key a slot of its own");

// Reads one argument word by its kind.
ArgValue ReadArg(ArgKind kind, CommandWords& words) {
  // Each read moves words on, so arguments have to be read once each and in the order of the
  // entry.
  switch (kind) {
    case ArgKind::Int16:
      return ArgValue(static_cast<int32_t>(words.Int()));
    case ArgKind::Int32:
      return ArgValue(words.Int32());
    case ArgKind::Real:
      return ArgValue(words.Real());
    case ArgKind::Word:
      return ArgValue(words.Next());
    case ArgKind::Text:
      break;
  }
  // The text takes the rest: nothing is left after it.
  const std::string_view rest = words.Rest();
  words.SkipRest();
  return ArgValue(rest);
}

}  // namespace

std::span<const CommandSpec> Commands() { return {kCommands, kCommandCount}; }

// The id is used as an index without a range check, so it must be the id of a row in the table.
const CommandSpec& Spec(CommandId id) { return kCommands[static_cast<size_t>(id)]; }

const CommandSpec* FindCommand(std::string_view word) { return Find(kCommandSlots, kCommands, word); }

std::span<const QuerySpec> Queries() { return {kQueries, kQueryCount}; }

const QuerySpec* FindQuery(std::string_view key) { return Find(kQuerySlots, kQueries, key); }

// Expects words to stand just behind the command word. Elements of args from argCount on are left
// as they were.
void ReadArguments(const CommandSpec& desc, CommandWords& words, std::array<ArgValue, kMaxArgs>& args) {
  for (size_t i = 0; i < desc.argCount; ++i)
    args[i] = ReadArg(desc.argSpecs[i].kind, words);
}

// With ';' as separator, "go;10;20" finds goxy through its alias and reads 10 and 20 as reals. For
// an unknown word or an empty line desc stays null and no arguments are read, so callers must test
// desc before using it.
Command ParseCommand(std::string_view line, char sep) {
  CommandWords words(line, sep);
  Command command;
  command.desc = FindCommand(words.Next());
  if (command.desc)
    ReadArguments(*command.desc, words, command.args);
  return command;
}

// Reads through ReadArg like ParseCommand, so each value is the one the command would really get.
// Afterwards words stands behind the last argument, where the caller can look for surplus words.
// Checks from argCount on keep their initial state.
std::array<ArgCheck, kMaxArgs> CheckArguments(const CommandSpec& desc, CommandWords& words) {
  std::array<ArgCheck, kMaxArgs> checks{};
  for (size_t i = 0; i < desc.argCount; ++i) {
    ArgCheck& c = checks[i];
    const ArgKind kind = desc.argSpecs[i].kind;
    // This and the word below must be taken before ReadArg, which moves on past the argument.
    const bool missing = words.AtEnd();
    c.word = kind == ArgKind::Text ? words.Rest() : words.Peek();
    c.value = ReadArg(kind, words);
    // An absent text is not an issue, it is just empty. For the other kinds the continue keeps
    // Missing from being replaced by NotANumber.
    if (missing && kind != ArgKind::Text) {
      c.issue = ArgIssue::Missing;
      continue;
    }
    // v receives the number at its full size, while c.value holds what the command gets. For an
    // Int16 argument a difference means Wrapped: 40000 does not fit into 16 bits, where it turns
    // into -25536. The comparison is reached only if the word parsed as a number.
    int32_t v = 0;
    double r = 0;
    if ((kind == ArgKind::Int16 || kind == ArgKind::Int32) && !TryParseInt(c.word, v))
      c.issue = ArgIssue::NotANumber;
    else if (kind == ArgKind::Real && !TryParseReal(c.word, r))
      c.issue = ArgIssue::NotANumber;
    else if (kind == ArgKind::Int16 && v != c.value.i)
      c.issue = ArgIssue::Wrapped;
  }
  return checks;
}

// Only for a command that was found: desc is dereferenced without a test.
void AppendCommandLine(std::string& line, const Command& command, char sep) {
  AppendCommandLine(line, *command.desc, command.args, sep);
}

// Appends behind what line already holds. A line command from 5 to 100 with ';' gives "L;5;100".
void AppendCommandLine(std::string& line, const CommandSpec& desc, std::span<const ArgValue> args,
                       char sep) {
  // Commands such as bline have no transcriptWord and cannot be written here; their recordIds name
  // the commands recorded instead, for bline goxy and line.
  assert(!desc.transcriptWord.empty());
  assert(args.size() >= desc.argCount);
  // The word and the numbers after it are gathered here and go to the line
  // together: a recorded line is mostly a word and a few numbers, and every
  // append is a call of its own.
  char gathered[64];
  size_t n = 0;
  const auto flush = [&] {
    line.append(gathered, n);
    n = 0;
  };
  // Copied without a length check, so a transcriptWord must fit into gathered. The longest is
  // "FontSize" with 8 characters.
  std::memcpy(gathered, desc.transcriptWord.data(), desc.transcriptWord.size());
  n = desc.transcriptWord.size();
  static_assert(kShortRealBytes + 1 <= sizeof gathered / 2, "room for a number and its separator");
  // Stands in for a separator inside a word argument, which would otherwise split it when the line
  // is read back. With ';' the word "a;b" becomes "a b"; with a blank as separator "Times New
  // Roman" becomes "Times_New_Roman".
  const char blank = sep == ' ' ? '_' : ' ';
  for (size_t i = 0; i < desc.argCount; ++i) {
    const ArgValue& v = args[i];
    // Makes room for the separator and a short real before either is written. After a flush n is
    // 0, and the static_assert above guarantees that both fit.
    if (n + 1 + kShortRealBytes > sizeof gathered)
      flush();
    gathered[n++] = sep;
    switch (desc.argSpecs[i].kind) {
      case ArgKind::Int16:
      case ArgKind::Int32:
        assert(v.held == ArgValue::Held::Int);
        n = static_cast<size_t>(std::to_chars(gathered + n, gathered + sizeof gathered, v.i).ptr - gathered);
        break;
      case ArgKind::Real: {
        assert(v.held == ArgValue::Held::Real);
        const size_t written = WriteShortReal(gathered + n, v.r);
        if (written != 0) {
          n += written;
        } else {
          // The separator is still in gathered and must reach the line before the number that
          // AppendReal adds directly.
          flush();
          AppendReal(line, v.r);
        }
        break;
      }
      case ArgKind::Word: {
        assert(v.held == ArgValue::Held::Text);
        flush();
        // Just the part added now is searched, so the separators already in the line stay.
        const size_t from = line.size();
        line += v.s;
        for (size_t j = from; j < line.size(); ++j)
          if (line[j] == sep)
            line[j] = blank;
        break;
      }
      case ArgKind::Text:
        assert(v.held == ArgValue::Held::Text);
        // The text goes in unchanged, separators included, because ReadArg takes the whole rest of
        // the line for it. That is why a text argument must be the last of its command.
        flush();
        line += v.s;
        break;
    }
  }
  // Numbers at the end are still in gathered; a command with nothing but short numbers usually
  // reaches the line in this one append.
  flush();
}

}  // namespace peldo
