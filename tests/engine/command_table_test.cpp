// The command table: every spelling finds its command and nothing else does,
// what a command records reads back as the same command with the same
// values, the engine records what the table says, and the docs, the manual
// page and the fuzz dictionary list every word the table knows.
#include "engine/CommandTable.h"
#include "case_name.h"

#include "engine_fixture.h"
#include "util/util.h"

#include "../util/printable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace peldo;

namespace {

// Checks the command and query tables from two sides: by calling the lookup, writing, parsing and
// checking functions on their entries, and by reading files of the source tree as text and
// comparing them with what the entries give. ExpectRoundTrip carries both the fixed and the random
// write-and-read tests. ArgumentSignature, ManualList and ManualQueryList build the expected text
// that is held against what ReadSource returns. The tests loop over the tables themselves, so a
// new entry is covered at once, but a new job command also needs a line in kJobLines and its
// places in the docs, or tests fail.
std::string ReadSource(const std::string& relative) {
  // The path is relative to the root of the source tree, two levels above the test data. Binary
  // mode keeps the line ends as they are in the file, which matters because the manual page lists
  // are compared byte for byte.
  std::ifstream in(std::string(PELDO_TEST_DATA) + "/../../" + relative, std::ios::binary);
  std::ostringstream s;
  // Inserting the buffer of a file that did not open adds nothing, so a missing file reads as an
  // empty string. Callers notice it by checking for emptiness, for a marker, or for entries that
  // are then lacking.
  s << in.rdbuf();
  return s.str();
}

// The result holds views, not copies, so it relies on the text handed to the callback living on
// after ForEachSpelling returns.
std::vector<std::string_view> Spellings(const CommandSpec& c) {
  std::vector<std::string_view> out;
  c.ForEachSpelling([&](std::string_view s) { out.push_back(s); });
  return out;
}

// Bit i % 32 of the pattern decides whether letter i becomes upper case; a clear bit leaves the
// letter as it is. "lineto" with 0x55555555 has bits 0, 2 and 4 set and gives "LiNeTo". The cast
// to unsigned char is needed because toupper is undefined for negative values, which bytes above
// 127 can be as plain char.
std::string MixCase(std::string_view word, unsigned pattern) {
  std::string s(word);
  for (size_t i = 0; i < s.size(); ++i)
    if (pattern >> (i % 32) & 1)
      s[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
  return s;
}

// ---- Lookup ---------------------------------------------------------------------

TEST(CommandTable, EverySpellingFindsItsCommandInAnyCase) {
  std::set<std::string> seen;
  for (const CommandSpec& c : Commands()) {
    // Compares addresses, so Spec must hand out the table's own entry and not an equal copy. The
    // other tests compare CommandSpec pointers and rest on this.
    EXPECT_EQ(&Spec(c.id), &c);
    for (std::string_view s : Spellings(c)) {
      // The set is shared by the whole table, so a spelling clashes with any earlier one, whether
      // it belongs to another command or is repeated within the same one.
      EXPECT_TRUE(seen.insert(std::string(s)).second) << "'" << s << "' names two commands";
      for (unsigned pattern : {0u, ~0u, 0x55555555u, 0xAAAAAAAAu})
        EXPECT_EQ(FindCommand(MixCase(s, pattern)), &c) << MixCase(s, pattern);
    }
    if (!c.transcriptWord.empty())
      EXPECT_EQ(FindCommand(c.transcriptWord), &c) << "the transcript word of " << c.word;
  }
}

TEST(CommandTable, FindsNoOtherWord) {
  for (const char* word : {"", " ff", "ff ", "f", "fff", "ff;", "fo", "fonts", "fontsizes", "textouts",
                           "lin", "go\n", "gox", "printerx", "\xc3\xa4", "drawbox",
                           "t1", "zre", "seite", "1", "-"}) {
    EXPECT_EQ(FindCommand(word), nullptr) << Printable(word);
  }
  // A word with a NUL inside is not the word before the NUL.
  EXPECT_EQ(FindCommand(std::string_view("ff\0", 3)), nullptr);
  // Every word of every length from the letters of the table's words, and
  // only the table's spellings are found.
  std::set<std::string> known;
  for (const CommandSpec& c : Commands())
    for (std::string_view s : Spellings(c))
      known.insert(std::string(s));
  // The fixed seed yields the same words on each run, so a failure can be repeated.
  std::mt19937 random(1803);
  const std::string letters = "abdefghilnoprstuvxyz";
  // About 25000 words fall on each length from 1 to 8. With 20 letters there are 20 words of one
  // letter and 400 of two, so each of these comes up many times, while the longer words mostly try
  // misses.
  for (int i = 0; i < 200000; ++i) {
    std::string w(1 + random() % 8, ' ');
    for (char& ch : w)
      ch = letters[random() % letters.size()];
    const CommandSpec* found = FindCommand(w);
    // Both directions at once: a known spelling must be found and an unknown word must not. The
    // letters are all lower case, so the word can be looked up in the set without folding its
    // case.
    EXPECT_EQ(found != nullptr, known.count(w) == 1) << w;
    if (found) {
      // Finding some command is not enough; the word must be among the spellings of the very
      // command returned.
      const std::vector<std::string_view> s = Spellings(*found);
      EXPECT_NE(std::find(s.begin(), s.end(), w), s.end()) << w;
    }
  }
}

// Query keys: each spelling finds its key in any case; nothing else does,
// not a command word nor a key with anything around it.
TEST(QueryTable, EverySpellingFindsItsKeyAndNoOtherWordDoes) {
  std::set<std::string> known;
  for (const QuerySpec& q : Queries()) {
    // The query table is indexed by the id, so its entries must stand in the order of the enum
    // values. An entry inserted at another place than its id fails here.
    EXPECT_EQ(&Queries()[static_cast<size_t>(q.id)], &q) << q.word;
    q.ForEachSpelling([&](std::string_view s) {
      EXPECT_TRUE(known.insert(std::string(s)).second) << "'" << s << "' names two keys";
      for (unsigned pattern : {0u, ~0u, 0x55555555u, 1u})
        EXPECT_EQ(FindQuery(MixCase(s, pattern)), &q) << MixCase(s, pattern);
    });
  }
  for (const char* word : {"", " zre", "zre ", "zr", "zrex", "seite;", "textlss", "text", "t", "pages", "ff",
                           "begin", "\xc3\xa4", "fehler\n"})
    EXPECT_EQ(FindQuery(word), nullptr) << Printable(word);
  EXPECT_EQ(FindQuery(std::string_view("zre\0", 4)), nullptr);
  std::mt19937 random(1804);
  const std::string letters = "abcefghilnoprstuxyz";
  for (int i = 0; i < 100000; ++i) {
    std::string w(1 + random() % 7, ' ');
    for (char& ch : w)
      ch = letters[random() % letters.size()];
    EXPECT_EQ(FindQuery(w) != nullptr, known.count(w) == 1) << w;
  }
}

TEST(CommandTable, ArgumentsAreDescribedSoTheyCanBeRead) {
  for (const CommandSpec& c : Commands()) {
    // A text takes the rest of the line: nothing can follow it.
    for (size_t i = 0; i + 1 < c.argCount; ++i)
      EXPECT_NE(c.argSpecs[i].kind, ArgKind::Text) << c.word;
    for (const ArgSpec& a : c.args())
      EXPECT_FALSE(a.name.empty()) << c.word;
    // What records itself is a command of the job; what the library does
    // before a job records nothing.
    if (c.scope == CommandScope::Library)
      EXPECT_TRUE(c.records().empty() && c.transcriptWord.empty()) << c.word;
    // Each command named in a records list is written to the transcript as a line of its own, so
    // it needs a transcript word to start that line.
    for (CommandId r : c.records())
      EXPECT_FALSE(Spec(r).transcriptWord.empty()) << c.word << " records a command without a line";
    // A command that records itself must name itself first in its list, and exactly these commands
    // have a transcript word. "bline" is the other case: it leaves a Go line and an L line and
    // none of its own. The test for emptiness has to come before the access to element 0.
    const bool recordsItself = !c.records().empty() && c.records()[0] == c.id;
    EXPECT_EQ(recordsItself, !c.transcriptWord.empty()) << c.word;
    EXPECT_FALSE(c.does.empty()) << c.word;
  }
}

// ---- What is written reads back ----------------------------------------------------

// Writes the command, reads the line back and compares: the same command,
// every value the same, and the same line written again.
void ExpectRoundTrip(const Command& written, char sep, const std::string& context) {
  std::string line;
  AppendCommandLine(line, written, sep);
  const Command read = ParseCommand(line, sep);
  // The descriptors are compared as pointers into the table. A failure leaves this function before
  // the arguments are compared, since they would belong to another command; the caller goes on.
  ASSERT_EQ(read.desc, written.desc) << context << ": " << Printable(line);
  const CommandSpec& c = *written.desc;
  for (size_t i = 0; i < c.argCount; ++i) {
    const ArgValue& w = written.args[i];
    const ArgValue& r = read.args[i];
    const std::string where = context + ": " + std::string(c.word) + " argument " +
                              std::string(c.argSpecs[i].name) + " in " + Printable(line);
    switch (c.argSpecs[i].kind) {
      case ArgKind::Int16:
        // The written value is narrowed before comparing, because a 16-bit argument comes back
        // wrapped: 70000 reads as 70000 - 65536 = 4464.
        EXPECT_EQ(r.i, Narrow16(w.i)) << where;
        break;
      case ArgKind::Int32:
        EXPECT_EQ(r.i, w.i) << where;
        break;
      case ArgKind::Real:
        // Reals are written with 15 significant digits.
        EXPECT_NEAR(r.r, w.r, std::fabs(w.r) * 1e-14) << where;
        break;
      case ArgKind::Word: {
        // A separator inside a word is written as a blank, so the line has
        // as many words as the command has arguments.
        std::string expected(w.s);
        // With ';' the word "/tmp/x;y.bmp" is expected as "/tmp/x y.bmp", with ',' unchanged. When
        // the separator is itself a blank, a blank would not help, so "Times New Roman" is
        // expected as "Times_New_Roman".
        for (char& ch : expected)
          if (ch == sep)
            ch = sep == ' ' ? '_' : ' ';
        EXPECT_EQ(r.s, expected) << where;
        break;
      }
      case ArgKind::Text:
        // No replacement here: a text is the rest of the line, so "a;b;;c" must keep its
        // separators even when the line is cut at ';'.
        EXPECT_EQ(r.s, w.s) << where;
        break;
    }
  }
  // Writing the parsed command once more must give the identical line. This is stricter than the
  // comparison above, where a real may differ within its tolerance.
  std::string again;
  AppendCommandLine(again, read, sep);
  EXPECT_EQ(again, line) << context;
}

// One value for each kind of argument. The test gives each argument the field that fits its kind,
// so two integers of the same command get the same number and the fields no argument asks for go
// unused.
struct Sample {
  int32_t i;
  double r;
  std::string word;
  std::string text;
};

TEST(CommandTable, EveryRecordedCommandReadsBackWithItsValues) {
  // The integers take both ends of the 16-bit range and 70000 beyond it, which Int32 arguments
  // keep and Int16 arguments get as 4464. The strings take the empty one, blanks at both ends,
  // bytes above 127 and the separator itself.
  const std::vector<Sample> samples = {
      {0, 0.0, "", ""},
      {-32768, -0.1, "arial", "a;b;;c"},
      {32767, 12.5, "Times New Roman", " blanks kept "},
      {70000, 1e-7, "BIUD", "\xc3\xa4\xc3\xb6\xc3\xbc \xe2\x82\xac"},
      {-1, 123456789012.5, "/tmp/x;y.bmp", ";"},
  };
  for (const char sep : {';', ',', '\0', ' '})
    for (const CommandSpec& c : Commands()) {
      if (c.transcriptWord.empty())
        continue;
      for (const Sample& s : samples) {
        // The arguments are filled with views into the sample, which outlives the command.
        Command cmd{&c, {}};
        for (size_t i = 0; i < c.argCount; ++i) {
          switch (c.argSpecs[i].kind) {
            case ArgKind::Int16:
              cmd.args[i] = ArgValue(static_cast<int32_t>(Narrow16(s.i)));
              break;
            case ArgKind::Int32:
              cmd.args[i] = ArgValue(s.i);
              break;
            case ArgKind::Real:
              cmd.args[i] = ArgValue(s.r);
              break;
            case ArgKind::Word:
              cmd.args[i] = ArgValue(std::string_view(s.word));
              break;
            case ArgKind::Text:
              cmd.args[i] = ArgValue(std::string_view(s.text));
              break;
          }
        }
        ExpectRoundTrip(cmd, sep, "separator " + Printable(std::string(1, sep)));
      }
    }
}

TEST(CommandTable, RandomCommandsReadBackWithTheirValues) {
  std::mt19937 random(20261225);
  std::vector<const CommandSpec*> recorded;
  for (const CommandSpec& c : Commands())
    if (!c.transcriptWord.empty())
      recorded.push_back(&c);
  // An array of single characters, not a string literal, so sizeof gives 4 and the NUL counts as
  // one of the separators to choose from.
  const char seps[] = {';', ',', '|', '\0'};
  // One string for each argument slot, kept outside the loop and never resized. The views put into
  // the command stay valid until ExpectRoundTrip has finished with them.
  std::vector<std::string> texts(kMaxArgs);
  for (int round = 0; round < 20000; ++round) {
    const CommandSpec& c = *recorded[random() % recorded.size()];
    const char sep = seps[random() % sizeof seps];
    Command cmd{&c, {}};
    for (size_t i = 0; i < c.argCount; ++i) {
      const ArgKind kind = c.argSpecs[i].kind;
      if (kind == ArgKind::Int16) {
        cmd.args[i] = ArgValue(static_cast<int32_t>(Narrow16(static_cast<int32_t>(random()))));
      } else if (kind == ArgKind::Int32) {
        cmd.args[i] = ArgValue(static_cast<int32_t>(random()));
      } else if (kind == ArgKind::Real) {
        // Millimetres on the 0.1 grid, as most positions are, or anything.
        const double grid = static_cast<int32_t>(random() % 200001) / 10.0 - 10000.0;
        // The mantissa runs from -2^31 to 2^31 - 1 and the exponent from -60 to 19, so the values
        // reach from tiny fractions to about 2^50. The grid value above stays within -10000.0 and
        // 10000.0; a draw of 100125 gives 10012.5 - 10000 = 12.5.
        const double any = std::ldexp(static_cast<double>(random()) - 2147483648.0,
                                      static_cast<int>(random() % 80) - 60);
        cmd.args[i] = ArgValue(random() % 2 ? grid : any);
      } else {
        // Any bytes but the line ends (which the recorder turns into blanks
        // before a line is written), the separator among them.
        std::string& t = texts[i];
        // Lengths from 0 to 11, so empty words and texts occur too.
        t.assign(random() % 12, ' ');
        for (char& ch : t) {
          do
            ch = static_cast<char>(random() % 256);
          while (ch == '\r' || ch == '\n');
          // A random byte would hit the separator about once in 256 times; this makes it frequent
          // enough to try the replacement in words and the keeping in texts in many rounds.
          if (random() % 6 == 0)
            ch = sep;
        }
        cmd.args[i] = ArgValue(std::string_view(t));
      }
    }
    ExpectRoundTrip(cmd, sep, "round " + std::to_string(round));
    // Stops at the first round that fails, so one bad case does not flood the output with
    // thousands of others.
    if (HasFailure())
      break;
  }
}

// ---- What a checker sees -------------------------------------------------------------

struct CheckCase {
  std::string line;
  std::vector<ArgIssue> issues;  // one per argument of the command
};

// GoogleTest picks this up by argument-dependent lookup when it prints the parameter, so it has to
// stay in the same namespace as CheckCase.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << Printable(c.line); }

class CheckArgumentsTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckArgumentsTest, SaysWhatTheInterpreterMakesOfEachArgument) {
  const CheckCase& c = GetParam();
  // The checker and the interpreter's reader each get a cursor of their own over the same line.
  // Both cursors must be moved past the command word first, since the arguments start behind it.
  CommandWords words(c.line, ';');
  const CommandSpec* desc = FindCommand(words.Next());
  ASSERT_NE(desc, nullptr);
  // The case must list an issue for each argument of the command, also for those the line leaves
  // out; the loop below uses one index for both.
  ASSERT_EQ(desc->argCount, c.issues.size());
  CommandWords again(c.line, ';');
  again.Next();
  std::array<ArgValue, kMaxArgs> read;
  ReadArguments(*desc, again, read);
  const std::array<ArgCheck, kMaxArgs> checks = CheckArguments(*desc, words);
  for (size_t i = 0; i < c.issues.size(); ++i) {
    // All three value fields are compared whatever the kind of the argument, so the fields a kind
    // does not use must agree as well.
    EXPECT_EQ(checks[i].issue, c.issues[i]) << "argument " << i + 1;
    // The checker sees the values the interpreter reads.
    EXPECT_EQ(checks[i].value.i, read[i].i);
    EXPECT_EQ(checks[i].value.r, read[i].r);
    EXPECT_EQ(checks[i].value.s, read[i].s);
  }
}

using I = ArgIssue;
// The cases sit on the borders. 32767 and $7FFF still fit 16 bits, while $8000 is 32768 and wraps.
// A 32-bit argument takes 70000 as it is, but 2147483648, one above its largest value, counts as
// no number. A number or word the line does not reach is Missing, whereas an absent text is simply
// empty. Empty words that are present, as in "font;;;", pass for words and fail for the number.
INSTANTIATE_TEST_SUITE_P(
    Lines, CheckArgumentsTest,
    ::testing::Values(CheckCase{"lf", {I::Missing}},
                      CheckCase{"lf;", {I::NotANumber}},  // an empty word is no number
                      CheckCase{"lf;2", {I::None}},
                      CheckCase{"lf;zwei", {I::NotANumber}},
                      CheckCase{"lf;.", {I::NotANumber}},
                      CheckCase{"go;1e3;-0.5", {I::None, I::None}},
                      CheckCase{"go;1,5", {I::NotANumber, I::Missing}},  // C locale: no decimal comma
                      CheckCase{"T;70000;-32769;a;b", {I::Wrapped, I::Wrapped, I::None}},
                      CheckCase{"T;32767;-32768", {I::None, I::None, I::None}},  // an empty text is a text
                      CheckCase{"l;$7FFF;$8000", {I::None, I::Wrapped}},
                      CheckCase{"l;12 ;x", {I::NotANumber, I::NotANumber}},  // a trailing blank spoils it
                      CheckCase{"rand;70000;-70000;2147483647;2147483648", {I::None, I::None, I::None, I::NotANumber}},
                      CheckCase{"draw;box;1;2;3", {I::None, I::None, I::None, I::None, I::Missing}},
                      CheckCase{"font;;;", {I::None, I::None, I::NotANumber}},
                      CheckCase{"bild;1;2;3;4", {I::None, I::None, I::None, I::None, I::Missing}},
                      CheckCase{"printer;-1", {I::None}},
                      CheckCase{"titel", {I::None}}), peldo_test::PrintedName());

// ---- The engine records what the table says ------------------------------------------

// A line of every command of the job, in the order of the table.
const std::vector<std::string> kJobLines = {
    "begin",           "end",           "ff",           "lf;2",         "T;10;20;a;b",   "TO;10;x",
    "l;10;20",         "bline;10;20;2", "hline;1;2;50", "vline;1;50",   "go;12.5;7",     "gorel;1;0.5",
    "lt;30;40",        "lr;5;5",        "draw;BOX;1;2;3;4",
    "bild;1;2;30;40;" PELDO_TEST_DATA "/pictures/bmp_8x6_red.bmp", "rand;5;5;5;5", "font;times;fk;12",
    "fontsize;14"};

TEST_F(EngineTest, EveryCommandRecordsTheLinesTheTableNames) {
  std::set<CommandId> covered;
  for (const std::string& line : kJobLines) {
    const Command command = ParseCommand(line, ';');
    ASSERT_NE(command.desc, nullptr) << line;
    // Noted before "begin" and "end" are skipped, so that they count as tried in the check at the
    // end.
    covered.insert(command.desc->id);
    // "begin" and "end" start and end passes; they record nothing of theirs.
    if (command.desc->id == CommandId::Begin || command.desc->id == CommandId::End) {
      EXPECT_TRUE(command.desc->records().empty());
      continue;
    }
    // Each line gets a fresh engine. The order keeps the calls balanced: the framework has already
    // run SetUp and will run TearDown once more after the test.
    TearDown();
    SetUp();
    UseRecording(300);
    prn->GoXY(0, 0);
    // Counted after the pen has been placed, so that whatever the set-up recorded is not taken for
    // the work of the command.
    const size_t before = Transcript().size();
    prn->ExecuteCommand(line);
    const std::vector<std::string> transcript = Transcript();
    std::vector<CommandId> recorded;
    for (size_t i = before; i < transcript.size(); ++i) {
      const Command back = ParseCommand(transcript[i], ';');
      ASSERT_NE(back.desc, nullptr) << transcript[i];
      recorded.push_back(back.desc->id);
      // The line is written as the table writes the command it read back.
      std::string written;
      // Parsing alone would accept other ways to write the same values; writing the command again
      // shows that the engine used the table's own form.
      AppendCommandLine(written, back, ';');
      EXPECT_EQ(written, transcript[i]);
    }
    // The vectors are compared in order and length: a line too many, one missing or two swapped
    // all fail.
    const std::span<const CommandId> expected = command.desc->records();
    EXPECT_EQ(recorded, std::vector<CommandId>(expected.begin(), expected.end())) << line;
  }
  // A job command added to the table without a line in kJobLines is reported here.
  for (const CommandSpec& c : Commands())
    if (c.scope == CommandScope::Job)
      EXPECT_EQ(covered.count(c.id), 1u) << "no line of '" << c.word << "' is tried";
}

// ---- The docs, the manual page and the fuzz dictionary ---------------------------------

// The arguments as the command reference writes them: "x1, x2: int; file".
std::string ArgumentSignature(const CommandSpec& c) {
  std::string out;
  // Asked just for the numeric kinds; Word and Text are kept away by the check before the call, as
  // they would come out as "real".
  const auto kindName = [](ArgKind k) {
    return k == ArgKind::Int16 ? "int" : k == ArgKind::Int32 ? "int (32 bits)" : "real";
  };
  // The loop has no step of its own, because each turn takes a whole run of arguments. Numbers of
  // one kind that follow each other share one kind name, so integers a and b before a real c give
  // "a, b: int; c: real". Words and texts stand alone and get no kind.
  for (size_t i = 0; i < c.argCount;) {
    const ArgKind kind = c.argSpecs[i].kind;
    if (!out.empty())
      out += "; ";
    out += c.argSpecs[i].name;
    size_t j = i + 1;
    if (kind != ArgKind::Word && kind != ArgKind::Text) {
      for (; j < c.argCount && c.argSpecs[j].kind == kind; ++j)
        out += std::string(", ") + std::string(c.argSpecs[j].name);
      out += std::string(": ") + kindName(kind);
    }
    i = j;
  }
  return out;
}

// Splits a Markdown table row. It starts at 1 to pass the opening bar, and a cell is stored when
// its closing bar is met, so text after the last bar is dropped. An escaped bar belongs to the
// cell: "| x |  | a\|b |" gives "x", an empty cell and "a|b".
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += row[++i];
    } else if (row[i] == '|') {
      // A cell of nothing but blanks has no first character to cut at and is stored as empty.
      const size_t a = cell.find_first_not_of(' ');
      cells.push_back(a == std::string::npos ? "" : cell.substr(a, cell.find_last_not_of(' ') - a + 1));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

std::string Quoted(std::string_view s) { return "`" + std::string(s) + "`"; }

TEST(CommandTable, TheCommandReferenceDescribesEveryJobCommandAsTheTableDoes) {
  const std::string page = ReadSource("docs/commands.md");
  ASSERT_FALSE(page.empty());
  std::istringstream lines(page);
  std::string row;
  std::set<std::string> listed;
  while (std::getline(lines, row)) {
    // Searching backwards from position 0 can match just at the start, so this is a test for the
    // prefix.
    if (row.rfind("| `", 0) != 0)
      continue;
    const std::vector<std::string> cells = Cells(row);
    if (cells.size() != 5)
      continue;  // another table
    const std::string word = cells[0].substr(1, cells[0].size() - 2);
    const CommandSpec* c = FindCommand(word);
    ASSERT_NE(c, nullptr) << "the reference lists '" << word << "', which the table does not know";
    // FindCommand also accepts aliases and other cases, so the row's first cell is checked
    // separately to be the main word as the table writes it.
    EXPECT_EQ(word, c->word);
    listed.insert(word);
    EXPECT_EQ(cells[1], c->alias.empty() ? "" : Quoted(c->alias)) << word;
    const std::string sig = ArgumentSignature(*c);
    // The signature may be followed by a remark, but only one that opens with a bracket; otherwise
    // a further argument in the docs would slip through.
    EXPECT_TRUE(cells[2] == sig || cells[2].rfind(sig + " (", 0) == 0)
        << word << ": '" << cells[2] << "' should read '" << sig << "'";
    std::string records;
    for (CommandId r : c->records())
      records += (records.empty() ? "" : ", ") + Quoted(Spec(r).transcriptWord);
    if (records.empty())
      records = "nothing";
    // It may say more after the lines: "`Go` with the new position".
    EXPECT_TRUE(cells[4] == records || cells[4].rfind(records + " ", 0) == 0)
        << word << ": '" << cells[4] << "' should begin with '" << records << "'";
  }
  // Job commands must have a row in the five-column table read above. Library commands may stand
  // in another table, alone, with arguments or after a slash, so the page is searched for these
  // three forms.
  for (const CommandSpec& c : Commands()) {
    if (c.scope == CommandScope::Job)
      EXPECT_EQ(listed.count(std::string(c.word)), 1u) << "the reference does not list '" << c.word << "'";
    else
      EXPECT_TRUE(page.find("| `" + std::string(c.word) + ";") != std::string::npos ||
                  page.find("| `" + std::string(c.word) + "`") != std::string::npos ||
                  page.find("/ `" + std::string(c.word) + "`") != std::string::npos)
          << "the job control does not list '" << c.word << "'";
  }
}

// The manual page's list, as the table writes it.
std::string ManualList() {
  std::string out;
  // The page has the library's commands first and then those of a job; within each part the order
  // of the table is kept. Moving an entry in the table therefore changes the expected page.
  for (const CommandScope scope : {CommandScope::Library, CommandScope::Job}) {
    out += scope == CommandScope::Library ? "Job control, with or without a job:\n\n"
                                          : "Inside a job (-1 and nothing done without one):\n\n";
    for (const CommandSpec& c : Commands()) {
      if (c.scope != scope)
        continue;
      out += "*" + std::string(c.word) + "*";
      for (const ArgSpec& a : c.args())
        out += ";_" + std::string(a.name) + "_";
      if (!c.alias.empty())
        out += " (short: *" + std::string(c.alias) + "*)";
      out += "\n\t" + std::string(c.does) + "\n\n";
    }
  }
  return out;
}

TEST(CommandTable, TheManualPageListsEveryCommandAsTheTableDoes) {
  const std::string page = ReadSource("docs/man/peldo16.3.scd");
  const std::string begin = "; command list: written from the command table\n";
  const std::string end = "; end of the command list\n";
  const size_t from = page.find(begin);
  const size_t to = page.find(end);
  ASSERT_NE(from, std::string::npos) << "no command list in the manual page";
  ASSERT_NE(to, std::string::npos);
  // Cuts out what lies between the two marker lines, without the markers. It must equal the
  // generated text to the last blank line; on a mismatch the message prints the list to put there.
  const std::string list = page.substr(from + begin.size(), to - from - begin.size());
  EXPECT_EQ(list, ManualList()) << "the manual page's list should read:\n" << ManualList();
}

TEST(CommandTable, TheFuzzDictionaryHoldsEverySpelling) {
  const std::string dict = ReadSource("tests/data/fuzz/commands.dict");
  std::set<std::string> entries;
  // Takes the word at the start of each quoted entry, up to the closing quote or the first
  // separator, so "lf;2" counts for lf. With multiline, ^ matches at each line and not just at the
  // start of the file.
  const std::regex entry("^\"([A-Za-z]+)[\";]", std::regex::multiline);
  for (auto m = std::sregex_iterator(dict.begin(), dict.end(), entry); m != std::sregex_iterator(); ++m)
    entries.insert(LowerAscii((*m)[1].str()));
  for (const CommandSpec& c : Commands())
    for (std::string_view s : Spellings(c))
      EXPECT_EQ(entries.count(std::string(s)), 1u) << "the fuzz dictionary lacks '" << s << "'";
}

// The query section of the reference: a table of key, text and number, the
// key written as `zre`, `seite` or `page`, `textls;TEXT`.
TEST(QueryTable, TheCommandReferenceListsEveryKeyAsTheTableDoes) {
  const std::string page = ReadSource("docs/commands.md");
  const size_t from = page.find("\n## Queries\n");
  ASSERT_NE(from, std::string::npos) << "no query section in the reference";
  // The search for the next heading starts one character on, or it would find this section's own
  // heading. If no heading follows, the length becomes very large and substr cuts it at the end of
  // the page.
  std::istringstream lines(page.substr(from, page.find("\n#", from + 1) - from));
  std::set<std::string> listed;
  std::string row;
  const std::regex key("`([a-z]+)(;[A-Z]+)?`");
  while (std::getline(lines, row)) {
    if (row.rfind("| `", 0) != 0)
      continue;
    const std::string cell = Cells(row).at(0);
    // One cell can name several spellings, as `seite` or `page` does, so all matches in it are
    // taken. The iterator refers to the string and the regex, which is why both are named
    // variables and not temporaries.
    for (auto m = std::sregex_iterator(cell.begin(), cell.end(), key); m != std::sregex_iterator(); ++m) {
      const std::string word = (*m)[1].str();
      const QuerySpec* q = FindQuery(word);
      ASSERT_NE(q, nullptr) << "the reference lists the key '" << word << "', which the table does not know";
      // The reference must show a part such as ;TEXT exactly for the keys that take something,
      // with each spelling it lists.
      EXPECT_EQ((*m)[2].matched, !q->rest.empty()) << word << ": what follows the key";
      listed.insert(word);
    }
  }
  for (const QuerySpec& q : Queries())
    q.ForEachSpelling([&](std::string_view s) {
      EXPECT_EQ(listed.count(std::string(s)), 1u) << "the reference does not list the key '" << s << "'";
    });
}

// The manual page's list of query keys, as the table writes it.
std::string ManualQueryList() {
  std::string out;
  // Keys that need no job come first, in table order, then those of the open job, matching the two
  // parts of the page.
  for (const bool needsJob : {false, true}) {
    out += needsJob ? "Of the open job (-1 without one):\n\n" : "With or without a job:\n\n";
    for (const QuerySpec& q : Queries()) {
      if (q.needsJob != needsJob)
        continue;
      out += "*" + std::string(q.word) + "*";
      if (!q.rest.empty())
        out += ";_" + std::string(q.rest) + "_";
      if (!q.alias.empty())
        out += " (also: *" + std::string(q.alias) + "*)";
      out += "\n\t" + std::string(q.answers) + "\n\n";
    }
  }
  return out;
}

TEST(QueryTable, TheManualPageListsEveryKeyAsTheTableDoes) {
  const std::string page = ReadSource("docs/man/peldo16.3.scd");
  const std::string begin = "; query list: written from the query table\n";
  const std::string end = "; end of the query list\n";
  const size_t from = page.find(begin);
  const size_t to = page.find(end);
  ASSERT_NE(from, std::string::npos) << "no query list in the manual page";
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(page.substr(from + begin.size(), to - from - begin.size()), ManualQueryList())
      << "the manual page's list should read:\n" << ManualQueryList();
}

TEST(QueryTable, TheFuzzDictionaryHoldsEveryKey) {
  const std::string dict = ReadSource("tests/data/fuzz/commands.dict");
  std::set<std::string> entries;
  // Unlike the command words, the keys are taken in lower case alone and are not folded, so an
  // entry in capitals does not count.
  const std::regex entry("^\"([a-z]+)[\";]", std::regex::multiline);
  for (auto m = std::sregex_iterator(dict.begin(), dict.end(), entry); m != std::sregex_iterator(); ++m)
    entries.insert((*m)[1].str());
  for (const QuerySpec& q : Queries())
    q.ForEachSpelling([&](std::string_view s) {
      EXPECT_EQ(entries.count(std::string(s)), 1u) << "the fuzz dictionary lacks '" << s << "'";
    });
}

// peldo-print's help names every key a job file's "?" line may ask.
TEST(QueryTable, ThePrintToolsHelpNamesEveryKey) {
  const std::string source = ReadSource("tools/peldo-print.cpp");
  const size_t from = source.find("?QUERY");
  ASSERT_NE(from, std::string::npos) << "no query keys in peldo-print's help";
  // Limits the search to the help on queries, so that a key mentioned elsewhere in the source does
  // not count as documented.
  const std::string help = source.substr(from, source.find("# text, empty line", from) - from);
  for (const QuerySpec& q : Queries()) {
    // The key must stand alone between blanks or punctuation, or a shorter key would pass as part
    // of a longer word. Just the main word is required here, not the alias.
    const std::regex named("[ ,]" + std::string(q.word) + "[ ,;)]");
    EXPECT_TRUE(std::regex_search(help, named)) << "peldo-print's help does not name '" << q.word << "'";
  }
}

// The Python layer asks its keys by name: query("zre"), query("textls" +
// _SEPARATOR + ...). Each is a key the library answers, with what follows it
// where the key takes something.
TEST(QueryTable, ThePythonLayerAsksOnlyKeysTheTableKnows) {
  const std::string module = ReadSource("python/peldo16/__init__.py");
  ASSERT_FALSE(module.empty());
  // The second group matches when the separator is appended to the key, which shows that something
  // follows it in the query.
  const std::regex asked("query\\(\"([a-z]+)\"( \\+ _SEPARATOR)?");
  int found = 0;
  for (auto m = std::sregex_iterator(module.begin(), module.end(), asked); m != std::sregex_iterator(); ++m) {
    ++found;
    const QuerySpec* q = FindQuery((*m)[1].str());
    ASSERT_NE(q, nullptr) << "the Python layer asks the unknown key '" << (*m)[1] << "'";
    EXPECT_EQ((*m)[2].matched, !q->rest.empty()) << (*m)[1] << ": what follows the key";
  }
  // If the calls in the module were written in another way, the pattern would match nothing and
  // the loop would pass without a check; this makes that case fail.
  EXPECT_GT(found, 0) << "no query found in the Python layer";
}

}  // namespace
