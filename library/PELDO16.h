// Library-wide state of the print engine, one copy per process.
#pragma once

#include "engine/PrintJob.h"
#include "engine/QuitDuringPrint.h"

#include <cstdint>
#include <memory>
#include <string>

#include <sys/types.h>

// Marks a function of the exported C interface. The core defines each under a
// name of its own (PELDO_ENTRY(_PRNCOM) is peldo16_core_PRNCOM); the public
// library's exports (PELDO16_exports.cpp) call it.
#define PELDO_EXPORT extern "C" __attribute__((visibility("default")))
#define PELDO_ENTRY(name) peldo16_core##name

namespace peldo {

struct LibraryState {
  // Separator between the words of a command line; set by _PRNSEP.
  char CommandSeparator = ';';
  // Set by "titel"; "begin" copies it into the job's JobTitle.
  std::string TitleSetting;
  // Set by "pdfa" and "anhang"; "begin" hands them to the job, and the
  // attachments to that job only.
  peldo::JobArchive ArchiveSetting;
  // None: no job since load (or "begin" failed); Open: a job is open;
  // Released: the last job has ended.
  peldo::JobState JobState = peldo::JobState::None;
  // The open job; the library owns it, its window only shows it. It is freed
  // when the next job begins or the library shuts down, never while busy.
  std::unique_ptr<PrintJob> Job;
  // The open job was given a preview window (the window part holds it):
  // once that is gone, so is the job.
  bool JobHasWindow = false;
  // The open job's transcript; empty while there is none.
  std::string JobFileName;
  // The process that opened the job: a process forked from it inherits the
  // job's memory and descriptors but must not go on with it.
  pid_t JobOwner = 0;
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
  // The entering thread's mark, cleared when the call leaves; null when
  // the call was not entered.
  bool* inside_ = nullptr;
  bool locked_ = false;
  bool allowed_ = false;
};

// Ends the job's life: JobState 1 and its windows released (destroyed once
// the pending events are handled). Nothing when no job is open.
void ReleaseJobWindow();

// The progress of the library's jobs: the window part's progress window
// where there is a widget application already. Without one it is made only
// for a pass that has run long enough to be watched, and only where a
// display can show it: a short job or one without a display never builds a
// window, and never loads the window part for it.
class JobProgressWindow : public JobProgress {
 public:
  void Open(const std::string& title, int maximum, bool showCancel) override;
  void Close() override;
  bool Visible() const override;
  void SetPosition(int value) override;
  void SetStatusText(const std::string& text) override;
  bool Cancelled() const override;

  static JobProgressWindow& Global();

 private:
  // Makes the window once the pass has run long enough; true when it is
  // there.
  bool Shown() const;

  mutable JobProgress* window_ = nullptr;  // the window part's, once shown
  mutable bool waiting_ = false;           // for the pass to take long enough
  long long openedNs_ = 0;
  std::string title_;
  std::string status_;
  int maximum_ = 0;
  int position_ = 0;
  bool showCancel_ = false;
};


}  // namespace peldo
