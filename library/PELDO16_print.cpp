// The print exports: job control ("printer", "quer", "hoch", "titel",
// "begin"), the body lines handed to the open job's interpreter, the value
// queries and the typed shortcuts. No exception leaves an export: a failure
// becomes the export's "nothing done" result.
#include "PELDO16.h"

#include "engine/CommandTable.h"
#include "engine/CommandWords.h"
#include "engine/LineCheck.h"
#include "engine/PageGeometry.h"
#include "peldo16.h"
#include "platform/App.h"
#include "platform/Failure.h"
#include "platform/ProcessId.h"
#include "platform/FontMetrics.h"
#include "printers/PlatformPrinter.h"
#include "printers/Printer.h"
#include "util/util.h"
#include "windows/WindowPart.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <unistd.h>

namespace peldo {
namespace {

// The open job, or null when no job is open.
PrintJob* OpenJob() {
  LibraryState& lib = Lib();
  if (lib.JobState != JobState::Open)
    return nullptr;
  if (lib.JobHasWindow) {
    WindowPart* windows = LoadedWindows();
    if (!windows || !windows->JobWindow())
      return nullptr;
  }
  return lib.Job.get();
}

// Nearest whole number, an exact half to the even neighbour, kept in 32 bits.
int32_t RoundHalfEven(double v) {
  if (!std::isfinite(v))
    return 0;
  const double r = v - std::remainder(v, 1.0);
  if (r >= 2147483647.0)
    return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0)
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// Ends the open job and its windows before a new job starts: the preview's
// close handling deletes the transcript and releases it, and the pending
// deletes run so that the old windows are gone before new ones exist.
void CloseOpenJob() {
  LibraryState& lib = Lib();
  WindowPart* windows = LoadedWindows();
  if (lib.JobState == JobState::Open) {
    try {
      if (windows)
        windows->CloseJobWindows();
    } catch (...) {
    }
    try {
      // Also when the window was never shown and so saw no close.
      if (lib.Job) {
        lib.Job->AbandonPrint();
        lib.Job->DeleteTranscript();
      }
      ReleaseJobWindow();
    } catch (...) {
    }
  }
  try {
    ProcessPendingEvents();
  } catch (...) {
  }
  try {
    if (windows)
      windows->DestroyJobWindows();
  } catch (...) {
  }
  lib.JobHasWindow = false;
  // Only now, with its windows gone, the job itself.
  lib.Job.reset();
}

// "begin": a new job; a recorded one gets its progress and preview windows.
// JobState 2. False when the job or its windows cannot be made; JobState is
// then 0.
bool OpenNewJob(bool direct) {
  LibraryState& lib = Lib();
  // A "begin" from inside a running pass (a host's timer while the progress
  // window lets events through) would free the job under that pass.
  if (lib.Job && lib.Job->Busy())
    return false;
  CloseOpenJob();
  // The new job starts with no failure: "fehler" and "ausgabe" tell of
  // this one only.
  ClearFailures();
  Printer::Global().ClearLastOutput();
  lib.JobState = JobState::None;
  WindowPart* windows = nullptr;
  if (!direct) {
    windows = EnsureApplication() ? Windows() : nullptr;
    if (!windows) {
      ReportFailure(FailureCode::JobNotOpened, "no widget application can be had for the windows");
      return false;
    }
  }
  try {
    lib.Job = std::make_unique<PrintJob>(PlatformPrinter::Global(), lib.JobFileName);
    lib.Job->SetProgress(&JobProgressWindow::Global());
    lib.Job->SetOnPrintEnded([] { ReleaseJobWindow(); });
    if (windows) {
      windows->OpenJobWindows(*lib.Job, [] { ReleaseJobWindow(); });
      lib.JobHasWindow = true;
    }
    lib.JobState = JobState::Open;
    lib.Job->SetSeparator(lib.CommandSeparator);
    lib.Job->SetTitle(lib.TitleSetting);
    lib.Job->SetArchive(lib.ArchiveSetting);
    lib.ArchiveSetting.attachments.clear();
    return true;
  } catch (...) {
    ReportFailure(FailureCode::JobNotOpened, "the job's windows could not be made");
    lib.JobHasWindow = false;
    lib.Job.reset();
    lib.JobState = JobState::None;
    return false;
  }
}

// The face that prints the job's font; 'substituted' when it only stands
// in for the face asked for.
const FontFace& JobFace(const PrintJob& job, bool* substituted) {
  const Font font = job.Page().JobFont ? *job.Page().JobFont : Font();
  return FontFace::Resolve(font.name(), font.bold(), font.italic(), substituted);
}

// Whether the job's font prints: with no face at all every text would be
// blank, and the job fails with the reason (a document it prints is not
// published).
bool JobFontPrints(PrintJob& job) {
  const FontFace& face = JobFace(job, nullptr);
  const std::string name = job.Page().JobFont ? job.Page().JobFont->name() : Font().name();
  if (face.Missing()) {
    ReportFailure(FailureCode::NoFont,
                  "no font: fontconfig finds no face for '" + name +
                      "', nor any other (fc-list shows the faces it knows; FONTCONFIG_FILE "
                      "names its configuration)",
                  true);
    job.MarkPageIncomplete();
    return false;
  }
  return true;
}

bool PreviewVisible() {
  WindowPart* windows = LoadedWindows();
  return windows && windows->PreviewVisible();
}

// Whether "begin" asks for a direct print, read as the job reads it: a first
// argument that is not 0.
bool DirectBegin(const CommandSpec& begin, CommandWords words) {
  std::array<ArgValue, kMaxArgs> args;
  ReadArguments(begin, words, args);
  return static_cast<int16_t>(args[0].i) != 0;
}

int32_t PrnCom(const char* commandLine) {
  LibraryState& lib = Lib();
  const HostText text(commandLine);
  const std::string_view line = text.view();
  CommandWords words(line, lib.CommandSeparator);
  const CommandSpec* command = FindCommand(words.Next());
  Printer& printer = Printer::Global();

  // The job control, with or without a job. The platform's refusals (an
  // index out of range, a document in progress) leave the printer as it was.
  if (command && command->scope == CommandScope::Library) {
    std::array<ArgValue, kMaxArgs> args;
    ReadArguments(*command, words, args);
    const CommandId id = command->id;
    bool chosen = true;
    try {
      if (id == CommandId::Printer)
        chosen = printer.SetPrinterIndex(args[0].i);
      else if (id == CommandId::Landscape || id == CommandId::Portrait)
        printer.SetOrientation(id == CommandId::Landscape ? Orientation::Landscape : Orientation::Portrait);
      else if (id == CommandId::Title)
        lib.TitleSetting = args[0].s;
      else if (id == CommandId::Pdfa)
        lib.ArchiveSetting.pdfa = args[0].s;
      else if (id == CommandId::Attachment && args[0].s.empty())
        lib.ArchiveSetting.attachments.clear();
      else if (id == CommandId::Attachment)
        lib.ArchiveSetting.attachments.push_back({std::string(args[0].s), std::string(args[1].s),
                                                  std::string(args[2].s), std::string(args[3].s),
                                                  std::string(args[4].s), std::string(args[5].s)});
    } catch (...) {
    }
    // Ignored, as the language wants, but not in silence: "fehler" says so.
    if (!chosen && !printer.Printing()) {
      const size_t count = printer.Printers().size();
      ReportFailure(FailureCode::PrinterNotFound,
                    "printer " + std::to_string(args[0].i) +
                        " not found: the printers are numbered 0 to " + std::to_string(count - 1) +
                        " (peldo-print --list-printers shows them)",
                    false);
    }
    return 0;
  }
  const bool begin = command && command->id == CommandId::Begin;
  const bool end = command && command->id == CommandId::End;
  if (begin && !OpenNewJob(DirectBegin(*command, words)))
    return -1;
  if (begin)
    lib.JobOwner = ThisProcess();

  PrintJob* job = OpenJob();
  if (!job) {
    ReportFailure(FailureCode::NoJob,
                  "no job is open for '" + std::string(line) + "'; send \"begin\" first");
    return -1;
  }
  // Only "end" of a recorded job brings the preview up: no other line asks
  // the windows.
  const bool wasVisible = end && lib.JobHasWindow && PreviewVisible();
  {
    PrintJob::BusyScope busy(*job);
    QuitDuringPrint quit(*job);
    // The word is looked up once. After a _PRNSEP in the middle of a job
    // the job still splits its lines at its own separator, so the line is
    // then split again there.
    if (job->Separator() != lib.CommandSeparator)
      job->ExecuteCommand(line);
    else if (command)
      job->ExecuteCommand(*command, words);
  }
  if (end && !wasVisible && lib.JobHasWindow && PreviewVisible() && job->Previewing())
    LoadedWindows()->RunPreviewUntilClosed();
  // Nobody can see the preview, so nobody can print from it: "end" keeps
  // its answer, but the host can tell this from a job that was shown.
  if (end && job->Previewing() && !HasDisplay())
    ReportFailure(FailureCode::NoDisplay,
                  "no display: the preview was not shown, nothing was printed", false);
  // A job whose output was not completed is not done: the host must learn
  // it from "end", and from a "begin" that could not even record.
  if (end && EndOfJob())
    return -1;
  if (begin && FailedSince(FailureCode::Transcript))
    return -1;
  if ((begin || (command && command->id == CommandId::Font)) && !JobFontPrints(*job))
    return -1;
  return 0;
}

// "fehler", however written, with or without a separator after it. Read
// without the separator setting, which belongs to whoever holds the lock.
bool IsFailureQuery(const char* query) {
  static const char kKey[] = "fehler";
  if (!query)
    return false;
  for (size_t i = 0; i < sizeof kKey - 1; ++i) {
    const char c = query[i];
    if (c == '\0' || (c | 0x20) != kKey[i])
      return false;
  }
  const unsigned char next = static_cast<unsigned char>(query[sizeof kKey - 1]);
  // A letter or digit after it makes another word ("fehlerx").
  return !(std::isalnum(next) || next >= 0x80);
}

// Queries that need no job: why the last job failed, where it went.
// The findings of a line, one after the other.
std::string Joined(const std::vector<std::string>& findings) {
  std::string all;
  for (const std::string& f : findings)
    all += (all.empty() ? "" : "; ") + f;
  return all;
}

// "drucker": the printers as "printer;n" numbers them and the default of
// "printer;-1", from the same choice that prints. Without a number: how
// many there are, and why the print server's queues are missing when it
// does not answer; "drucker;n": the name of printer n and its kind (1 a
// queue, 2 the PDF printer, 3 the PNG printer); "drucker;-1": why the
// default is what it is, and its number (-1 when jobs on it fail).
int32_t PrinterQuery(std::string_view rest, std::string& answer) {
  const Printer& printer = Printer::Global();
  while (!rest.empty() && rest.front() == ' ')
    rest.remove_prefix(1);
  if (rest.empty()) {
    const std::vector<PrinterEntry> list = printer.Printers(&answer);
    return static_cast<int32_t>(list.size());
  }
  int n = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  if (error != std::errc() || end != rest.data() + rest.size() || n < -1)
    return -1;
  if (n == -1) {
    const DefaultPrinter chosen = printer.Default();
    answer = chosen.why;
    return chosen.index;
  }
  const std::vector<PrinterEntry> list = printer.Printers();
  if (static_cast<size_t>(n) >= list.size())
    return -1;
  answer = list[n].name;
  switch (list[n].kind) {
    case PrinterKind::Cups:
      return 1;
    case PrinterKind::Pdf:
      return 2;
    case PrinterKind::Png:
      return 3;
  }
  return 0;
}

// The answer to one query: the text goes to 'answer', the number is
// returned. 'job' is the open job; null for a key that needs none.
int32_t Answer(const QuerySpec& key, PrintJob* job, std::string_view rest, std::string& answer) {
  // A length in mm: the text as it is, the number rounded away from zero.
  const auto mm = [&answer](double v) {
    AppendReal(answer, v);
    return RoundAway(v);
  };
  switch (key.id) {
    case QueryId::Check: {
      // A line checked, not run: what it would do other than it seems.
      const std::vector<std::string> findings = CheckLine(rest, Lib().CommandSeparator);
      answer = Joined(findings);
      return static_cast<int32_t>(findings.size());
    }
    case QueryId::Failure: {
      const Failure f = LastFailure();
      answer = f.reason;
      return static_cast<int32_t>(f.code);
    }
    case QueryId::Printers:
      return PrinterQuery(rest, answer);
    case QueryId::Output: {
      const Printer& printer = Printer::Global();
      answer = printer.LastDestination();
      return answer.empty() ? 0 : printer.LastDestinationIsQueue() ? 2 : 1;
    }
    case QueryId::Lines: {
      const int16_t lines = job->RemainingLines();
      AppendInt(answer, lines);
      return lines;
    }
    case QueryId::Pos:
      job->ReadPosition();
      AppendReal(answer, job->Page().PosX);
      answer += ',';
      AppendReal(answer, job->Page().PosY);
      return 0;
    case QueryId::PosX:
    case QueryId::PosY: {
      job->ReadPosition();
      const double v = key.id == QueryId::PosX ? job->Page().PosX : job->Page().PosY;
      AppendReal(answer, v);
      return RoundHalfEven(v);
    }
    case QueryId::Page:
      AppendInt(answer, job->Page().CurPage);
      return job->Page().CurPage;
    case QueryId::Face: {
      bool substituted = false;
      answer += JobFace(*job, &substituted).family();
      return substituted ? 1 : 0;
    }
    case QueryId::Cancelled:
      answer += job->Aborted() ? '1' : '0';
      return job->Aborted() ? 1 : 0;
    case QueryId::TextHeight:
      return mm(job->LineHeightMm());
    case QueryId::LastTextWidth:
      return mm(job->LastTextWidthMm());
    case QueryId::TextWidth:
      return mm(job->TextWidthMm(rest));
  }
  return 0;
}

// A query cut into its key and what follows the key.
struct QueryWords {
  explicit QueryWords(const char* query) : text(query) {
    CommandWords words(text.view(), Lib().CommandSeparator);
    word = words.Next();
    key = FindQuery(word);
    rest = words.Rest();
  }
  const HostText text;
  std::string_view word;
  const QuerySpec* key = nullptr;  // null for an unknown key
  std::string_view rest;
};

// With PELDO16_DEBUG: what the line does other than it seems, on standard
// error and as "fehler" 15; the line itself goes on as ever.
void ReportFindings(long call, const char* commandLine) {
  if (!commandLine)
    return;
  const std::string_view line(commandLine, strnlen(commandLine, 1 << 16));
  const std::vector<std::string> findings = CheckLine(line, Lib().CommandSeparator);
  if (!findings.empty())
    ReportFailure(FailureCode::LineFinding,
                  "call " + std::to_string(call) + ": '" + std::string(line) + "': " + Joined(findings),
                  false);
}

// The job a query that needs one asks, or null with the failure reported.
// The jobless keys have been answered before: asking them resets nothing.
PrintJob* OpenQueryJob(const QueryWords& q) {
  StartCall();
  if (RefuseInheritedJob("a query"))
    return nullptr;
  PrintJob* w = OpenJob();
  if (!w) {
    ReportFailure(FailureCode::NoJob, "no job is open for the query '" + std::string(q.word) +
                                          "'; send \"begin\" first");
    return nullptr;
  }
  return w;
}

// Answers a query; nothing when it needs a job and none is open (the
// failure is reported). An unknown key answers nothing and 0, with a job.
std::optional<int32_t> AnswerQuery(const char* query, std::string& answer) {
  const QueryWords q(query);
  PrintJob* job = nullptr;
  if (!q.key || q.key->needsJob) {
    job = OpenQueryJob(q);
    if (!job)
      return std::nullopt;
  }
  return q.key ? Answer(*q.key, job, q.rest, answer) : 0;
}

}  // namespace

void ReleaseJobWindow() {
  LibraryState& lib = Lib();
  if (lib.JobState != JobState::Open)
    return;
  lib.JobState = JobState::Released;
  if (WindowPart* windows = LoadedWindows())
    windows->ReleaseJobWindows();
}

}  // namespace peldo

