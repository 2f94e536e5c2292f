// What the library's windows do for it: the widget application, the job's
// progress and preview windows, and the dialogs. The core reaches them only
// through this interface; they are a library of their own, loaded when a
// window is first needed, so that a direct print loads no widget toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QCoreApplication;
class TGaugeForm;
class TPrn;

namespace peldo {

class JobProgress;
class PrintJob;

class WindowPart {
 public:
  // A new widget application object (there is none yet); the arguments
  // stay the caller's for the object's whole life.
  virtual QCoreApplication* CreateApplication(int& argc, char** argv) = 0;

  // A recorded job's windows: its progress window and the preview window,
  // which becomes the job's view and calls 'onClose' when it closes.
  virtual void OpenJobWindows(PrintJob& job, std::function<void()> onClose) = 0;
  // The open job's preview window and progress window; null when there is
  // none (a direct print has no preview, and a progress window only once it
  // is worth showing).
  virtual TPrn* JobWindow() = 0;
  virtual TGaugeForm* ProgressWindow() = 0;
  // The job's progress window, made when a pass first opens it.
  virtual JobProgress& Progress() = 0;
  // Whether the preview window is shown.
  virtual bool PreviewVisible() = 0;
  // Runs the shown preview until it is closed, for a host without an event
  // loop of its own.
  virtual void RunPreviewUntilClosed() = 0;
  // The job has ended: its windows go once the pending events are handled.
  virtual void ReleaseJobWindows() = 0;
  // Closes the open job's preview (its close handling ends the job).
  virtual void CloseJobWindows() = 0;
  // Destroys whatever windows of a job are left.
  virtual void DestroyJobWindows() = 0;
  // Takes what the windows installed off the application (the library
  // shuts down).
  virtual void LeaveApplication() = 0;

  virtual int32_t CalendarExec(const std::string& startDate) = 0;
  virtual int16_t TextListExec(const std::string& caption, const std::string& fileName,
                               int16_t maxLength) = 0;
  virtual void AboutBoxExec(const std::string& programName, const std::string& numberText) = 0;

 protected:
  ~WindowPart() = default;
};

// The window part, loaded at the first call; null when it cannot be loaded
// (the reason is reported as a failure).
WindowPart* Windows();
// The window part if it is loaded already; never loads it.
WindowPart* LoadedWindows();

// How the window part is found: the shared core loads it from its own
// folder; the static library has it linked in.
WindowPart* LoadWindowPart(std::string& why);

}  // namespace peldo

// The window part's one entry point (windows/JobWindows.cpp).
extern "C" peldo::WindowPart* peldo16_window_part();
