// peldo-print: a command-line host of the library. It reads command lines
// from job files or standard input and sends each to the library, so that a
// shell script, or a program in any language, can print formatted pages.
#include "JobWindows.h"
#include "Progress.h"
#include "peldo16.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "Usage: peldo-print [options] [JOBFILE...]\n"
    "Sends every line of the job files (standard input when none is named, or\n"
    "for \"-\") to the print library as a command line.\n"
    "\n"
    "Lines of a job file:\n"
    "  COMMAND             sent as it stands: begin, font;arial;f;14, T;20;100;Text,\n"
    "                      lf;2, ff, end, ...\n"
    "  ?QUERY              asks for a value and writes the answer to standard\n"
    "                      output: its text, a tab, its number. Keys: zre (lines\n"
    "                      left on the page), seite, posx, posy, pos, texth, textl,\n"
    "                      textls;TEXT, abbruch, schrift, fehler (why the last job\n"
    "                      failed), ausgabe (where it went), pruefe;LINE (what a\n"
    "                      line would do), drucker;N (printer N; -1 the default);\n"
    "                      see peldo16(3)\n"
    "  # text, empty line  ignored\n"
    "\n"
    "Options:\n"
    "  -d, -P, --printer NAME  print on this printer: a CUPS queue, or PDF for the\n"
    "                      built-in PDF printer (names in any case; the job's\n"
    "                      \"printer;-1\" selects it)\n"
    "  --output FILE       the PDF file to write; implies --printer PDF. A %n in\n"
    "                      the name becomes the first number whose file is new;\n"
    "                      \"-\" writes the PDF to standard output (the answers to\n"
    "                      queries then go to standard error)\n"
    "  -n, --copies N      print N copies, on a CUPS queue\n"
    "  -t, --title TITLE   the document's title (the CUPS job name), as a first\n"
    "                      line \"titel;TITLE\" sets it\n"
    "  -o, --option NAME=VALUE  a CUPS job option passed to the queue, such as\n"
    "                      sides=two-sided-long-edge or media=A5 (more than once\n"
    "                      for several); without, the queue's defaults hold\n"
    "  --preview           after the \"end\" of a recorded job, show its preview and\n"
    "                      wait until it is closed (the default with a display)\n"
    "  --print             after the \"end\" of a recorded job, print the whole job\n"
    "                      as the preview's print button does (the default without\n"
    "                      a display)\n"
    "  --list-printers     list the printers, and which one is the default and why\n"
    "  --check             read the job files without printing anything and report,\n"
    "                      as FILE:LINE: message, every line that does other than it\n"
    "                      seems: unknown command words, words that are no number\n"
    "                      where one is read, numbers past 16 bits, lines past 255\n"
    "                      characters, faces that are not installed, pictures that\n"
    "                      cannot be read; exit status 1 when anything was found\n"
    "  --version           show the version\n"
    "  --help              show this text\n"
    "\n"
    "A job that starts with \"begin;1\" prints directly and shows no preview.\n"
    "Exit status: 0 when every line was taken, 1 when the library refused a line\n"
    "or a job could not be printed, 2 for a wrong option or an unreadable file.\n";

enum class AfterEnd { Default, Preview, Print };

struct Options {
  std::string printer;
  std::string output;
  std::string title;
  bool titleGiven = false;
  int copies = 0;                    // 0: not asked for
  std::vector<std::string> cupsOptions;  // name=value
  AfterEnd afterEnd = AfterEnd::Default;
  bool listPrinters = false;
  bool check = false;
  std::vector<std::string> files;
};

struct Input {
  std::string name;  // as the messages show it
  std::FILE* file = nullptr;
};

int usageError(const std::string& message) {
  std::fprintf(stderr, "peldo-print: %s\nTry 'peldo-print --help'.\n", message.c_str());
  return 2;
}


// The command word as the library matches it: up to the first separator,
// A to Z turned into a to z.
std::string commandWord(const std::string& line) {
  std::string word = line.substr(0, line.find(';'));
  for (char& c : word)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return word;
}