using namespace peldo;

PELDO_EXPORT int32_t PELDO_ENTRY(_PRNCOM)(const char* commandLine) {
  ExportLock lock("_PRNCOM");
  if (!lock.Allowed())
    return -1;
  StartCall();
  if (RefuseInheritedJob("_PRNCOM"))
    return -1;
  // The host's lines, counted so that what PELDO16_DEBUG tells can be found.
  static long calls = 0;
  ++calls;
  try {
    if (DebugEnabledWatched())
      ReportFindings(calls, commandLine);
    const int32_t result = PrnCom(commandLine);
    if (result == -1)
      DebugLine(HostString(commandLine), "refused: " + LastFailure().reason);
    return result;
  } catch (...) {
    // An operation failed inside the interpreter: the line is not done.
    DebugLine(HostString(commandLine), "refused: an operation failed");
    return -1;
  }
}

// The buffer is emptied whenever there is no answer (no job open, unknown
// key), so a host never reads the answer of an earlier query as this one's.
PELDO_EXPORT int32_t PELDO_ENTRY(_GETPRNS)(const char* query, char buffer[256]) {
  CopyToHost(buffer, "");
  // Why a call failed may be asked from any thread, also while another one
  // holds the library.
  if (IsFailureQuery(query)) {
    const Failure f = LastFailure();
    CopyToHost(buffer, FittedReason(f.reason, kMaxText));
    return static_cast<int32_t>(f.code);
  }
  ExportLock lock("_GETPRNS");
  if (!lock.Allowed())
    return -1;
  try {
    std::string answer;
    const std::optional<int32_t> result = AnswerQuery(query, answer);
    if (!result)
      return -1;
    CopyToHost(buffer, answer);
    return *result;
  } catch (...) {
    CopyToHost(buffer, "");
    return -1;
  }
}

