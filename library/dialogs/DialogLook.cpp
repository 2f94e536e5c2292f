/*
 * Helpers that dialogs call while being built or shown, covering Qt's German texts, window flags,
 * owner, position and title width. OwnerWindow picks the window a dialog belongs to, and
 * PlaceOverOwner takes such a window, or null, to tie the dialog to it and centre it.
 * KeepUnminimised works later, through an event filter that lives as long as the dialog. The
 * translation is tied to the application object, so a new application gets its own.
 */
#include "dialogs/DialogLook.h"

#include "platform/App.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace peldo {

namespace {

// Room a title bar takes besides its text: the window icon and up to three
// buttons on either side, with their padding.
constexpr int kTitleBarChrome = 150;

// Undoes a minimise once the window manager's change has been handled.
class Unminimiser : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->windowState() & Qt::WindowMinimized)
        QTimer::singleShot(0, w, [w] {
          // Clears just the minimised bit, so other states such as maximised survive. The timer
          // has the dialog as its context and does not fire once that is destroyed.
          w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
          if (w->isVisible()) {
            w->raise();
            w->activateWindow();
          }
        });
    }
    return false;
  }
};

}  // namespace

bool GermanLocale() {
  // The first variable that is set and not empty decides alone: LC_ALL "C" gives false even when
  // LANG is "de_DE.UTF-8".
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value)
      return std::string_view(value).substr(0, 2) == "de";
  }
  return false;
}

bool LoadGermanQtTexts() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app)
    return false;
  // Owned by the application: it goes with it.
  auto* texts = new QTranslator(app);
  if (!texts->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete texts;
    return false;
  }
  QCoreApplication::installTranslator(texts);
  return true;
}

void UseGermanQtTexts() {
  static const QCoreApplication* loadedFor = nullptr;
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || loadedFor == app || !OwnsApplication() || !GermanLocale())
    return;
  // Noted before loading, so a failed load is not tried again for the same application.
  loadedFor = app;
  LoadGermanQtTexts();
}

Qt::WindowFlags TitleOnlyDialogFlags(Qt::WindowFlags extra) {
  // CustomizeWindowHint turns off the default title bar hints; only those named here and in
  // 'extra' remain.
  return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | extra;
}

QWidget* OwnerWindow(const QWidget* dialog) {
  QWidget* active = QApplication::activeWindow();
  // A visible active window goes before the dialog's own parent.
  if (active && active != dialog && !active->isAncestorOf(dialog) && active->isVisible())
    return active;
  if (dialog && dialog->parentWidget())
    return dialog->parentWidget()->window();
  return nullptr;
}

void PlaceOverOwner(QWidget* dialog, QWidget* owner) {
  if (owner && !dialog->parentWidget() && owner->windowHandle()) {
    dialog->winId();  // its window, to be made transient
    if (QWindow* handle = dialog->windowHandle())
      handle->setTransientParent(owner->windowHandle());
  }
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen)
    return;
  const QRect area = screen->availableGeometry();
  const QRect over = owner ? owner->frameGeometry() : area;
  QRect placed(QPoint(0, 0), dialog->frameGeometry().size());
  placed.moveCenter(over.center());
  // Inside the owner's screen, the title bar first.
  placed.moveRight(std::min(placed.right(), area.right()));
  placed.moveBottom(std::min(placed.bottom(), area.bottom()));
  // Left and top come last and so win when the dialog is larger than the screen: 2000 wide on
  // columns 0 to 1919, the step for the right edge leaves the left at -80, and this brings it to
  // 0.
  placed.moveLeft(std::max(placed.left(), area.left()));
  placed.moveTop(std::max(placed.top(), area.top()));
  dialog->move(placed.topLeft());
}

void KeepUnminimised(QWidget* dialog) { dialog->installEventFilter(new Unminimiser(dialog)); }

int TitleFittingWidth(const QWidget& dialog, int minimum) {
  // Title bars mostly draw bold, often larger than the application's text.
  QFont title = QApplication::font();
  title.setBold(true);
  if (title.pointSizeF() > 0)
    title.setPointSizeF(title.pointSizeF() * 1.2);
  const int text = QFontMetrics(title).horizontalAdvance(dialog.windowTitle());
  // A title of 200 pixels needs 350; with a minimum of 380 the result is 380.
  return std::max(minimum, text + kTitleBarChrome);
}

}  // namespace peldo
