/*
 * Puts a self-drawn title bar and a thin border into a window that has no decoration.
 * AddCaptionBar stacks the bar over the content in the window's top layout and installs a filter
 * that paints the border. The bar holds no title of its own: it reads the window's, and watches
 * the window's events to repaint on activation and on a new title. The window itself has to be
 * created with CaptionedWindowFlags, or the window manager's frame appears as well.
 */
#include "dialogs/CaptionBar.h"

#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

namespace peldo {

namespace {

// The window's border, drawn before its children paint over its inside.
class BorderPainter : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Returning false lets the window go on with its own paint handling.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      auto* w = static_cast<QWidget*>(watched);
      QPainter p(w);
      p.setPen(w->palette().color(QPalette::Shadow));
      // A one-pixel outline reaches one pixel past the rectangle's size, hence the -1: in a 100
      // pixel wide window it covers columns 0 and 99.
      p.drawRect(w->rect().adjusted(0, 0, -1, -1));
    }
    return false;
  }
};

QFont captionFont(const QWidget* window, CaptionBar::Kind kind) {
  QFont f = window->font();
  f.setBold(true);
  // A font set in pixels reports a point size of -1 and keeps its size; 10 points become 8.5.
  if (kind == CaptionBar::Kind::Tool && f.pointSizeF() > 0)
    f.setPointSizeF(f.pointSizeF() * 0.85);
  return f;
}

}  // namespace

CaptionBar::CaptionBar(QWidget* window, Kind kind) : QWidget(window), kind_(kind) {
  setObjectName(QStringLiteral("CaptionBar"));
  setFont(captionFont(window, kind));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // paintEvent fills the whole bar, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Active and inactive look, and a new title.
  window->installEventFilter(this);
}

QString CaptionBar::text() const { return window()->windowTitle(); }

QSize CaptionBar::sizeHint() const {
  const int textHeight = fontMetrics().height();
  const int pad = kind_ == Kind::Tool ? 2 : 4;
  // With a text height of 16 the bar is 24 high for a dialog and 20 for a tool window.
  return {fontMetrics().horizontalAdvance(text()) + 16, textHeight + 2 * pad};
}

void CaptionBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool active = window()->isActiveWindow();
  const QPalette& pal = palette();
  p.fillRect(rect(), active ? pal.color(QPalette::Active, QPalette::Highlight)
                            : pal.color(QPalette::Inactive, QPalette::Dark));
  p.setPen(active ? pal.color(QPalette::Active, QPalette::HighlightedText)
                  : pal.color(QPalette::Inactive, QPalette::Light));
  p.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignCenter | Qt::TextSingleLine,
             fontMetrics().elidedText(text(), Qt::ElideRight, width() - 12));
}

// Dragging the bar moves the window: by the window system where it can, as
// a window manager's own title bar would, else by following the mouse.
void CaptionBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  event->accept();
  if (QWindow* handle = window()->windowHandle(); handle && handle->startSystemMove())
    return;
  dragging_ = true;
  // Measured from the frame because move() places the frame: pressed at (130, 45) in a window at
  // (100, 40), the offset is (30, 5), and a mouse at (150, 60) moves the window to (120, 55).
  dragOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void CaptionBar::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  window()->move(event->globalPosition().toPoint() - dragOffset_);
  event->accept();
}

void CaptionBar::mouseReleaseEvent(QMouseEvent* event) {
  dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}

bool CaptionBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window()) {
    switch (event->type()) {
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
        update();
        break;
      case QEvent::WindowTitleChange:
        // sizeHint depends on the title's width, so the layout has to ask again.
        updateGeometry();
        update();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

Qt::WindowFlags CaptionedWindowFlags(Qt::WindowFlags extra) {
  return Qt::Dialog | Qt::FramelessWindowHint | extra;
}

CaptionBar* AddCaptionBar(QWidget* window, QLayout* content, CaptionBar::Kind kind) {
  auto* bar = new CaptionBar(window, kind);
  auto* outer = new QVBoxLayout(window);
  // The one-pixel margin keeps bar and content off the border, which they would otherwise paint
  // over.
  outer->setContentsMargins(1, 1, 1, 1);
  outer->setSpacing(0);
  outer->addWidget(bar);
  outer->addLayout(content);
  window->installEventFilter(new BorderPainter(window));
  return bar;
}

}  // namespace peldo
