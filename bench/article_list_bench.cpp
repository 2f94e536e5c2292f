// peldo-bench: runs the demonstration program's article list with a given
// number of article lines and measures one scenario per process, so that
// the peak memory belongs to that scenario alone.
//
//   pdf      record the job, then print it whole to a PDF file (the preview's
//            print button)
//   preview  record the job and show its preview, go to the last page and
//            back to the first, and change the zoom once
//
// Prints one line of key=value pairs: the times in milliseconds and the
// peak resident memory in KiB.
#include "JobWindows.h"
#include "Main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QScrollBar>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

long peakRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;  // KiB on Linux
}

int fail(const char* what) {
  std::fprintf(stderr, "peldo-bench: %s\n", what);
  return 1;
}

// Times one press of a preview button, the redraw of the page included.
double timePress(QWidget* preview, const char* name, bool* ok) {
  const Clock::time_point t = Clock::now();
  *ok = jobwindows::Press(preview, name) && *ok;
  QCoreApplication::processEvents();
  return msSince(t);
}

QString pageStatus(QWidget* preview) {
  QWidget* panel = preview->findChild<QWidget*>("SeitenPanel");
  return panel ? panel->property("text").toString() : QString();
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point start = Clock::now();
  long lines = 1001;
  std::string mode = "pdf";
  std::string outDir = ".";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--lines"))
      lines = std::strtol(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--mode"))
      mode = argv[i + 1];
    else if (!std::strcmp(argv[i], "--output"))
      outDir = argv[i + 1];
  }
  if (lines < 1 || (mode != "pdf" && mode != "preview"))
    return fail("usage: peldo-bench --lines N --mode pdf|preview [--output DIR]");

  qputenv("PRINTER", "PDF");
  qputenv("PELDO16_PDF_OUTPUT", (QDir(QString::fromStdString(outDir)).absolutePath() +
                                 "/bench-" + QString::number(lines) + "-%n.pdf").toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  jobwindows::QuietPlatformNotices();
  QApplication app(argc, argv);

  TMainForm form;
  MainForm = &form;
  form.ArticleLineCount = static_cast<int>(lines);

  Clock::time_point t = Clock::now();
  form.ArticleListJob();  // recording, then "end" shows page 1
  jobwindows::ProcessEvents();
  const double jobMs = msSince(t);
  QWidget* preview = jobwindows::FindPreview();
  if (!preview)
    return fail("no preview after \"end\"");
  const QString status = pageStatus(preview);

  std::printf("lines=%ld mode=%s job_ms=%.1f", lines, mode.c_str(), jobMs);
  bool ok = true;
  if (mode == "pdf") {
    t = Clock::now();
    ok = jobwindows::PrintPreview();
    std::printf(" print_ms=%.1f", msSince(t));
  } else {
    const double lastMs = timePress(preview, "btLast", &ok);
    const QString lastStatus = pageStatus(preview);
    const double firstMs = timePress(preview, "btFirst", &ok);
    // One zoom step, as the user picks it from the list.
    auto* zoom = preview->findChild<QComboBox*>("Zoomlist");
    double zoomMs = -1;
    if (zoom) {
      t = Clock::now();
      zoom->setCurrentIndex(zoom->currentIndex() == 5 ? 6 : 5);  // 50 %
      QCoreApplication::processEvents();
      zoomMs = msSince(t);
    } else {
      ok = false;
    }
    std::printf(" last_ms=%.1f first_ms=%.1f zoom_ms=%.1f", lastMs, firstMs, zoomMs);
    std::printf(" status_last=\"%s\"", lastStatus.toUtf8().constData());
  }
  jobwindows::CloseAll();
  MainForm = nullptr;
  std::printf(" status=\"%s\" wall_ms=%.1f peak_rss_kib=%ld\n", status.toUtf8().constData(),
              msSince(start), peakRssKiB());
  return ok ? 0 : fail("a preview button could not be pressed");
}
