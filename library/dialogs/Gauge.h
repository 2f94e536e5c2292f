// The progress window "Infos" shown while a pass over a job runs, with the
// cancel button by which the user stops the output.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTimer;

namespace peldo {
class GaugeBar;  // the bar that draws its percentage (Gauge.cpp)
}

class TGaugeForm : public QDialog {
 public:
  explicit TGaugeForm(QWidget* parent = nullptr);
  ~TGaugeForm() override;

  QLabel* lbTitel = nullptr;
  QLabel* lbStatus = nullptr;
  peldo::GaugeBar* Gauge = nullptr;
  QPushButton* button = nullptr;

  bool Cancelled = false;  // the user pressed the cancel button since OpenGauge
  int32_t LastStep = 0;    // the last progress step drawn

  void OpenGauge(const std::string& title, int32_t maximum, bool showCancel);
  void SetStatusText(const std::string& text);
  void SetGaugePos(int32_t value);
  void CloseGauge();
  void buttonClick();

  // The bar's range and position (for the engine and tests).
  int32_t GaugeMin() const;
  int32_t GaugeMax() const;
  int32_t GaugePos() const;
  // The percentage the bar shows: (pos - min) * 100 / (max - min), truncated.
  int GaugePercent() const;
  // How often the bar was redrawn by SetGaugePos (for tests).
  int RedrawCount = 0;

  // The window repaints at most once per kRepaintIntervalMs: a pass changes
  // the bar and the page several times a millisecond, faster than anybody
  // can read, and painting each change cost more than the job's own work.
  // What changed in between is painted when the interval is up.
  static constexpr int64_t kRepaintIntervalMs = 15;
  // The clock of that interval, in milliseconds; a test drives its own.
  void SetRepaintClock(std::function<int64_t()> clock);
  // How often the window was repainted for a change of its contents.
  int RepaintCount = 0;

 protected:
  // Esc presses the cancel button; the window's own close only hides it.
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool RepaintDue() const;
  // Repaints what changed once the interval since the last repaint is up.
  void RepaintWhenDue();

  std::function<int64_t()> clock_;
  int64_t lastRepaintMs_ = 0;
  bool repainted_ = false;  // lastRepaintMs_ holds a repaint
  QTimer* repaintTimer_ = nullptr;
};
