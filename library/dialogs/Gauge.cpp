// The progress window "Infos": a title, the page being prepared, a bar that
// follows the position down the page, and the cancel button. It owns nothing
// of the job; the engine only reads Cancelled.
#include "dialogs/Gauge.h"

#include "dialogs/Accessible.h"
#include "dialogs/DialogLook.h"

#include "platform/App.h"
#include "platform/Events.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace peldo {

// A horizontal bar with a 32-bit range that draws its percentage as text.
class GaugeBar : public QWidget {
 public:
  explicit GaugeBar(QWidget* parent) : QWidget(parent) {
    setProperty("peldoAccessible", QStringLiteral("gauge"));
    setAccessibleName(QStringLiteral("Fortschritt"));
    setMinimumSize(240, 22);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

  int32_t minValue() const { return min_; }
  int32_t maxValue() const { return max_; }
  int32_t position() const { return pos_; }

  void setMinValue(int32_t v) {
    const int before = percent();
    min_ = v;
    updateIfChanged(before);
  }
  void setMaxValue(int32_t v) {
    const int before = percent();
    max_ = v;
    updateIfChanged(before);
  }
  // A position outside the range is ignored.
  void setPosition(int32_t v) {
    if (v < min_ || v > max_)
      return;
    const int before = percent();
    pos_ = v;
    updateIfChanged(before);
  }

  bool changed() const { return changed_; }
  // A noted change painted with the window's repaint now running.
  void joinRepaint() {
    if (!changed_)
      return;
    changed_ = false;
    update();
  }
  // A noted change painted at once, with whatever else the window holds.
  void repaintNow() {
    changed_ = false;
    repaint();
  }

  int percent() const {
    const int64_t span = int64_t(max_) - min_;
    if (span <= 0)
      return 0;
    return static_cast<int>((int64_t(pos_) - min_) * 100 / span);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    p.fillRect(inner, Qt::white);
    const int pct = std::clamp(percent(), 0, 100);
    QRect done = inner;
    done.setWidth(inner.width() * pct / 100);
    p.fillRect(done, Qt::blue);
    const QString text = QString::number(pct) + QLatin1Char('%');
    // The text is black on white and white on the blue part of the bar.
    p.setClipRect(inner);
    p.setPen(Qt::black);
    p.drawText(inner, Qt::AlignCenter, text);
    p.setClipRect(done);
    p.setPen(Qt::white);
    p.drawText(inner, Qt::AlignCenter, text);
    p.setClipping(false);
    p.setPen(Qt::gray);
    p.drawRect(frame);
  }

 private:
  // The bar shows the percentage alone: a move that keeps it is not painted.
  // A change is only noted here; the window decides when it is painted.
  void updateIfChanged(int percentBefore) {
    if (percent() == percentBefore)
      return;
    changed_ = true;
    if (QAccessible::isActive()) {
      QAccessibleValueChangeEvent event(this, percent());
      QAccessible::updateAccessibility(&event);
    }
  }

  int32_t min_ = 0;
  int32_t max_ = 100;
  int32_t pos_ = 0;
  bool changed_ = false;
};

// The bar as a progress bar for screen readers, its value the percentage
// it shows.
class GaugeBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit GaugeBarAccessible(GaugeBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface)
      return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value)
      return QString::number(percent()) + QLatin1Char('%');
    return QAccessibleWidget::text(t);
  }
  QVariant currentValue() const override { return percent(); }
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return 100; }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 1; }

 private:
  int percent() const { return std::clamp(static_cast<GaugeBar*>(widget())->percent(), 0, 100); }
};

QAccessibleInterface* GaugeAccessible(QWidget* gaugeBar) {
  return new GaugeBarAccessible(static_cast<GaugeBar*>(gaugeBar));
}

}  // namespace peldo

namespace {

// The cancel glyph, made once per process (per application and style): an
// icon made anew for every job's window would have its pixmaps drawn and
// cached anew too, job by job.
QIcon CancelIcon(QStyle* st) {
  static QIcon* icon = nullptr;
  static const QCoreApplication* madeFor = nullptr;
  static const QStyle* madeWith = nullptr;
  if (!icon || madeFor != QCoreApplication::instance() || madeWith != st) {
    icon = new QIcon(st->standardIcon(QStyle::SP_DialogCancelButton));  // the one before is left
    madeFor = QCoreApplication::instance();
    madeWith = st;
  }
  return *icon;
}

}  // namespace

