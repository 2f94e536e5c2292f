// Library-wide state of the print engine, one copy per process.
#pragma once

#include <QPointer>

#include <cstdint>
#include <string>

// Marks a function of the exported C interface.
#define PELDO_EXPORT extern "C" __attribute__((visibility("default")))

class TPrn;
class TGaugeForm;

namespace peldo {

struct LibraryState {
  // Separator between the words of a command line; set by _PRNSEP.
  char CommandSeparator = ';';
  // Set by "titel"; "begin" copies it into the job's JobTitle.
  std::string TitleSetting;
  // 0 no job since load (or "begin" failed), 2 a job is open, 1 released.
  int16_t JobState = 0;
  // The open job's window and its progress window.
  QPointer<TPrn> JobWindow;
  QPointer<TGaugeForm> GaugeWindow;
  // The open job's transcript; empty while there is none.
  std::string JobFileName;
  // Texts of the last about box.
  std::string AboutName;
  std::string AboutNumber;
};

LibraryState& Lib();

// Closes an open job (its transcript is deleted) and releases the library's
// own resources. Used by WEP and at unload.
void ShutdownLibrary();

}  // namespace peldo
