// peldo-bench: sends the article list with a given number of article lines
// and measures one scenario per process, so that the peak memory belongs to
// that scenario alone. It uses the library's public interface and finds the
// preview among the application's windows by their object names, so the
// same program measures any build of the library (run it with
// LD_LIBRARY_PATH set to another build's library folder).
//
//   direct         "begin;1": the job printed directly to the PDF printer
//   record         "begin": the job recorded, up to page 1 shown by "end"
//   preview-print  recorded, then printed whole from the preview's button
//   pages          recorded, then page changes (last, first, a middle page)
//                  and a zoom change, each timed on its own, several rounds
//
// Prints one line of key=value pairs: times in milliseconds (the median of
// the rounds for the page changes), the PDF's size in bytes, the peak
// resident memory in KiB and the library file that was measured.
//
// --host-window 1: the program first shows a window of its own with a text
// and an icon, as a desktop program has done long before it prints; the
// toolkit's fonts and image formats are then loaded before the job starts,
// and the job's time holds only what the library adds to such a host.
//
// --perf-ctl FIFO [--perf-ack FIFO]: switches a profiler's sampling on for
// exactly the timed parts ("perf record -D -1 --control fifo:CTL,ACK"), so a
// profile shows a page change without the recording before it.
#include "article_list.h"
#include "peldo16.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
  if (v.empty())
    return -1;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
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

// The control channel of "perf record --control": "enable" and "disable"
// lines, each answered with "ack" on the second channel when there is one.
class Profiler {
 public:
  void Open(const char* ctl, const char* ack) {
    if (ctl)
      ctl_ = ::open(ctl, O_WRONLY | O_CLOEXEC);
    if (ack)
      ack_ = ::open(ack, O_RDONLY | O_CLOEXEC);
  }
  void Enable() { send("enable\n"); }
  void Disable() { send("disable\n"); }

 private:
  void send(const char* command) {
    if (ctl_ < 0)
      return;
    if (::write(ctl_, command, std::strlen(command)) < 0)
      return;
    char reply[8];
    if (ack_ >= 0 && ::read(ack_, reply, sizeof reply) < 0)
      return;
  }
  int ctl_ = -1;
  int ack_ = -1;
};

Profiler profiler;

// The file the library was loaded from: a run against another build can
// show that it really measured that build.
std::string libraryFile() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&_PRNCOM), &info) && info.dli_fname)
    return info.dli_fname;
  return "?";
}

// Handles waiting events, deferred deletes included.
void processEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QWidget* findPreview() {
  QWidget* hidden = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->windowTitle() != QLatin1String("Seitenansicht") &&
        w->objectName() != QLatin1String("Seitenansicht"))
      continue;
    if (w->isVisible())
      return w;
    hidden = w;  // without a display the preview may stay unshown
  }
  return hidden;
}

bool press(QWidget* window, const char* name) {
  auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
  if (!button || !button->isEnabled())
    return false;
  button->click();
  return true;
}

QString pageStatus(QWidget* preview) {
  QWidget* panel = preview->findChild<QWidget*>(QStringLiteral("SeitenPanel"));
  return panel ? panel->property("text").toString() : QString();
}

// "Seite: 3 von 21" -> 3 and 21.
bool parseStatus(const QString& status, int* page, int* pages) {
  return std::sscanf(status.toUtf8().constData(), "Seite: %d von %d", page, pages) == 2;
}

// Times one press of a preview button, the redraw of the page included.
double timePress(QWidget* preview, const char* name, bool* ok) {
  profiler.Enable();
  const Clock::time_point t = Clock::now();
  *ok = press(preview, name) && *ok;
  processEvents();
  const double ms = msSince(t);
  profiler.Disable();
  return ms;
}

// The "go to page" button asks for the number in a modal dialog. The answer
// is typed in once the dialog runs; the time runs from its OK to the page
// shown, so the dialog's own building is not counted.
double timeGoTo(QWidget* preview, int page, bool* ok) {
  Clock::time_point t{};
  bool answered = false;
  std::function<void()> answer;
  answer = [&] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      for (QWidget* w : QApplication::topLevelWidgets())
        if ((dialog = qobject_cast<QInputDialog*>(w)) && dialog->isVisible())
          break;
        else
          dialog = nullptr;
    }
    if (!dialog) {
      QTimer::singleShot(1, answer);
      return;
    }
    dialog->setTextValue(QString::number(page));
    answered = true;
    profiler.Enable();
    t = Clock::now();
    dialog->accept();
  };
  QTimer::singleShot(0, answer);
  *ok = press(preview, "btGoTo") && *ok;
  processEvents();
  const double ms = msSince(t);
  if (!answered) {
    *ok = false;
    return -1;
  }
  profiler.Disable();
  return ms;
}

// One step of the zoom list, as a user picks it: 50 % and back to 100 %.
double timeZoom(QWidget* preview, bool* ok) {
  auto* zoom = preview->findChild<QComboBox*>(QStringLiteral("Zoomlist"));
  if (!zoom) {
    *ok = false;
    return -1;
  }
  const int to = zoom->currentText() == QLatin1String("50%") ? zoom->findText(QStringLiteral("100%"))
                                                             : zoom->findText(QStringLiteral("50%"));
  profiler.Enable();
  const Clock::time_point t = Clock::now();
  zoom->setCurrentIndex(to);
  processEvents();
  const double ms = msSince(t);
  profiler.Disable();
  return ms;
}

