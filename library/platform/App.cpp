#include "platform/App.h"

#include "platform/Messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QVariant>

#include <cstdlib>
#include <cstring>

namespace peldo {

namespace {

QCoreApplication* ownApp = nullptr;
ApplicationFactory factory = nullptr;

// QApplication keeps references to argc and argv for its whole life.
int appArgc = 0;
char* appArgv[4] = {};
char appName[] = "peldo16";
char platformFlag[] = "-platform";
char platformValue[64] = {};

bool hasEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

}  // namespace

void SetApplicationFactory(ApplicationFactory f) { factory = f; }

bool HasWidgetApplication() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && app->inherits("QApplication");
}

bool DisplayConfigured() {
  if (hasEnv("QT_QPA_PLATFORM")) {
    const char* p = std::getenv("QT_QPA_PLATFORM");
    return std::strncmp(p, "offscreen", 9) != 0 && std::strncmp(p, "minimal", 7) != 0;
  }
  return hasEnv("DISPLAY") || hasEnv("WAYLAND_DISPLAY");
}

bool EnsureApplication() {
  if (QCoreApplication::instance())
    return HasWidgetApplication();
  if (!factory)
    return false;

  appArgc = 0;
  appArgv[appArgc++] = appName;
  if (!hasEnv("QT_QPA_PLATFORM")) {
    // Without a display Qt would abort the host; with one that cannot be
    // reached, the list lets Qt fall back to offscreen instead.
    const char* choice = nullptr;
    if (hasEnv("WAYLAND_DISPLAY") && hasEnv("DISPLAY"))
      choice = "wayland;xcb;offscreen";
    else if (hasEnv("WAYLAND_DISPLAY"))
      choice = "wayland;offscreen";
    else if (hasEnv("DISPLAY"))
      choice = "xcb;offscreen";
    else
      choice = "offscreen";
    std::strncpy(platformValue, choice, sizeof platformValue - 1);
    appArgv[appArgc++] = platformFlag;
    appArgv[appArgc++] = platformValue;
  }
  appArgv[appArgc] = nullptr;
  // Before the object exists: it makes the first notices.
  InstallQuietMessages();
  ownApp = factory(appArgc, appArgv);
  if (!ownApp)
    RemoveQuietMessages();
  return ownApp != nullptr;
}

bool OwnsApplication() {
  return ownApp != nullptr && QCoreApplication::instance() == ownApp;
}

bool HasDisplay() {
  // Asked through the object's properties: the core does not link Qt's
  // graphics, which bring the application kind that knows a platform.
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || !app->inherits("QGuiApplication"))
    return false;
  const QString name = app->property("platformName").toString();
  return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

void ProcessPendingEvents() {
  if (!QCoreApplication::instance())
    return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Deferred deletes are not handled by processEvents on its own.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ReleaseOwnApplication() {
  if (!OwnsApplication())
    return;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete ownApp;
  ownApp = nullptr;
  RemoveQuietMessages();
}

}  // namespace peldo
