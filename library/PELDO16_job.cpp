// What the library's jobs are given as their progress: a progress window,
// when one is worth showing.
#include "PELDO16.h"

#include "platform/App.h"
#include "windows/WindowPart.h"

#include <QCoreApplication>

#include <chrono>

namespace peldo {
namespace {

// A progress window shown at once flashes up and away for a job of a few
// pages; users of progress windows expect one only for a pass that has run
// for a noticeable while. Building it (and the widget toolkit with it)
// would also cost a small job more than the job itself.
constexpr long long kProgressDelayNs = 300'000'000;

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

JobProgressWindow& JobProgressWindow::Global() {
  static JobProgressWindow* global = new JobProgressWindow;
  return *global;
}

void JobProgressWindow::Open(const std::string& title, int maximum, bool showCancel) {
  title_ = title;
  maximum_ = maximum;
  showCancel_ = showCancel;
  position_ = 0;
  status_.clear();
  window_ = nullptr;
  waiting_ = false;
  // The host's widget application (or ours, made for a preview) shows the
  // window as it always did; without any application object it waits for
  // the pass to take long enough, and for a display to show it on.
  if (HasWidgetApplication()) {
    if (WindowPart* windows = Windows()) {
      window_ = &windows->Progress();
      window_->Open(title, maximum, showCancel);
    }
  } else if (!QCoreApplication::instance() && DisplayConfigured()) {
    waiting_ = true;
    openedNs_ = NowNs();
  }
}

bool JobProgressWindow::Shown() const {
  if (window_)
    return true;
  if (!waiting_ || NowNs() - openedNs_ < kProgressDelayNs)
    return false;
  waiting_ = false;
  WindowPart* windows = EnsureApplication() ? Windows() : nullptr;
  if (!windows)
    return false;
  window_ = &windows->Progress();
  window_->Open(title_, maximum_, showCancel_);
  window_->SetPosition(position_);
  if (!status_.empty())
    window_->SetStatusText(status_);
  return true;
}

void JobProgressWindow::Close() {
  waiting_ = false;
  if (window_)
    window_->Close();
}

bool JobProgressWindow::Visible() const { return Shown() && window_->Visible(); }

void JobProgressWindow::SetPosition(int value) {
  position_ = value;
  if (window_)
    window_->SetPosition(value);
}

void JobProgressWindow::SetStatusText(const std::string& text) {
  status_ = text;
  if (window_)
    window_->SetStatusText(text);
}

bool JobProgressWindow::Cancelled() const { return window_ && window_->Cancelled(); }

}  // namespace peldo
