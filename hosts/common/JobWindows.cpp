/*
 * Finds windows among the application's top-level widgets by title or object name and works them
 * through their buttons and Qt's event loop. PrintPreview joins the steps: look up, press, handle
 * events. The functions that choose the platform and filter messages run before the application
 * object is created; the others need it.
 */
#include "JobWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace jobwindows {

namespace {

// A visible match wins at once; otherwise the last hidden match is returned, or null without a
// match.
QWidget* findTopLevel(const QString& title) {
  QWidget* hidden = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->windowTitle() != title && w->objectName() != title)
      continue;
    if (w->isVisible())
      return w;
    // Without a display the library may keep its windows unshown.
    hidden = w;
  }
  return hidden;
}

QtMessageHandler previousHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg &&
      (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")) ||
       message.startsWith(QLatin1String("This plugin does not support"))))
    return;
  if (previousHandler)
    previousHandler(type, context, message);
}

// A variable that is set but empty counts as not set.
bool hasEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

}  // namespace

void ChooseQtPlatform() {
  if (hasEnv("QT_QPA_PLATFORM"))
    return;
  // Qt tries the names from left to right, so offscreen comes last.
  if (hasEnv("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", hasEnv("DISPLAY") ? "wayland;xcb;offscreen" : "wayland;offscreen");
  else if (hasEnv("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
  else
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool HasDisplay() {
  const QString name = QGuiApplication::platformName();
  return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

void QuietPlatformNotices() {
  QtMessageHandler old = qInstallMessageHandler(quietHandler);
  // On a second call the old handler is quietHandler itself; storing it would make it call itself
  // without end.
  if (old != quietHandler)
    previousHandler = old;
}

QWidget* FindPreview() { return findTopLevel(QStringLiteral("Seitenansicht")); }

QWidget* FindProgress() { return findTopLevel(QStringLiteral("Infos")); }

bool Press(QWidget* window, const char* buttonName) {
  if (!window)
    return false;
  auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(buttonName));
  if (!button || !button->isEnabled())
    return false;
  button->click();
  return true;
}

void ProcessEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // processEvents leaves deferred deletes alone when called outside an event loop, so they are
  // sent explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void WaitUntilClosed(QWidget* window) {
  // Turns null when the window is destroyed, so the poll never touches a deleted widget.
  QPointer<QWidget> w(window);
  if (!w || !w->isVisible())
    return;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!w || !w->isVisible())
      loop.quit();
  });
  poll.start(50);
  loop.exec();
}

bool PrintPreview() {
  QWidget* preview = FindPreview();
  if (!Press(preview, "btPrint"))
    return false;
  ProcessEvents();
  return true;
}

void CloseAll() {
  // A preview that was never shown is not among the windows that
  // closeAllWindows closes; closing it deletes its transcript.
  if (QWidget* preview = FindPreview())
    preview->close();
  QApplication::closeAllWindows();
  ProcessEvents();
}

}  // namespace jobwindows
