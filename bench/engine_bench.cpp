// peldo-bench-engine: the page changes and the zoom of the article list's
// preview, asked of the job itself rather than pressed in its window, so the
// figures hold the engine's work without the window's repaint. Linked with
// the library's sources, so it measures the build it belongs to only (the
// window's buttons in peldo-bench measure any build).
//
//   peldo-bench-engine --lines N [--rounds K]
//
// Prints one line of key=value pairs like peldo-bench's "pages" mode: the
// medians of K rounds in milliseconds, the peak resident memory in KiB, and
// the page index's memory a page where the job keeps one. search_ms is the
// preview's search for a word no page holds: every page's text read once.
#include "PELDO16.h"
#include "article_list.h"
#include "Prnform2/Prnform2.h"
#include "engine/PrintJob.h"

#include <QApplication>
#include <QDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The page index's bytes a page, or a negative number for a job without one.
template <typename Job>
double indexBytesPerPage(const Job& job) {
  if constexpr (requires { job.PageStarts().MemoryBytes(); job.PageStarts().Pages(); }) {
    const int pages = job.PageStarts().Pages();
    return pages > 0 ? static_cast<double>(job.PageStarts().MemoryBytes()) / pages : -1;
  } else {
    return -1;
  }
}

// Times one call into the job, held busy as the window holds it.
double timed(peldo::PrintJob& job, const std::function<void()>& call) {
  peldo::PrintJob::BusyScope busy(job);
  const Clock::time_point t = Clock::now();
  call();
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  long lines = 1001;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--lines"))
      lines = std::strtol(argv[i + 1], nullptr, 10);
    else if (!std::strcmp(argv[i], "--rounds"))
      rounds = std::atoi(argv[i + 1]);
  }
  if (lines < 1 || rounds < 1) {
    std::fprintf(stderr, "peldo-bench-engine: usage: peldo-bench-engine --lines N [--rounds K]\n");
    return 1;
  }
  qputenv("PRINTER", "PDF");
  qputenv("PELDO16_PDF_OUTPUT", (QDir::tempPath() + "/peldo-bench-engine-%n.pdf").toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  const Clock::time_point start = Clock::now();
  bench::SendArticleList(lines, "begin");
  QCoreApplication::processEvents();
  const double jobMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  peldo::PrintJob* job = peldo::Lib().Job.get();
  if (!job || !job->Previewing() || job->ShownPage() != 1) {
    std::fprintf(stderr, "peldo-bench-engine: no preview of page 1 after \"end\"\n");
    return 1;
  }
  const int16_t pages = job->PageCount();
  const auto mid = static_cast<int16_t>((pages + 1) / 2);
  std::vector<double> last, first, middle, zoom, search;
  bool ok = true;
  for (int r = 0; r < rounds && ok; ++r) {
    last.push_back(timed(*job, [&] { job->ShowPage(pages); }));
    ok = ok && job->ShownPage() == pages;
    first.push_back(timed(*job, [&] { job->ShowPage(1); }));
    ok = ok && job->ShownPage() == 1;
    middle.push_back(timed(*job, [&] { job->ShowPage(mid); }));
    ok = ok && job->ShownPage() == mid;
    const double to = job->AppliedZoom() == 0.5 ? 1.0 : 0.5;
    zoom.push_back(timed(*job, [&] { job->ApplyZoom(to, 1.0, true); }));
    search.push_back(timed(*job, [&] {
      ok = ok && peldo::FindPage(*job, 1, true, {QStringLiteral("nirgends")}, {}) == 0;
    }));
  }
  const double indexBytes = indexBytesPerPage(*job);
  if (indexBytes >= 0)
    std::printf("index_bytes_per_page=%.1f ", indexBytes);
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf("lines=%ld mode=engine-pages job_ms=%.1f pages=%d last_ms=%.2f first_ms=%.2f "
              "middle_ms=%.2f zoom_ms=%.2f search_ms=%.2f rounds=%d peak_rss_kib=%ld wall_ms=%.1f\n",
              lines, jobMs, pages, median(last), median(first), median(middle), median(zoom), median(search),
              rounds, u.ru_maxrss,
              std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  QApplication::closeAllWindows();
  QCoreApplication::processEvents();
  if (!ok)
    std::fprintf(stderr, "peldo-bench-engine: a page change did not reach its page\n");
  return ok ? 0 : 1;
}
