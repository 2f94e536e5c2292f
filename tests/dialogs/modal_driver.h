// Driving modal dialogs from a test: an action runs once the dialog is up,
// inside the dialog's own event loop, with real key and mouse events.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace dialogs_test {

// Closes every modal window, topmost first.
inline void CloseAllModal() {
  for (int guard = 0; guard < 10; ++guard) {
    QWidget* w = QApplication::activeModalWidget();
    if (!w)
      return;
    w->close();
    if (auto* d = qobject_cast<QDialog*>(w))
      d->reject();
  }
}

// Runs 'act' with the topmost modal widget once one other than 'below' is
// shown. When none comes up within a few seconds the test fails and every
// modal window is closed, so the test ends instead of hanging.
inline void WhenModal(std::function<void(QWidget*)> act, QWidget* below = nullptr, int triesLeft = 400) {
  QTimer::singleShot(5, [act = std::move(act), below, triesLeft]() mutable {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w != below && w->isVisible()) {
      act(w);
      return;
    }
    if (triesLeft == 0) {
      ADD_FAILURE() << "no modal window came up";
      CloseAllModal();
      return;
    }
    WhenModal(std::move(act), below, triesLeft - 1);
  });
}

// Fails the test and closes every modal window when the test is still in a
// dialog after 'ms' milliseconds: a dialog the test forgot to end.
class Watchdog {
 public:
  explicit Watchdog(int ms = 15000) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [] {
      if (QApplication::activeModalWidget()) {
        ADD_FAILURE() << "a dialog was still open";
        CloseAllModal();
      }
    });
    timer_.start(ms);
  }

 private:
  QTimer timer_;
};

// The button of a message box with the given text ("Ja", "Nein", "OK"),
// whichever letter of it is underlined.
inline QPushButton* ButtonWithText(QWidget* box, const QString& text) {
  for (QPushButton* b : box->findChildren<QPushButton*>())
    if (QString(b->text()).remove(QLatin1Char('&')) == text)
      return b;
  return nullptr;
}

// The main text of a message box.
inline QString MessageText(QWidget* box) {
  if (auto* m = qobject_cast<QMessageBox*>(box))
    return m->text();
  return {};
}

}  // namespace dialogs_test
