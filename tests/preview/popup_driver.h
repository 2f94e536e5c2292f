// Driving what a test's action brings up (a menu, a modal dialog) from a
// timer inside its own event loop, with real mouse and key events.
#pragma once

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace preview_test {

// ---- Driving what comes up ----------------------------------------------------

// Runs 'act' on the first widget 'find' gives, once there is one; fails the
// test (and closes popups and dialogs) when none comes up within seconds.
inline void WhenUp(std::function<QWidget*()> find, std::function<void(QWidget*)> act, int triesLeft = 400) {
  QTimer::singleShot(5, [find = std::move(find), act = std::move(act), triesLeft]() mutable {
    if (QWidget* w = find(); w && w->isVisible()) {
      act(w);
      return;
    }
    if (triesLeft == 0) {
      ADD_FAILURE() << "nothing came up";
      if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
      if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        modal->reject();
      return;
    }
    WhenUp(std::move(find), std::move(act), triesLeft - 1);
  });
}

inline void WhenMenu(std::function<void(QMenu*)> act) {
  WhenUp([] { return QApplication::activePopupWidget(); },
         [act](QWidget* w) {
           auto* menu = qobject_cast<QMenu*>(w);
           ASSERT_NE(menu, nullptr);
           act(menu);
         });
}

template <typename Dialog>
inline void WhenDialog(std::function<void(Dialog*)> act) {
  WhenUp([] { return static_cast<QWidget*>(dynamic_cast<Dialog*>(QApplication::activeModalWidget())); },
         [act](QWidget* w) { act(static_cast<Dialog*>(w)); });
}

// Clicks a menu entry by its text. (The dialogs behind the entries are
// answered by key: the right button that opened the menu is still down for
// the window system until the test's click returns, and holds the mouse.)
inline void ClickEntry(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (QString(a->text()).remove(QLatin1Char('&')) == text) {
      QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(a).center());
      return;
    }
  ADD_FAILURE() << "no entry " << text.toStdString();
  menu->close();
}

}  // namespace preview_test
