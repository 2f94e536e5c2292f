// A title bar the library draws itself, for the dialogs whose title bar has
// no buttons: the calendar (no system menu, no close box) and the progress
// window (a tool window whose close is ignored).
//
// Window managers decide on their own which buttons a titled window gets;
// some add minimise, maximise and close whatever the window asks for. The
// only title bar whose buttons the library decides is one it draws: the
// window is left undecorated and gets this bar and a thin border.
#pragma once

#include <QWidget>

class QLayout;

namespace peldo {

class CaptionBar : public QWidget {
 public:
  enum class Kind { Dialog, Tool };  // a tool window's bar is lower, its text smaller

  CaptionBar(QWidget* window, Kind kind);

  Kind kind() const { return kind_; }
  QString text() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Kind kind_;
  bool dragging_ = false;
  QPoint dragOffset_;  // from the window's top left corner to the mouse
};

// The window flags of a window with a drawn title bar: no decoration from
// the window manager, so no buttons either.
Qt::WindowFlags CaptionedWindowFlags(Qt::WindowFlags extra = {});

// Gives the window its top layout: a caption bar over 'content' (a layout
// not yet set on any widget), and a one-pixel border around both. The bar's
// text is the window title.
CaptionBar* AddCaptionBar(QWidget* window, QLayout* content, CaptionBar::Kind kind);

}  // namespace peldo