// The library's answer to a query about its printers.
struct PrinterAnswer {
  std::string text;
  int32_t number;
};
PrinterAnswer askPrinters(const std::string& query) {
  char text[256] = {0};
  const int32_t number = _GETPRNS(query.c_str(), text);
  return {text, number};
}

// The printers with their numbers for "printer;n", and the default with the
// library's own reason for it. A print server that does not answer is told,
// as lpstat tells it: exit status 1.
int listPrinters() {
  const PrinterAnswer count = askPrinters("drucker");
  if (!count.text.empty()) {
    std::fprintf(stderr, "peldo-print: %s\n", count.text.c_str());
    return 1;
  }
  const PrinterAnswer chosen = askPrinters("drucker;-1");
  std::string chosenName = "none";
  std::printf("%-5s %-24s %s\n", "n", "NAME", "KIND");
  for (int32_t i = 0; i < count.number; ++i) {
    const PrinterAnswer printer = askPrinters("drucker;" + std::to_string(i));
    const char* kind = printer.number == 2   ? "built-in: PDF files (PELDO16_PDF_OUTPUT)"
                       : printer.number == 3 ? "built-in: PNG pages (PELDO16_PNG_OUTPUT)"
                                             : "CUPS queue";
    if (i == chosen.number)
      chosenName = printer.text;
    std::printf("%-5d %-24s %s%s\n", i, printer.text.c_str(), kind, i == chosen.number ? ", the default" : "");
  }
  std::printf("default (printer;-1): %s (%s)\n", chosenName.c_str(), chosen.text.c_str());
  return 0;
}

// --output -: the PDF is written to a folder of ours, then copied to
// standard output once all input is done.
class StandardOutputPdf {
 public:
  bool Start() {
    if (!dir_.isValid())
      return false;
    qputenv("PELDO16_PDF_OUTPUT", QFile::encodeName(dir_.filePath("job-%n.pdf")));
    return true;
  }
  // False (with the reason told) when there is not exactly one PDF to copy.
  bool Finish(bool jobFailed) {
    const QStringList pdfs = QDir(dir_.path()).entryList({"job-*.pdf"}, QDir::Files, QDir::Name);
    if (pdfs.isEmpty())
      return jobFailed;  // the failure was told already
    if (pdfs.size() > 1) {
      std::fprintf(stderr, "peldo-print: the input printed %d jobs; standard output takes one PDF\n",
                   static_cast<int>(pdfs.size()));
      return false;
    }
    QFile pdf(dir_.filePath(pdfs.first()));
    QFile out;
    if (!pdf.open(QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly)) {
      std::fprintf(stderr, "peldo-print: cannot write the PDF to standard output\n");
      return false;
    }
    while (!pdf.atEnd()) {
      const QByteArray chunk = pdf.read(1 << 16);
      if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
        std::fprintf(stderr, "peldo-print: cannot write the PDF to standard output: %s\n",
                     std::strerror(errno));
        return false;
      }
    }
    return out.flush();
  }

 private:
  QTemporaryDir dir_;
};

