// peldo-small-job: a host of the kind that prints one invoice or one label
// per process: no Qt of its own, no display, the article list with N lines
// printed directly ("begin;1") to the built-in PDF printer
// (PELDO16_PDF_OUTPUT), then exit. bench/small_jobs.py times whole runs of it.
//
//   peldo-small-job N            one job, the process ends
//   peldo-small-job N --jobs K   K jobs in one process, as a long-running
//                                host sends them; prints the median CPU time
//                                of one job, "begin" to "end" (cpu_us=...),
//                                and of that the process's own (user_us=...)
#include "article_list.h"
#include "peldo16.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double CpuMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// The process's own work, without what the kernel does for it (the writes,
// the fsyncs and the names of the output).
double UserMicroseconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec * 1e6 + ru.ru_utime.tv_usec;
}

double Median(std::vector<double> v) {
  // The first jobs load fonts and build caches; a long-running host pays
  // that once.
  v.erase(v.begin(), v.begin() + std::min<size_t>(v.size() - 1, 5));
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return 2;
  const long lines = std::atol(argv[1]);
  const int jobs = argc >= 4 && std::strcmp(argv[2], "--jobs") == 0 ? std::atoi(argv[3]) : 0;
  if (jobs <= 0) {
    bench::SendArticleList(lines, "begin;1");
    return _GETPRN("fehler") == 0 ? 0 : 1;
  }
  std::vector<double> cpu, user;
  for (int i = 0; i < jobs; ++i) {
    const double start = CpuMicroseconds();
    const double startUser = UserMicroseconds();
    bench::SendArticleList(lines, "begin;1");
    cpu.push_back(CpuMicroseconds() - start);
    user.push_back(UserMicroseconds() - startUser);
    if (_GETPRN("fehler") != 0)
      return 1;
  }
  std::printf("first_cpu_us=%.0f cpu_us=%.0f user_us=%.0f\n", cpu.front(), Median(cpu), Median(user));
  return 0;
}
