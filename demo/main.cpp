// The demonstration program "test": its main form with the three sample
// jobs. Without a display (or with --unattended) it runs the jobs on its
// own and prints each, as the preview's print button does, to a PDF file.
#include "JobWindows.h"
#include "Main.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// click is a member pointer, so a job needs a form to run on: runUnattended calls it on MainForm,
// which main sets beforehand.
struct Job {
  const char* key;      // names the job on the command line and its PDF files
  const char* caption;  // the button's caption
  void (TMainForm::*click)();
};

// Options::jobs keeps pointers to these rows. The keys are also spelled out in usage and in the
// message for an unknown job, so a new row has to be added there too.
const Job kJobs[] = {
    {"test-2-seiten", "Test 2 Seiten", &TMainForm::Button1Click},
    {"test-haus", "Test Haus", &TMainForm::Button2Click},
    {"artikelliste", "Artikelliste", &TMainForm::Button3Click},
};

struct Options {
  bool unattended = false;
  QString outputDir;
  // In the order they run. A job given twice with --job stands here twice and runs twice.
  std::vector<const Job*> jobs;
  bool landscape = false;
  // 0 leaves the form's AfterArticleLine unset, so nothing is cancelled.
  int cancelAfter = 0;
  std::string trace;
};

void usage(std::FILE* out) {
  std::fputs(
      "Usage: test [options]\n"
      "Shows the main form of the demonstration program. Without a display the\n"
      "three sample jobs run unattended and are printed to PDF files.\n"
      "\n"
      "  --unattended DIR    run the jobs without the form; print each whole job\n"
      "                      to DIR/<job>-<n>.pdf through the built-in PDF printer\n"
      "                      (default DIR without a display: demo-output)\n"
      "  --job NAME          run only this job (test-2-seiten, test-haus,\n"
      "                      artikelliste); may be given more than once\n"
      "  --quer              select \"Quer\" in \"Ausrichtung\" at the start\n"
      "  --cancel-after K    press the progress window's cancel button after K\n"
      "                      article lines of the article list\n"
      "  --trace FILE        write every call the jobs make to FILE\n"
      "  --help              show this text\n",
      out);
}

// Returns the exit code 2 for wrong options or an unusable folder, so a caller can report and
// leave in one statement; 1 is kept for jobs that failed.
int fail(const std::string& message) {
  std::fprintf(stderr, "test: %s\n", message.c_str());
  return 2;
}


// A set, so that the names found before a job can be subtracted from those found after it.
QSet<QString> pdfsOf(const QDir& dir, const char* key) {
  const QStringList names = dir.entryList({QString::fromLatin1(key) + "-*.pdf"}, QDir::Files);
  return QSet<QString>(names.begin(), names.end());
}

// Presses the progress window's cancel button, as the user would.
void pressCancel() {
  // Press also returns false for the null that FindProgress gives when there is no window, so one
  // message covers both cases and the job goes on.
  if (!jobwindows::Press(jobwindows::FindProgress(), "button"))
    std::fprintf(stderr, "test: the progress window has no cancel button to press\n");
}

