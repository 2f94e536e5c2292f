// The window part: the job's progress and preview windows and the dialogs,
// behind the interface the core loads (windows/WindowPart.h).
#include "windows/WindowPart.h"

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
  explicit GaugeProgress(QPointer<TGaugeForm>& gauge) : gauge_(gauge) {}

  void Open(const std::string& title, int maximum, bool showCancel) override {
    if (!gauge_)
      gauge_ = new TGaugeForm(nullptr);
    gauge_->OpenGauge(title, maximum, showCancel);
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
  TGaugeForm* Gauge() const { return gauge_.data(); }

  // The window part's: the progress window of the open job.
  QPointer<TGaugeForm>& gauge_;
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

  void OpenJobWindows(PrintJob& job, std::function<void()> onClose) override {
    TGaugeForm* gauge = nullptr;
    TPrn* window = nullptr;
    try {
      gauge = new TGaugeForm(nullptr);
      gauge_ = gauge;
      window = new TPrn(job, nullptr);
      window->OnClose = std::move(onClose);
      window->SetProgressWindow(gauge);
      window_ = window;
    } catch (...) {
      window_.clear();
      gauge_.clear();
      delete window;
      delete gauge;
      throw;
    }
    // The job's progress window goes with its preview; a newer job has
    // windows of its own.
    QObject::connect(window, &QObject::destroyed, [g = QPointer<TGaugeForm>(gauge)] { delete g.data(); });
  }

  TPrn* JobWindow() override { return window_.data(); }
  TGaugeForm* ProgressWindow() override { return gauge_.data(); }

  JobProgress& Progress() override { return progress_; }

  bool PreviewVisible() override { return window_ && window_->isVisible(); }

  // A host without an event loop of its own (the library made the
  // application object) cannot serve the modeless preview: the preview is
  // then run here until the user closes it or prints from it.
  void RunPreviewUntilClosed() override {
    if (!OwnsApplication() || !HasDisplay())
      return;
    QPointer<TPrn> guard = window_;
    if (!guard || !guard->isVisible())
      return;
    QEventLoop loop;
    HideWatcher watcher(guard, &loop);
    loop.exec();
    if (guard)
      guard->removeEventFilter(&watcher);
  }

  void ReleaseJobWindows() override {
    try {
      if (TPrn* window = window_.data())
        window->deleteLater();
      else if (TGaugeForm* gauge = gauge_.data())
        gauge->deleteLater();
    } catch (...) {
    }
  }

  void CloseJobWindows() override {
    if (TPrn* window = window_.data())
      window->close();
  }

  void DestroyJobWindows() override {
    // A delete posted outside the event loop we are in now is not run by it.
    delete window_.data();
    delete gauge_.data();
    window_.clear();
    gauge_.clear();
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
  QPointer<TPrn> window_;
  QPointer<TGaugeForm> gauge_;
  GaugeProgress progress_{gauge_};
};

}  // namespace
}  // namespace peldo

extern "C" __attribute__((visibility("default"))) peldo::WindowPart* peldo16_window_part() {
  // Never freed: windows may still be closed while the process ends.
  static auto* part = new peldo::JobWindows;
  return part;
}
