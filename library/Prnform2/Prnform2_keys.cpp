// Page keys and the wheel of the preview. They act exactly as the page
// buttons do, through the buttons' own handlers: the same rules at the first
// and the last page, the same status text.
#include "Prnform2/Prnform2_browse.h"

#include "Prnform2/Prnform2.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace peldo {

namespace {

// One notch of a wheel.
constexpr int kWheelNotch = 120;

Qt::KeyboardModifiers modifiersOf(const QKeyEvent* e) { return e->modifiers() & ~Qt::KeypadModifier; }

}  // namespace

PreviewBrowsing::PreviewBrowsing(TPrn* window)
    : QObject(window), window_(window), sheet_(window->ScrollBox2) {
  // The sheet takes the focus by a click or Tab, so that its own keys reach it.
  window->ScrollBox2->setFocusPolicy(Qt::StrongFocus);
  window->installEventFilter(this);
  for (QWidget* w : window->findChildren<QWidget*>())
    w->installEventFilter(this);
}

bool PreviewBrowsing::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Only these are looked at; anything else (the window taking its children
  // apart, among them) passes untouched.
  if (type != QEvent::KeyPress && type != QEvent::Wheel && type != QEvent::ContextMenu)
    return QObject::eventFilter(watched, event);
  QScrollArea* sheet = sheet_;
  if (!sheet)
    return QObject::eventFilter(watched, event);
  switch (type) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (PageKey(key))
        return true;
      if (watched == sheet && SheetKey(key))
        return true;
      break;
    }
    case QEvent::Wheel:
      if (watched == sheet->viewport() && SheetWheel(static_cast<QWheelEvent*>(event)))
        return true;
      break;
    case QEvent::ContextMenu:
      // The sheet's menu, also on the scroll bars: theirs is Qt's own,
      // in English, and its entries move the zoom unasked.
      if (watched == sheet || watched == sheet->viewport() || qobject_cast<QScrollBar*>(watched)) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        QPoint at = menuEvent->globalPos();
        if (menuEvent->reason() == QContextMenuEvent::Keyboard && watched->isWidgetType()) {
          auto* w = static_cast<QWidget*>(watched);
          at = w->mapToGlobal(w->rect().center());
        }
        ShowMenu(at);
        return true;
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// Ctrl+PgDn and Ctrl+PgUp turn a page, Ctrl+Home and Ctrl+End go to the
// first and the last one, whichever control has the focus.
bool PreviewBrowsing::PageKey(QKeyEvent* event) {
  if (modifiersOf(event) != Qt::ControlModifier)
    return false;
  switch (event->key()) {
    case Qt::Key_PageDown:
      window_->btNextClick();
      break;
    case Qt::Key_PageUp:
      window_->btPriorClick();
      break;
    case Qt::Key_Home:
      window_->btFirstClick();
      break;
    case Qt::Key_End:
      window_->btLastClick();
      break;
    default:
      return false;
  }
  event->accept();
  return true;
}

// On the sheet, PgDn and Space scroll down a screen and at the page's end go
// on to the next page at its top; PgUp and Shift+Space the other way.
bool PreviewBrowsing::SheetKey(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = modifiersOf(event);
  bool down;
  if (event->key() == Qt::Key_PageDown && mods == Qt::NoModifier)
    down = true;
  else if (event->key() == Qt::Key_PageUp && mods == Qt::NoModifier)
    down = false;
  else if (event->key() == Qt::Key_Space && (mods == Qt::NoModifier || mods == Qt::ShiftModifier))
    down = mods == Qt::NoModifier;
  else
    return false;
  scrollOrTurn(down);
  event->accept();
  return true;
}

bool PreviewBrowsing::scrollOrTurn(bool down) {
  QScrollBar* bar = window_->ScrollBox2->verticalScrollBar();
  const int16_t before = window_->Job.ShownPage();
  if (down) {
    if (bar->value() < bar->maximum()) {
      bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
      return true;
    }
    window_->btNextClick();
    if (window_->Job.ShownPage() == before)
      return false;
    bar->setValue(bar->minimum());
  } else {
    if (bar->value() > bar->minimum()) {
      bar->triggerAction(QAbstractSlider::SliderPageStepSub);
      return true;
    }
    window_->btPriorClick();
    if (window_->Job.ShownPage() == before)
      return false;
    bar->setValue(bar->maximum());
  }
  return true;
}

// The wheel scrolls the page as always; a further turn past its end goes on
// to the next page at its top (up: the previous page at its bottom). With
// Ctrl it steps through the zoom steps as the zoom scroll bar does.
bool PreviewBrowsing::SheetWheel(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (delta == 0)
    return false;
  if (event->modifiers() & Qt::ControlModifier) {
    zoomWheelRest_ += delta;
    const int steps = zoomWheelRest_ / kWheelNotch;
    zoomWheelRest_ -= steps * kWheelNotch;
    if (steps != 0)
      window_->ZoomScroll->setValue(window_->ZoomScroll->value() + steps);
    event->accept();
    return true;
  }
  QScrollBar* bar = window_->ScrollBox2->verticalScrollBar();
  const bool atEnd = delta < 0 ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum();
  if (!atEnd) {
    pageWheelRest_ = 0;
    return false;
  }
  // A touchpad sends many small turns: a page goes only for a whole notch.
  pageWheelRest_ += delta;
  if (pageWheelRest_ <= -kWheelNotch || pageWheelRest_ >= kWheelNotch) {
    pageWheelRest_ = 0;
    const int16_t before = window_->Job.ShownPage();
    if (delta < 0)
      window_->btNextClick();
    else
      window_->btPriorClick();
    if (window_->Job.ShownPage() != before)
      bar->setValue(delta < 0 ? bar->minimum() : bar->maximum());
  }
  event->accept();
  return true;
}

}  // namespace peldo
