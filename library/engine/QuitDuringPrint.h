// A job's print and the host's quit: a quit that comes while a print pass
// runs aborts the pass instead of closing windows under it.
#pragma once

#include "engine/PrintJob.h"

namespace peldo {

// While it lives, a host's quitting of its application aborts the job's
// print pass instead of closing windows under it; the quit is passed on when
// the guard ends. The guard is made around every print command, so it only
// marks the call: the one filter that watches for the quit is installed on
// the application once and stays until the library is shut down.
class QuitDuringPrint {
 public:
  explicit QuitDuringPrint(PrintJob& job);
  ~QuitDuringPrint();
  QuitDuringPrint(const QuitDuringPrint&) = delete;
  QuitDuringPrint& operator=(const QuitDuringPrint&) = delete;

  // The host quits during a guarded call: the innermost guard whose job is
  // printing aborts it and holds the quit back until it ends. False when no
  // guard's job is printing: the quit goes on at once.
  static bool HoldQuit();

 private:
  PrintJob& job_;
  QuitDuringPrint* outer_ = nullptr;
  bool quitAsked_ = false;
};

// Takes the quit filter off the application (the library shuts down).
void RemoveQuitFilter();

}  // namespace peldo