// The PDF the job wrote into the output folder (the newest, if several).
QFileInfo writtenPdf(const QString& dir, long lines) {
  QFileInfo newest;
  for (const QFileInfo& f :
       QDir(dir).entryInfoList({QStringLiteral("bench-%1-*.pdf").arg(lines)}, QDir::Files)) {
    if (!newest.exists() || f.lastModified() > newest.lastModified())
      newest = f;
  }
  return newest;
}

void closeAll() {
  if (QWidget* preview = findPreview())
    preview->close();
  QApplication::closeAllWindows();
  processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point start = Clock::now();
  long lines = 1001;
  int rounds = 5;
  std::string mode = "direct";
  std::string outDir = ".";
  const char* perfCtl = nullptr;
  const char* perfAck = nullptr;
  bool hostWindow = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--lines"))
      lines = std::strtol(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--mode"))
      mode = argv[i + 1];
    else if (!std::strcmp(argv[i], "--output"))
      outDir = argv[i + 1];
    else if (!std::strcmp(argv[i], "--rounds"))
      rounds = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--perf-ctl"))
      perfCtl = argv[i + 1];
    else if (!std::strcmp(argv[i], "--perf-ack"))
      perfAck = argv[i + 1];
    else if (!std::strcmp(argv[i], "--host-window"))
      hostWindow = std::atoi(argv[i + 1]) != 0;
  }
  const bool known = mode == "direct" || mode == "record" || mode == "preview-print" || mode == "pages";
  if (lines < 1 || rounds < 1 || !known)
    return fail("usage: peldo-bench --lines N --mode direct|record|preview-print|pages "
                "[--output DIR] [--rounds K] [--host-window 1] [--perf-ctl FIFO [--perf-ack FIFO]]");

  const QString out = QDir(QString::fromStdString(outDir)).absolutePath();
  qputenv("PRINTER", "PDF");
  qputenv("PELDO16_PDF_OUTPUT", (out + "/bench-" + QString::number(lines) + "-%n.pdf").toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  profiler.Open(perfCtl, perfAck);
  std::unique_ptr<QPushButton> hostButton;
  if (hostWindow) {
    hostButton = std::make_unique<QPushButton>(
        app.style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("Drucken"));
    hostButton->show();
    processEvents();
  }

  std::printf("lines=%ld mode=%s", lines, mode.c_str());
  bool ok = true;
  Clock::time_point t = Clock::now();
  // The job is profiled where it is what the mode measures.
  const bool profileJob = mode == "direct" || mode == "record";
  if (profileJob)
    profiler.Enable();
  t = Clock::now();
  bench::SendArticleList(lines, mode == "direct" ? "begin;1" : "begin");
  processEvents();
  std::printf(" job_ms=%.1f", msSince(t));
  if (profileJob)
    profiler.Disable();
  if (mode != "direct") {
    QWidget* preview = findPreview();
    if (!preview)
      return fail("no preview after \"end\"");
    int page = 0;
    int pages = 0;
    if (!parseStatus(pageStatus(preview), &page, &pages) || page != 1)
      return fail("the preview does not show page 1");
    std::printf(" pages=%d shown=%d", pages, preview->isVisible() ? 1 : 0);
    if (mode == "preview-print") {
      profiler.Enable();
      t = Clock::now();
      ok = press(preview, "btPrint");
      processEvents();
      std::printf(" print_ms=%.1f", msSince(t));
      profiler.Disable();
    } else if (mode == "pages") {
      std::vector<double> last, first, middle, zoom;
      const int mid = (pages + 1) / 2;
      for (int r = 0; r < rounds && ok; ++r) {
        last.push_back(timePress(preview, "btLast", &ok));
        ok = ok && parseStatus(pageStatus(preview), &page, &pages) && page == pages;
        first.push_back(timePress(preview, "btFirst", &ok));
        ok = ok && parseStatus(pageStatus(preview), &page, &pages) && page == 1;
        middle.push_back(timeGoTo(preview, mid, &ok));
        ok = ok && parseStatus(pageStatus(preview), &page, &pages) && page == mid;
        zoom.push_back(timeZoom(preview, &ok));
      }
      std::printf(" last_ms=%.2f first_ms=%.2f middle_ms=%.2f zoom_ms=%.2f rounds=%d", median(last),
                  median(first), median(middle), median(zoom), rounds);
    }
  }
  if (mode == "direct" || mode == "preview-print") {
    const QFileInfo pdf = writtenPdf(out, lines);
    if (!pdf.exists())
      return fail("no PDF was written");
    std::printf(" pdf=%s pdf_bytes=%lld", pdf.absoluteFilePath().toUtf8().constData(),
                static_cast<long long>(pdf.size()));
  }
  closeAll();
  std::printf(" wall_ms=%.1f peak_rss_kib=%ld library=%s\n", msSince(start), peakRssKiB(),
              libraryFile().c_str());
  return ok ? 0 : fail("a preview button could not be used, or it showed the wrong page");
}