TGaugeForm::TGaugeForm(QWidget* parent)
    : QDialog(parent, peldo::TitleOnlyDialogFlags(Qt::WindowStaysOnTopHint)) {
  peldo::UseAccessibility();
  peldo::UseGermanQtTexts();
  setObjectName(QStringLiteral("GaugeForm"));
  setWindowTitle(QStringLiteral("Infos"));
  setModal(false);

  auto* bevel1 = new QFrame(this);
  bevel1->setObjectName(QStringLiteral("Bevel1"));
  bevel1->setFrameShape(QFrame::Box);
  bevel1->setFrameShadow(QFrame::Sunken);

  lbTitel = new QLabel(bevel1);
  lbTitel->setObjectName(QStringLiteral("lbTitel"));
  lbTitel->setAlignment(Qt::AlignCenter);
  lbTitel->setWordWrap(false);
  lbTitel->setFixedWidth(260);

  auto* bevel2 = new QFrame(bevel1);
  bevel2->setObjectName(QStringLiteral("Bevel2"));
  bevel2->setFrameShape(QFrame::HLine);
  bevel2->setFrameShadow(QFrame::Sunken);

  lbStatus = new QLabel(bevel1);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));
  lbStatus->setAlignment(Qt::AlignCenter);
  lbStatus->setWordWrap(true);
  lbStatus->setTextFormat(Qt::PlainText);
  lbStatus->setFixedSize(260, 36);
  lbTitel->setAccessibleDescription(QStringLiteral("Titel"));
  lbStatus->setAccessibleDescription(QStringLiteral("Stand"));

  Gauge = new peldo::GaugeBar(bevel1);
  Gauge->setObjectName(QStringLiteral("Gauge"));

  auto* inner = new QVBoxLayout(bevel1);
  inner->addWidget(lbTitel);
  inner->addWidget(bevel2);
  inner->addWidget(lbStatus);
  inner->addWidget(Gauge);

  button = new QPushButton(CancelIcon(style()), QStringLiteral("Abbruch"), this);
  button->setObjectName(QStringLiteral("button"));
  button->setAccessibleDescription(QStringLiteral("Ausgabe abbrechen (Esc)"));
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, [this] { buttonClick(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(button);
  buttons->addStretch();

  // A fixed-size dialog whose title bar has no buttons; where the window
  // manager shows a close button anyway, it means "Abbruch".
  auto* content = new QVBoxLayout(this);
  content->setContentsMargins(9, 9, 9, 9);
  content->addWidget(bevel1);
  content->addLayout(buttons);
  peldo::KeepUnminimised(this);

  setFocusProxy(button);

  clock_ = [] {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  };
  repaintTimer_ = new QTimer(this);
  repaintTimer_->setSingleShot(true);
  connect(repaintTimer_, &QTimer::timeout, this, [this] { RepaintWhenDue(); });
}

TGaugeForm::~TGaugeForm() = default;

// Shows the window for a new pass: title, range 0..maximum, cancel reset.
void TGaugeForm::OpenGauge(const std::string& title, int32_t maximum, bool showCancel) {
  lbTitel->setText(QString::fromStdString(title));
  Gauge->setMinValue(0);
  Gauge->setMaxValue(maximum);
  Gauge->setPosition(0);
  LastStep = 0;
  Cancelled = false;
  // A window shown anew is painted at once, however soon after the last pass.
  repainted_ = false;
  Gauge->joinRepaint();
  button->setText(QStringLiteral("Abbruch"));
  button->setIcon(CancelIcon(style()));
  button->setVisible(showCancel);
  lbStatus->clear();

  // A dialog border: the window keeps its size. (Only window systems take
  // size hints; the offscreen platform would only complain.)
  if (peldo::HasDisplay())
    setFixedSize(sizeHint());
  else
    adjustSize();
  // Over the window it belongs to: the preview it prints from, or the
  // host's window.
  peldo::PlaceOverOwner(this, parentWidget() ? parentWidget()->window() : peldo::OwnerWindow(this));
  show();
  // Window systems only; the offscreen platform cannot raise.
  if (peldo::HasDisplay())
    raise();
  // Esc and Enter press the button that has the focus: its focus ring shows
  // it, as after a Tab (a focus set by the program alone draws none).
  setAttribute(Qt::WA_KeyboardFocusChange);
  button->setFocus();
  // Drawn before the caller goes on.
  if (QCoreApplication::instance())
    QCoreApplication::processEvents();
}

void TGaugeForm::SetStatusText(const std::string& text) {
  lbStatus->setText(QString::fromStdString(text));
  peldo::LetEventsThroughWhenDue();
}

// Moves the bar in steps of about one percent, so that a job moving the
// position very often does not redraw (and process events) each time.
void TGaugeForm::SetGaugePos(int32_t value) {
  const int32_t maximum = Gauge->maxValue();
  if (maximum > 100) {
    const int32_t step = value / (maximum / 100);
    if (step == LastStep)
      return;
    LastStep = step;
  }
  if (value > Gauge->maxValue())
    Gauge->setMaxValue(value);
  if (value < Gauge->minValue())
    Gauge->setMinValue(value);
  Gauge->setPosition(value);
  if (Gauge->changed())
    RepaintWhenDue();
  ++RedrawCount;
  // Lets a click on the cancel button through while the engine is busy.
  peldo::LetEventsThroughWhenDue();
}

void TGaugeForm::CloseGauge() { hide(); }

// The engine sees the cancel at its next output test.
void TGaugeForm::buttonClick() {
  Cancelled = true;
  hide();
}

int32_t TGaugeForm::GaugeMin() const { return Gauge->minValue(); }
int32_t TGaugeForm::GaugeMax() const { return Gauge->maxValue(); }
int32_t TGaugeForm::GaugePos() const { return Gauge->position(); }
int TGaugeForm::GaugePercent() const { return Gauge->percent(); }

void TGaugeForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (button->isVisible())
      button->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Closing the window by the program only hides it; it is no cancel.
void TGaugeForm::reject() { hide(); }

// The window manager's close, where it shows one, is the cancel button.
void TGaugeForm::closeEvent(QCloseEvent* event) {
  if (event->spontaneous() && isVisible() && button->isVisible()) {
    event->ignore();
    button->click();
    return;
  }
  QDialog::closeEvent(event);
}

void TGaugeForm::SetRepaintClock(std::function<int64_t()> clock) {
  clock_ = std::move(clock);
  repainted_ = false;
}

bool TGaugeForm::RepaintDue() const {
  return !repainted_ || clock_() - lastRepaintMs_ >= kRepaintIntervalMs;
}

void TGaugeForm::RepaintWhenDue() {
  // Already held for the end of the interval: not even the clock is asked.
  if (!isVisible() || repaintTimer_->isActive())
    return;
  if (!RepaintDue()) {
    const int64_t waitMs = kRepaintIntervalMs - (clock_() - lastRepaintMs_);
    repaintTimer_->start(static_cast<int>(std::clamp<int64_t>(waitMs, 1, kRepaintIntervalMs)));
    return;
  }
  // The bar's repaint paints the labels' held changes too; without one the
  // held request is sent again.
  if (Gauge->changed()) {
    Gauge->repaintNow();
    return;
  }
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(this, &request);
}

// Every change of a label asks the window for a repaint of what changed, and
// a move of the bar is noted for it; a request that comes too soon after the
// last repaint waits, and the changes made meanwhile are painted together.
// The window system's own exposes (shown, uncovered) do not come this way
// and are painted at once.
bool TGaugeForm::event(QEvent* event) {
  if (event->type() == QEvent::UpdateRequest) {
    if (!RepaintDue()) {
      RepaintWhenDue();
      return true;
    }
    repaintTimer_->stop();
    lastRepaintMs_ = clock_();
    repainted_ = true;
    ++RepaintCount;
    // Painted with the rest in the repaint that follows.
    Gauge->joinRepaint();
  }
  return QDialog::event(event);
}
