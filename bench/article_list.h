// The demonstration program's article list, sent through the public
// interface alone: the same command lines, texts and queries as its
// "Artikelliste" job, with the way the job begins ("begin" records for the
// preview, "begin;1" prints directly) chosen by the caller. The benchmark
// keeps its own copy so that it runs against any build of the library,
// older ones included, and so that nothing but the library's work is timed.
#pragma once

#include <cstdint>

namespace bench {

// Sends the whole job, "printer;-1" to "end". The numbers come from a fixed
// seed, so every run sends the same texts. Stops early when the progress
// window's cancel is seen, as the demonstration program does.
void SendArticleList(long lines, const char* beginCommand);

}  // namespace bench