PELDO_EXPORT int32_t PELDO_ENTRY(_GETPRN)(const char* query) {
  if (IsFailureQuery(query))
    return static_cast<int32_t>(LastFailure().code);
  ExportLock lock("_GETPRN");
  if (!lock.Allowed())
    return -1;
  try {
    std::string answer;
    return AnswerQuery(query, answer).value_or(-1);
  } catch (...) {
    return -1;
  }
}

PELDO_EXPORT int32_t PELDO_ENTRY(_PRNTEXT)(int16_t xMm, int16_t widthMm, const char* text) {
  ExportLock lock("_PRNTEXT");
  if (!lock.Allowed())
    return -1;
  StartCall();
  if (RefuseInheritedJob("_PRNTEXT"))
    return -1;
  try {
    PrintJob* w = OpenJob();
    if (!w) {
      ReportFailure(FailureCode::NoJob, "no job is open for a text; send \"begin\" first");
      return -1;
    }
    PrintJob::BusyScope busy(*w);
    const HostText hostText(text);
    w->TextOutput(xMm, widthMm, hostText.view());
    return 0;
  } catch (...) {
    return -1;
  }
}

PELDO_EXPORT int32_t PELDO_ENTRY(_PRNDRAW)(const char* kind, int16_t x1Mm, int16_t y1Mm, int16_t x2Mm,
                              int16_t y2Mm) {
  ExportLock lock("_PRNDRAW");
  if (!lock.Allowed())
    return -1;
  StartCall();
  if (RefuseInheritedJob("_PRNDRAW"))
    return -1;
  try {
    PrintJob* w = OpenJob();
    if (!w) {
      ReportFailure(FailureCode::NoJob, "no job is open for a drawing; send \"begin\" first");
      return -1;
    }
    PrintJob::BusyScope busy(*w);
    w->DrawShape(HostString(kind), x1Mm, y1Mm, x2Mm, y2Mm);
    return 0;
  } catch (...) {
    return -1;
  }
}

PELDO_EXPORT void PELDO_ENTRY(_PRNGOXY)(int16_t xMm, int16_t yMm) {
  ExportLock lock("_PRNGOXY");
  if (!lock.Allowed())
    return;
  StartCall();
  if (RefuseInheritedJob("_PRNGOXY"))
    return;
  try {
    PrintJob* w = OpenJob();
    if (!w)
      return;
    PrintJob::BusyScope busy(*w);
    w->GoXY(xMm, yMm);
  } catch (...) {
  }
}

// The separator is one byte; an empty (or NULL) string makes it NUL, so that
// no line is split any more.
PELDO_EXPORT void PELDO_ENTRY(_PRNSEP)(const char* separator) {
  ExportLock lock("_PRNSEP", false);
  Lib().CommandSeparator = separator ? separator[0] : '\0';
}
