// The command language, described once: every command word a host sends and
// every word the job transcript holds, with its aliases, its arguments and
// how they are read, what it does, the line it records and whether it runs on
// pages passed over. The interpreter, the recorder (the transcript and the
// shown-page list), the replays and the checks of the docs, the manual page
// and the fuzz dictionary all read this table; nothing else spells a word.
//
// To add a command word: a CommandId, an entry in kCommands (CommandTable.cpp),
// and its case in the interpreter (PrintJob::ExecuteCommand) or, for a word of
// the job control, in the library's _PRNCOM.
#pragma once

#include "engine/CommandWords.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace peldo {

// Every command of the language.
enum class CommandId : uint8_t {
  // Job control: the library's, before and between jobs.
  Printer,
  Portrait,
  Landscape,
  Title,
  Pdfa,
  Attachment,
  // The job's.
  Begin,
  End,
  FormFeed,
  LineFeed,
  Text,
  TextOut,
  Line,
  BottomLine,
  HLine,
  VLine,
  GoXY,
  GoRel,
  LineTo,
  LineRel,
  Draw,
  Picture,
  Margins,
  Font,
  FontSize,
};

// How one argument is read from its word.
enum class ArgKind : uint8_t {
  Int16,  // a whole number, its low 16 bits (70000 is 4464); no number is 0
  Int32,  // a whole number, all 32 bits; no number is 0
  Real,   // a real, "." or the locale's decimal separator; malformed is 0
  Word,   // one word as it stands, up to the next separator
  Text,   // the rest of the line, separators included
};

struct ArgSpec {
  std::string_view name{};  // as the docs name it: "x1", "file"
  ArgKind kind{};
};

// Who runs the command.
enum class CommandScope : uint8_t {
  Library,  // the library's job control: works with or without a job
  Job,      // the open job's interpreter
};

// What a command does on a page the preview passes over on its way to the
// page it shows.
enum class PassedPages : uint8_t {
  Run,   // it carries state to later pages (the page count, the font)
  Skip,  // it only draws on its page
};

inline constexpr size_t kMaxArgs = 6;
// A host's line is cut after this many characters when it comes in.
inline constexpr size_t kMaxLineChars = 255;

struct CommandSpec {
  CommandId id{};
  std::string_view word{};                              // lower case, as the docs list it
  std::string_view alias{};                             // the short form, or empty
  // The spelling of the line the command records of itself; empty when it
  // records none of its own (see records).
  std::string_view transcriptWord{};
  std::array<ArgSpec, kMaxArgs> argSpecs{};
  uint8_t argCount = 0;
  CommandScope scope = CommandScope::Job;
  PassedPages passedPages = PassedPages::Skip;
  // The commands whose lines a run of it records, in order (its own id
  // when it records itself); none for a command that leaves no line.
  std::array<CommandId, 2> recordIds{};
  uint8_t recordCount = 0;
  std::string_view does{};  // one line, for the manual page

  constexpr std::span<const ArgSpec> args() const { return {argSpecs.data(), argCount}; }
  constexpr std::span<const CommandId> records() const { return {recordIds.data(), recordCount}; }
  // The word and its short form, the word first.
  template <typename F>
  void ForEachSpelling(F f) const {
    f(word);
    if (!alias.empty())
      f(alias);
  }
};

// Every command, in the order of CommandId.
std::span<const CommandSpec> Commands();
const CommandSpec& Spec(CommandId id);
// The command a word names, A..Z matched as a..z, no prefixes, no trimming;
// null for an unknown word. A table lookup: no word is compared but the one
// the word's hash leads to.
const CommandSpec* FindCommand(std::string_view word);

// ---- Query keys ------------------------------------------------------------
// Every key _GETPRNS and _GETPRN answer, described the same way: its
// spellings, what follows it, whether it needs an open job, what it answers.
// To add a key: a QueryId, an entry in kQueries (CommandTable.cpp), and its
// case in the library's answer to a query (PELDO16_print.cpp).
enum class QueryId : uint8_t {
  // With or without a job.
  Failure,
  Output,
  Check,
  Printers,
  // The open job's.
  Lines,
  Page,
  PosX,
  PosY,
  Pos,
  TextHeight,
  LastTextWidth,
  TextWidth,
  Cancelled,
  Face,
};

struct QuerySpec {
  QueryId id{};
  std::string_view word{};   // the key, lower case, as the docs list it
  std::string_view alias{};  // another spelling, or empty
  // What follows the key and a separator, as the docs name it ("text");
  // empty when the key takes nothing (anything after it is ignored).
  std::string_view rest{};
  bool needsJob = true;      // without an open job the query answers -1
  std::string_view answers{};  // one line, for the manual page: the text; the number

  template <typename F>
  void ForEachSpelling(F f) const {
    f(word);
    if (!alias.empty())
      f(alias);
  }
};

// Every query key, in the order of QueryId.
std::span<const QuerySpec> Queries();
// The key a query's first word names, matched as FindCommand matches; null
// for an unknown key.
const QuerySpec* FindQuery(std::string_view key);

// One argument's value as read or as to be written: Int16 and Int32 in i,
// Real in r, Word and Text in s (a view into the line or the caller's text).
struct ArgValue {
  enum class Held : uint8_t { None, Int, Real, Text };
  constexpr ArgValue() = default;
  constexpr ArgValue(int32_t v) : i(v), held(Held::Int) {}
  constexpr ArgValue(double v) : r(v), held(Held::Real) {}
  constexpr ArgValue(std::string_view v) : s(v), held(Held::Text) {}
  ArgValue(const std::string& v) : s(v), held(Held::Text) {}

  int32_t i = 0;
  double r = 0;
  std::string_view s;
  Held held = Held::None;
};

// A command line taken apart, or one to be written.
struct Command {
  const CommandSpec* desc = nullptr;
  std::array<ArgValue, kMaxArgs> args{};
};

// Reads the arguments of 'desc' from what is left of the line, each as its
// kind says; a missing word reads as an empty one. Nothing is allocated:
// words and texts are views into the line.
void ReadArguments(const CommandSpec& desc, CommandWords& words, std::array<ArgValue, kMaxArgs>& args);
// The whole line: its command (desc null for an unknown word) and arguments.
Command ParseCommand(std::string_view line, char sep);

// What a checker may say of one argument as the interpreter reads it.
enum class ArgIssue : uint8_t {
  None,
  Missing,     // the line ended before it; read as an empty word
  NotANumber,  // a number was expected; read as 0
  Wrapped,     // a whole number outside 16 bits; read as its low 16 bits
};

struct ArgCheck {
  std::string_view word;  // the argument's word (for a Text, the rest of the line)
  ArgValue value;         // what the interpreter reads
  ArgIssue issue = ArgIssue::None;
};

// The arguments of a line as ReadArguments reads them, each with what a
// checker would point out; words beyond the command's arguments are left
// in 'words'.
std::array<ArgCheck, kMaxArgs> CheckArguments(const CommandSpec& desc, CommandWords& words);

// Appends the line that 'command' records: its transcript word, then each
// argument after a separator, whole numbers as std::to_string writes them,
// reals with 15 significant digits. A Word argument cannot hold the
// separator (it would split into two on reading back): each one inside it
// becomes a blank. The command must record itself (a transcriptWord).
void AppendCommandLine(std::string& line, const Command& command, char sep);
// The same for the command 'desc' with these arguments (as many as it takes).
void AppendCommandLine(std::string& line, const CommandSpec& desc, std::span<const ArgValue> args,
                       char sep);

}  // namespace peldo
