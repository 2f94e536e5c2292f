// The open job's preview and progress windows, as the window part holds
// them; null before the part is loaded or while the job has none.
#pragma once

#include "windows/WindowPart.h"

namespace peldo_test {

inline TPrn* JobWindow() {
  peldo::WindowPart* windows = peldo::LoadedWindows();
  return windows ? windows->JobWindow() : nullptr;
}

inline TGaugeForm* ProgressWindow() {
  peldo::WindowPart* windows = peldo::LoadedWindows();
  return windows ? windows->ProgressWindow() : nullptr;
}

}  // namespace peldo_test
