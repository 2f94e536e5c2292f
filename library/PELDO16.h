// Library-wide state of the print engine, one copy per process.
#pragma once

#include "engine/PrintJob.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

#include <sys/types.h>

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
  // None: no job since load (or "begin" failed); Open: a job is open;
  // Released: the last job has ended.
  peldo::JobState JobState = peldo::JobState::None;
  // The open job; the library owns it, its window only shows it. It is freed
  // when the next job begins or the library shuts down, never while busy.
  std::unique_ptr<PrintJob> Job;
  // The open job's window and its progress window.
  QPointer<TPrn> JobWindow;
  QPointer<TGaugeForm> GaugeWindow;
  // The open job's transcript; empty while there is none.
  std::string JobFileName;
  // The process that opened the job: a process forked from it inherits the
  // job's memory and descriptors but must not go on with it.
  pid_t JobOwner = 0;
  // Texts of the last about box.
  std::string AboutName;
  std::string AboutNumber;
};

LibraryState& Lib();

// Closes an open job (its transcript is deleted) and releases the library's
// own resources. Used by WEP and at unload.
void ShutdownLibrary();

// In a process forked from the one that opened the job: true, with the
// failure reported for 'what'. The job's descriptors are closed here on the
// first such call, and its files are left to the process that owns them.
bool RefuseInheritedJob(const char* what);

// Held by every export that touches the library's state, for its whole call:
// the state is one per process and a host may call from several threads.
// Not recursive: a call made while another runs on the same thread (from a
// signal handler, or a host's timer while the preview or the progress window
// lets events through) is refused (Allowed() false, "fehler" 10), since it
// would act on a page or document the outer call is in the middle of. A
// call that touches windows, fonts or the job is also refused on any thread
// but the one that owns the application object; such a caller is turned
// away before it waits for the lock, so it never blocks behind a preview
// that stays open.
class ExportLock {
 public:
  explicit ExportLock(const char* what, bool touchesWindows = true);
  ~ExportLock();
  ExportLock(const ExportLock&) = delete;
  ExportLock& operator=(const ExportLock&) = delete;
  bool Allowed() const { return allowed_; }

 private:
  bool entered_ = false;
  bool locked_ = false;
  bool allowed_ = false;
};

// The progress window of the library's jobs, as a job's progress.
class GaugeProgress : public JobProgress {
 public:
  void Open(const std::string& title, int maximum, bool showCancel) override;
  void Close() override;
  bool Visible() const override;
  void SetPosition(int value) override;
  void SetStatusText(const std::string& text) override;
  bool Cancelled() const override;

  static GaugeProgress& Global();
};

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