// Hands each line of one input to 'line' with its place ("FILE:LINE"),
// without its line end; false when reading it failed.
template <typename LineFn>
bool ForEachLine(const Input& in, LineFn line) {
  std::string text;
  long number = 0;
  int c = 0;
  for (;;) {
    text.clear();
    while ((c = std::fgetc(in.file)) != EOF && c != '\n')
      text += static_cast<char>(c);
    if (c == EOF && text.empty())
      break;
    ++number;
    if (!text.empty() && text.back() == '\r')
      text.pop_back();
    line(in.name + ":" + std::to_string(number), text);
    if (c == EOF)
      break;
  }
  if (std::ferror(in.file)) {
    std::fprintf(stderr, "peldo-print: cannot read job file '%s': %s\n", in.name.c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}

// --check: each line is asked about, never sent; the library's reading of
// it (the command table) says what it would do.
class Checker {
 public:
  // Checks the lines of one input; false when reading it failed.
  bool Run(const Input& in) {
    return ForEachLine(in, [this](const std::string& where, const std::string& text) { Line(where, text); });
  }
  bool Found() const { return found_; }

 private:
  void Line(const std::string& where, const std::string& line) {
    if (line.empty() || line[0] == '#' || line[0] == '?')
      return;
    char findings[256] = {0};
    if (_GETPRNS(("pruefe;" + line).c_str(), findings) > 0) {
      std::printf("%s: %s\n", where.c_str(), findings);
      found_ = true;
    } else if (line.size() > 255 && CharacterCount(line) > 255) {
      std::printf("%s: the line is longer than 255 characters: the rest is dropped\n", where.c_str());
      found_ = true;
    }
  }
  // The asking line is longer by its key: a line the library would cut is
  // told here.
  static size_t CharacterCount(const std::string& line) {
    size_t n = 0;
    for (unsigned char c : line)
      n += (c & 0xC0) != 0x80;
    return n;
  }
  bool found_ = false;
};

class Host {
 public:
  Host(AfterEnd afterEnd, std::FILE* answers) : afterEnd_(afterEnd), answers_(answers) {}

  // Sends the lines of one input; false when reading it failed.
  bool Run(const Input& in) {
    return ForEachLine(in, [this](const std::string& where, const std::string& text) { Line(where, text); });
  }

  // Called once all input is read.
  void Finish() {
    // A job whose "end" failed stays open in the library; its cause is told.
    if (!endFailed_ && _GETPRN("seite") != -1) {
      std::fprintf(stderr,
                   "peldo-print: the input ended while a job was still open (no \"end\"); "
                   "nothing of it is printed\n");
      failed_ = true;
    }
  }

  bool Failed() const { return failed_; }

  // How messages name the PDF file of a job, when not by its path.
  std::string outputShownAs;

 private:
  void Line(const std::string& where, const std::string& line) {
    if (line.empty() || line[0] == '#')
      return;
    if (line.find('\0') != std::string::npos) {
      complain(where, "the line holds a NUL byte; the library reads it only up to there");
    }
    if (line[0] == '?') {
      Query(where, line.substr(1));
      return;
    }
    if (line.size() > 255)
      complain(where, "the line is longer than 255 bytes; the library reads the first 255");
    const std::string word = commandWord(line);
    const int32_t result = _PRNCOM(line.c_str());
    endFailed_ = false;
    if (result == -1 && word == "end" && JobFailed()) {
      endFailed_ = true;
      return;
    }
    if (result == -1) {
      if (word == "begin")
        complain(where, "the job could not be started ('" + line + "'): " + Reason());
      else
        complain(where, "no job is open, the line was not taken ('" + line + "'); send \"begin\" first");
      failed_ = true;
      return;
    }
    if (word == "end")
      AfterJob(where);
  }

  // The library's reason for the last failure.
  static std::string Reason() {
    char reason[256] = {0};
    _GETPRNS("fehler", reason);
    return reason;
  }

  // After a job: one line naming the cause when it was not printed (true),
  // else where it went.
  bool JobFailed() {
    ProgressLine::ClearShown();
    if (_GETPRN("fehler") != 0) {
      std::fprintf(stderr, "peldo-print: %s\n", Reason().c_str());
      failed_ = true;
      return true;
    }
    char where[256] = {0};
    const int32_t kind = _GETPRNS("ausgabe", where);
    const std::string to = where;
    if (kind == 2) {
      const std::string queue = to.substr(0, to.rfind('-'));
      std::fprintf(stderr, "peldo-print: printed on '%s' as job %s\n", queue.c_str(), to.c_str());
    } else if (kind == 1) {
      std::fprintf(stderr, "peldo-print: printed to '%s'\n",
                   outputShownAs.empty() ? to.c_str() : outputShownAs.c_str());
    }
    return false;
  }

  void Query(const std::string& where, const std::string& query) {
    char answer[256] = {0};
    const int32_t value = _GETPRNS(query.c_str(), answer);
    if (value == -1 && _GETPRN("seite") == -1)
      complain(where, "no job is open to answer '?" + query + "'");
    std::fprintf(answers_, "%s\t%d\n", answer, value);
    std::fflush(answers_);
  }

  // After "end": a recorded job now shows its preview.
  void AfterJob(const std::string& where) {
    jobwindows::ProcessEvents();
    QWidget* preview = jobwindows::FindPreview();
    if (!preview) {
      JobFailed();  // printed directly: say where to
      return;
    }
    if (afterEnd_ == AfterEnd::Print) {
      if (!jobwindows::PrintPreview()) {
        complain(where, "the job's preview could not be printed");
        failed_ = true;
      } else {
        JobFailed();
      }
    } else {
      jobwindows::WaitUntilClosed(preview);
      jobwindows::ProcessEvents();
      JobFailed();  // printed from the preview, cancelled, or only looked at
    }
  }

  void complain(const std::string& where, const std::string& what) {
    ProgressLine::ClearShown();
    std::fprintf(stderr, "peldo-print: %s: %s\n", where.c_str(), what.c_str());
  }

  AfterEnd afterEnd_;
  std::FILE* answers_;  // where the answers to queries go
  bool failed_ = false;
  bool endFailed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool onlyFiles = false;
  struct Valued {
    const char* name;
    const char* needs;
  };
  const Valued kValued[] = {{"--printer", "a printer name"}, {"-d", "a printer name"},
                            {"-P", "a printer name"},        {"--output", "a file name"},
                            {"--copies", "a number"},        {"-n", "a number"},
                            {"--title", "a title"},          {"-t", "a title"},
                            {"--option", "NAME=VALUE"},      {"-o", "NAME=VALUE"}};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (onlyFiles || a == "-" || a.empty() || a[0] != '-') {
      options.files.push_back(a);
      continue;
    }
    if (a == "--") {
      onlyFiles = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("peldo-print %s\n", PELDO_VERSION);
      return 0;
    }
    if (a == "--list-printers") {
      options.listPrinters = true;
      continue;
    }
    if (a == "--check") {
      options.check = true;
      continue;
    }
    if (a == "--preview" || a == "--print") {
      const AfterEnd wanted = a == "--preview" ? AfterEnd::Preview : AfterEnd::Print;
      if (options.afterEnd != AfterEnd::Default && options.afterEnd != wanted)
        return usageError("--preview and --print exclude each other");
      options.afterEnd = wanted;
      continue;
    }
    const Valued* option = nullptr;
    for (const Valued& v : kValued) {
      const std::string n = v.name;
      const bool isLong = n.size() > 2;
      if (a == n || (isLong && a.rfind(n + "=", 0) == 0) || (!isLong && a.rfind(n, 0) == 0)) {
        option = &v;
        break;
      }
    }
    if (!option)
      return usageError("unknown option '" + a + "'");
    // The value: the next argument, or what follows "=" (--title=x) or the
    // letter (-dPDF, -n2).
    const std::string name = option->name;
    std::string value;
    if (a.size() > name.size()) {
      value = a.substr(name.size() + (name.size() > 2 ? 1 : 0));
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      return usageError(name + " needs " + option->needs);
    }
    if (name == "--printer" || name == "-d" || name == "-P") {
      options.printer = value;
    } else if (name == "--output") {
      options.output = value;
    } else if (name == "--title" || name == "-t") {
      options.title = value;
      options.titleGiven = true;
    } else if (name == "--copies" || name == "-n") {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || n < 1 || n > 999)
        return usageError("the number of copies must be 1 to 999, not '" + value + "'");
      options.copies = static_cast<int>(n);
    } else {
      const size_t eq = value.find('=');
      if (eq == 0 || eq == std::string::npos || value.find_first_of(" \t\"'\\") != std::string::npos)
        return usageError("a CUPS option is NAME=VALUE without blanks or quotes, not '" + value + "'");
      options.cupsOptions.push_back(value);
    }
  }
  const bool toStandardOutput = options.output == "-";
  if (options.files.empty())
    options.files.push_back("-");
  if (!options.output.empty()) {
    if (!options.printer.empty() && QString::fromStdString(options.printer).compare("PDF", Qt::CaseInsensitive) != 0)
      return usageError("--output writes a PDF file; it goes with --printer PDF, not '" +
                        options.printer + "'");
    options.printer = "PDF";
  }

  // Open every input first, so that a job is not half sent when a later
  // file cannot be read.
  std::vector<Input> inputs;
  if (!options.listPrinters) {
    for (const std::string& name : options.files) {
      Input in;
      if (name == "-") {
        in.name = "standard input";
        in.file = stdin;
      } else {
        in.name = name;
        in.file = std::fopen(name.c_str(), "rb");
        if (!in.file) {
          std::fprintf(stderr, "peldo-print: cannot read job file '%s': %s\n", name.c_str(),
                       std::strerror(errno));
          return 2;
        }
      }
      inputs.push_back(in);
    }
  }

  jobwindows::ChooseQtPlatform();
  jobwindows::QuietPlatformNotices();
  QApplication app(argc, argv);
  if (options.listPrinters)
    return listPrinters();
  if (options.check) {
    Checker checker;
    bool readFailed = false;
    for (const Input& in : inputs) {
      readFailed = !checker.Run(in) || readFailed;
      if (in.file != stdin)
        std::fclose(in.file);
    }
    WEP(0);
    return readFailed ? 2 : checker.Found() ? 1 : 0;
  }
  if (options.afterEnd == AfterEnd::Default)
    options.afterEnd = jobwindows::HasDisplay() ? AfterEnd::Preview : AfterEnd::Print;
  if (options.afterEnd == AfterEnd::Preview && !jobwindows::HasDisplay())
    return usageError("--preview needs a display (DISPLAY or WAYLAND_DISPLAY)");

  if (!options.printer.empty()) {
    // The library's default printer, what "printer;-1" selects: the library
    // matches the name as CUPS does, and a job on a printer it cannot find
    // fails with its reason (no such queue, a server that does not answer).
    qputenv("PRINTER", QByteArray::fromStdString(options.printer));
    qunsetenv("LPDEST");
  }
  if (options.copies > 1 || !options.cupsOptions.empty()) {
    const int32_t chosen = askPrinters("drucker;-1").number;
    const PrinterAnswer printer = chosen >= 0 ? askPrinters("drucker;" + std::to_string(chosen)) : PrinterAnswer{};
    if (printer.number == 2 || printer.number == 3)
      return usageError("copies and CUPS options need a CUPS queue; the printer is the built-in " + printer.text +
                        " printer");
  }
  // The library hands these to CUPS with every job, over its own choices.
  std::string jobOptions;
  if (options.copies > 0)
    jobOptions = "copies=" + std::to_string(options.copies);
  for (const std::string& o : options.cupsOptions)
    jobOptions += (jobOptions.empty() ? "" : " ") + o;
  if (!jobOptions.empty())
    qputenv("PELDO16_CUPS_OPTIONS", QByteArray::fromStdString(jobOptions));

  StandardOutputPdf standardOutput;
  if (toStandardOutput) {
    if (!standardOutput.Start()) {
      std::fprintf(stderr, "peldo-print: cannot make a temporary folder for the PDF\n");
      return 1;
    }
  } else if (!options.output.empty()) {
    qputenv("PELDO16_PDF_OUTPUT", QByteArray::fromStdString(options.output));
  }
  if (options.titleGiven)
    _PRNCOM(("titel;" + options.title).c_str());

  ProgressLine progress;
  Host host(options.afterEnd, toStandardOutput ? stderr : stdout);
  if (toStandardOutput)
    host.outputShownAs = "standard output";
  bool readFailed = false;
  for (const Input& in : inputs) {
    if (!host.Run(in))
      readFailed = true;
    if (in.file != stdin)
      std::fclose(in.file);
    if (readFailed)
      break;
  }
  host.Finish();
  progress.Clear();
  jobwindows::CloseAll();
  WEP(0);
  bool failed = host.Failed();
  if (toStandardOutput && !readFailed && !standardOutput.Finish(failed))
    failed = true;
  if (readFailed)
    return 2;
  return failed ? 1 : 0;
}
