#include "Progress.h"

#include "JobWindows.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

// A job shorter than this never shows a line.
constexpr int kQuietMs = 1000;

ProgressLine* running = nullptr;

}  // namespace

ProgressLine::ProgressLine() : enabled_(::isatty(STDERR_FILENO) == 1) {
  if (!enabled_)
    return;
  running = this;
  // The library handles events while a pass runs (its progress window), so
  // the timer fires during the pass.
  timer_ = new QTimer(this);
  timer_->setInterval(200);
  connect(timer_, &QTimer::timeout, this, &ProgressLine::poll);
  timer_->start();
}

void ProgressLine::poll() {
  QWidget* progress = jobwindows::FindProgress();
  if (!progress) {
    running_.invalidate();
    Clear();
    return;
  }
  if (!running_.isValid())
    running_.start();
  if (running_.elapsed() < kQuietMs)
    return;
  const auto* status = progress->findChild<QLabel*>(QStringLiteral("lbStatus"));
  const QRegularExpressionMatch page =
      QRegularExpression(QStringLiteral("(\\d+)")).match(status ? status->text() : QString());
  if (!page.hasMatch())
    return;
  // The page named is the one being made: those before it are done.
  const QString text = QStringLiteral("peldo-print: %1 pages done").arg(page.captured(1).toInt() - 1);
  if (text == shown_)
    return;
  shown_ = text;
  std::fprintf(stderr, "\r%s\033[K", qPrintable(text));
  std::fflush(stderr);
}

ProgressLine::~ProgressLine() {
  Clear();
  if (running == this)
    running = nullptr;
}

void ProgressLine::ClearShown() {
  if (running)
    running->Clear();
}

void ProgressLine::Clear() {
  if (shown_.isEmpty())
    return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_.clear();
}
