// A line on standard error that shows how far a long job has come ("page 12
// ..."), read from the library's progress window while a pass runs. Shown
// only when standard error is a terminal and the job has run for a second;
// otherwise peldo-print stays quiet.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QTimer;

class ProgressLine : public QObject {
 public:
  ProgressLine();
  ~ProgressLine() override;
  // Clears the line, if one is shown.
  void Clear();
  // Clears the line of the one that runs: call before writing a message.
  static void ClearShown();

 private:
  void poll();

  QTimer* timer_ = nullptr;
  QElapsedTimer running_;  // since the progress window appeared
  QString shown_;
  bool enabled_ = false;
};
