// The window part: the job's progress and preview windows and the dialogs,
// behind the interface the core loads (windows/WindowPart.h).
#include "windows/WindowPart.h"

#include "PELDO16.h"
#include "Prnform2/Prnform2.h"
#include "dialogs/About.h"
#include "dialogs/Accessible.h"
#include "dialogs/Gauge.h"
#include "dialogs/Kal.h"
#include "dialogs/Textlist.h"
#include "platform/App.h"
#include "platform/Events.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>

namespace peldo {
namespace {

// The job's progress window, made when a pass first opens it.
class GaugeProgress : public JobProgress {
 public:
  void Open(const std::string& title, int maximum, bool showCancel) override {
    LibraryState& lib = Lib();
    if (!lib.GaugeWindow)
      lib.GaugeWindow = new TGaugeForm(nullptr);
    lib.GaugeWindow->OpenGauge(title, maximum, showCancel);
  }
  void Close() override {
    if (TGaugeForm* gauge = Gauge())
      gauge->CloseGauge();
  }
  bool Visible() const override {
    TGaugeForm* gauge = Gauge();
    return gauge && gauge->isVisible();
  }
  void SetPosition(int value) override {
    if (TGaugeForm* gauge = Gauge())
      gauge->SetGaugePos(value);
  }
  void SetStatusText(const std::string& text) override {
    if (TGaugeForm* gauge = Gauge())
      gauge->SetStatusText(text);
  }
  bool Cancelled() const override {
    TGaugeForm* gauge = Gauge();
    if (!gauge)
      return false;
    // Asked before every output: the user's click or key gets through here
    // too, also in a job that stays on one line of the bar. A hidden window
    // has nothing to look at.
    if (gauge->isVisible()) {
      LetEventsThroughWhenDue();
      gauge = Gauge();  // whatever the delivery did with the window
    }
    return gauge && gauge->Cancelled;
  }

 private:
  static TGaugeForm* Gauge() { return Lib().GaugeWindow.data(); }
};

// Quits a local event loop once the watched window is hidden or gone.
class HideWatcher : public QObject {
 public:
  HideWatcher(QWidget* window, QEventLoop* loop) : loop_(loop) {
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, loop, &QEventLoop::quit);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide)
      loop_->quit();
    return false;
  }

 private:
  QEventLoop* loop_;
};

class JobWindows final : public WindowPart {
 public:
  QCoreApplication* CreateApplication(int& argc, char** argv) override {
    auto* app = new QApplication(argc, argv);
    // The host decides when it ends, not the last window we close.
    app->setQuitOnLastWindowClosed(false);
    return app;
  }

  void OpenJobWindows(PrintJob& job) override {
    LibraryState& lib = Lib();
    TGaugeForm* gauge = nullptr;
    TPrn* window = nullptr;
    try {
      gauge = new TGaugeForm(nullptr);
      lib.GaugeWindow = gauge;
      window = new TPrn(job, nullptr);
      window->OnClose = [] { ReleaseJobWindow(); };
      // The job's progress window goes with its preview; never a newer
      // job's.
      QObject::connect(window, &QObject::destroyed, [g = QPointer<TGaugeForm>(gauge)] {
        if (g && Lib().JobState != JobState::None)
          delete g.data();
      });
      lib.JobWindow = window;
    } catch (...) {
      lib.JobWindow.clear();
      lib.GaugeWindow.clear();
      delete window;
      delete gauge;
      throw;
    }
  }

  JobProgress& Progress() override { return progress_; }

  bool PreviewVisible() override {
    TPrn* w = Lib().JobWindow.data();
    return w && w->isVisible();
  }

  // A host without an event loop of its own (the library made the
  // application object) cannot serve the modeless preview: the preview is
  // then run here until the user closes it or prints from it.
  void RunPreviewUntilClosed() override {
    if (!OwnsApplication() || !HasDisplay())
      return;
    QPointer<TPrn> guard = Lib().JobWindow;
    if (!guard || !guard->isVisible())
      return;
    QEventLoop loop;
    HideWatcher watcher(guard, &loop);
    loop.exec();
    if (guard)
      guard->removeEventFilter(&watcher);
  }

  void ReleaseJobWindows() override {
    LibraryState& lib = Lib();
    try {
      if (TPrn* window = lib.JobWindow.data())
        window->deleteLater();
      else if (TGaugeForm* gauge = lib.GaugeWindow.data())
        gauge->deleteLater();
    } catch (...) {
    }
  }

  void CloseJobWindows() override {
    if (TPrn* window = Lib().JobWindow.data())
      window->close();
  }

  void DestroyJobWindows() override {
    LibraryState& lib = Lib();
    // A delete posted outside the event loop we are in now is not run by it.
    delete lib.JobWindow.data();
    delete lib.GaugeWindow.data();
    lib.JobWindow.clear();
    lib.GaugeWindow.clear();
  }

  void LeaveApplication() override { RemoveAccessibility(); }

  int32_t CalendarExec(const std::string& startDate) override { return KalDateExec(startDate); }
  int16_t TextListExec(const std::string& caption, const std::string& fileName,
                       int16_t maxLength) override {
    return TextListeExec(caption, fileName, maxLength);
  }
  void AboutBoxExec(const std::string& programName, const std::string& numberText) override {
    peldo::AboutBoxExec(programName, numberText);
  }

 private:
  GaugeProgress progress_;
};

}  // namespace
}  // namespace peldo

extern "C" __attribute__((visibility("default"))) peldo::WindowPart* peldo16_window_part() {
  // Never freed: windows may still be closed while the process ends.
  static auto* part = new peldo::JobWindows;
  return part;
}
