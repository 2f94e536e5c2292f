// peldo-print: a command-line host of the library. It reads command lines
// from job files or standard input and sends each to the library, so that a
// shell script, or a program in any language, can print formatted pages.
#include "JobWindows.h"
#include "peldo16.h"

#include <QApplication>
#include <QPrinterInfo>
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
    "  ?QUERY              asks for a value (?zre, ?seite, ?posy, ?textls;PLZ) and\n"
    "                      writes the answer to standard output: its text, a tab,\n"
    "                      its number\n"
    "  # text, empty line  ignored\n"
    "\n"
    "Options:\n"
    "  --printer NAME      print on this printer: a CUPS queue, or PDF for the\n"
    "                      built-in PDF printer (the job's \"printer;-1\" selects it)\n"
    "  --output FILE       the PDF file to write; implies --printer PDF. A %n in\n"
    "                      the name becomes the first number whose file is new\n"
    "  --preview           after the \"end\" of a recorded job, show its preview and\n"
    "                      wait until it is closed (the default with a display)\n"
    "  --print             after the \"end\" of a recorded job, print the whole job\n"
    "                      as the preview's print button does (the default without\n"
    "                      a display)\n"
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
  AfterEnd afterEnd = AfterEnd::Default;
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

// Every printer the library offers by name: the CUPS queues and its own.
bool knownPrinter(const std::string& name, std::string& known) {
  QStringList names = QPrinterInfo::availablePrinterNames();
  names.sort();
  names << "PDF";
  const char* png = std::getenv("PELDO16_PNG_PRINTER");
  if (png && *png && std::string(png) != "0")
    names << "PNG";
  known = names.join(", ").toStdString();
  return names.contains(QString::fromStdString(name));
}

class Host {
 public:
  explicit Host(AfterEnd afterEnd) : afterEnd_(afterEnd) {}

  // Sends the lines of one input; false when reading it failed.
  bool Run(const Input& in) {
    std::string line;
    long number = 0;
    int c = 0;
    for (;;) {
      line.clear();
      while ((c = std::fgetc(in.file)) != EOF && c != '\n')
        line += static_cast<char>(c);
      if (c == EOF && line.empty())
        break;
      ++number;
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      Line(in.name + ":" + std::to_string(number), line);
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
      std::fprintf(stderr, "peldo-print: printed to '%s'\n", to.c_str());
    }
    return false;
  }

  void Query(const std::string& where, const std::string& query) {
    char answer[256] = {0};
    const int32_t value = _GETPRNS(query.c_str(), answer);
    if (value == -1 && _GETPRN("seite") == -1)
      complain(where, "no job is open to answer '?" + query + "'");
    std::printf("%s\t%d\n", answer, value);
    std::fflush(stdout);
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
    std::fprintf(stderr, "peldo-print: %s: %s\n", where.c_str(), what.c_str());
  }

  AfterEnd afterEnd_;
  bool failed_ = false;
  bool endFailed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (onlyFiles || a == "-" || a.empty() || a[0] != '-') {
      options.files.push_back(a);
    } else if (a == "--") {
      onlyFiles = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("peldo-print %s\n", PELDO_VERSION);
      return 0;
    } else if (a == "--printer" || a == "--output") {
      if (i + 1 >= argc)
        return usageError(a + " needs " + (a == "--printer" ? "a printer name" : "a file name"));
      (a == "--printer" ? options.printer : options.output) = argv[++i];
    } else if (a == "--preview" || a == "--print") {
      const AfterEnd wanted = a == "--preview" ? AfterEnd::Preview : AfterEnd::Print;
      if (options.afterEnd != AfterEnd::Default && options.afterEnd != wanted)
        return usageError("--preview and --print exclude each other");
      options.afterEnd = wanted;
    } else {
      return usageError("unknown option '" + a + "'");
    }
  }
  if (options.files.empty())
    options.files.push_back("-");
  if (!options.output.empty()) {
    if (!options.printer.empty() && options.printer != "PDF")
      return usageError("--output writes a PDF file; it goes with --printer PDF, not '" +
                        options.printer + "'");
    options.printer = "PDF";
  }

  // Open every input first, so that a job is not half sent when a later
  // file cannot be read.
  std::vector<Input> inputs;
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

  jobwindows::ChooseQtPlatform();
  jobwindows::QuietPlatformNotices();
  QApplication app(argc, argv);
  if (options.afterEnd == AfterEnd::Default)
    options.afterEnd = jobwindows::HasDisplay() ? AfterEnd::Preview : AfterEnd::Print;
  if (options.afterEnd == AfterEnd::Preview && !jobwindows::HasDisplay())
    return usageError("--preview needs a display (DISPLAY or WAYLAND_DISPLAY)");

  if (!options.printer.empty()) {
    std::string known;
    if (!knownPrinter(options.printer, known))
      return usageError("there is no printer named '" + options.printer + "' (printers: " + known + ")");
    // The library's default printer, what "printer;-1" selects.
    qputenv("PRINTER", QByteArray::fromStdString(options.printer));
    qunsetenv("LPDEST");
  }
  if (!options.output.empty())
    qputenv("PELDO16_PDF_OUTPUT", QByteArray::fromStdString(options.output));

  Host host(options.afterEnd);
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
  jobwindows::CloseAll();
  WEP(0);
  if (readFailed)
    return 2;
  return host.Failed() ? 1 : 0;
}