// Runs each chosen job by calling its click method, printing the preview it leaves and looking for
// new PDF names in the folder. A job that fails is counted and the next one still runs; one
// failure is enough for the exit code 1.
int runUnattended(const Options& options) {
  QDir dir(options.outputDir);
  if (!dir.mkpath(".") )
    return fail("cannot create the output folder '" + options.outputDir.toStdString() + "'");
  const QString folder = dir.absolutePath();
  int failures = 0;
  for (const Job* job : options.jobs) {
    // The built-in PDF printer is the default printer and writes here; both
    // are read when the job selects its printer and begins its document.
    qputenv("PRINTER", "PDF");
    // The name has to fit the pattern in pdfsOf: for test-haus it ends in "/test-haus-%n.pdf", and
    // the search is for "test-haus-*.pdf".
    qputenv("PELDO16_PDF_OUTPUT", (folder + "/" + job->key + "-%n.pdf").toLocal8Bit());
    // Taken before the job starts, so that files left by an earlier run are not reported as its
    // output.
    const QSet<QString> before = pdfsOf(dir, job->key);

    (MainForm->*(job->click))();
    jobwindows::ProcessEvents();
    if (!jobwindows::PrintPreview()) {
      std::fprintf(stderr, "test: %s: no preview with a print button after \"end\"\n", job->caption);
      ++failures;
      continue;
    }
    // A QSet has no order, so the names are sorted for a stable listing. They sort as text:
    // "test-haus-10.pdf" comes before "test-haus-2.pdf".
    QStringList written = (pdfsOf(dir, job->key) - before).values();
    written.sort();
    if (written.isEmpty()) {
      std::fprintf(stderr, "test: %s: printing wrote no PDF file into %s\n", job->caption,
                   folder.toLocal8Bit().constData());
      ++failures;
      continue;
    }
    for (const QString& name : written)
      std::printf("%s: %s\n", job->caption, dir.absoluteFilePath(name).toLocal8Bit().constData());
    // Into a pipe or file stdout is buffered; flushing after each job shows its files even if a
    // later job hangs.
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

// The options are read before any Qt object exists, so --help and wrong options end the program
// without needing a display.
int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the argument after the option and moves i past it, so that the loop does not read it
    // as an option itself. Ends the program with 2 when none is left.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "test: %s needs %s\n", a.c_str(), what);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return 0;
    } else if (a == "--unattended") {
      options.unattended = true;
      options.outputDir = QString::fromLocal8Bit(value("a folder"));
    } else if (a == "--job") {
      const std::string name = value("a job name");
      const Job* found = nullptr;
      for (const Job& j : kJobs)
        if (name == j.key)
          found = &j;
      if (!found)
        return fail("unknown job '" + name + "' (known: test-2-seiten, test-haus, artikelliste)");
      options.jobs.push_back(found);
    } else if (a == "--quer") {
      options.landscape = true;
    } else if (a == "--cancel-after") {
      const char* v = value("a number of lines");
      char* end = nullptr;
      const long k = std::strtol(v, &end, 10);
      // Refuses text without digits, trailing characters such as the x in "12x", and numbers
      // outside 1 to 1000000. On overflow strtol returns a limit of long, which the range also
      // refuses, so the cast to int below loses nothing.
      if (end == v || *end || k < 1 || k > 1000000)
        return fail(std::string("--cancel-after needs a whole number of lines, not '") + v + "'");
      options.cancelAfter = static_cast<int>(k);
    } else if (a == "--trace") {
      options.trace = value("a file name");
    } else {
      std::fprintf(stderr, "test: unknown option '%s'\n", a.c_str());
      usage(stderr);
      return 2;
    }
  }
  if (options.jobs.empty())
    for (const Job& j : kJobs)
      options.jobs.push_back(&j);

  // Both must come before QApplication, whose constructor picks the platform and may already print
  // the notices.
  jobwindows::ChooseQtPlatform();
  jobwindows::QuietPlatformNotices();
  QApplication app(argc, argv);
  // The platform name is known only once the application object exists. With --unattended given,
  // its folder is kept.
  if (!jobwindows::HasDisplay() && !options.unattended) {
    options.unattended = true;
    options.outputDir = QStringLiteral("demo-output");
  }
  if (!options.trace.empty()) {
    SetCallTrace(options.trace);
  }

  // Declared after app, so it is destroyed before it, as Qt requires of widgets.
  TMainForm form;
  MainForm = &form;
  if (options.landscape)
    form.RAusrichtung->SetItemIndex(1);
  if (options.cancelAfter > 0) {
    const int k = options.cancelAfter;
    // Compares for equality, so lines sent after the cancel do not press the button again.
    form.AfterArticleLine = [k](int sent) {
      if (sent == k)
        pressCancel();
    };
  }

  int status = 0;
  if (options.unattended) {
    status = runUnattended(options);
  } else {
    form.show();
    status = app.exec();
  }
  // Runs while the form and the application still exist, since it closes windows and handles their
  // events.
  jobwindows::CloseAll();
  MainForm = nullptr;
  SetCallTrace({});
  return status;
}
