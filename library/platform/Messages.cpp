#include "platform/Messages.h"

#include <QtGlobal>

#include <cstdlib>
#include <cstring>

namespace peldo {

namespace {

QtMessageHandler previousHandler = nullptr;
bool installed = false;

// PELDO16_DEBUG set to anything but "0" asks for everything.
bool debugWanted() {
  const char* v = std::getenv("PELDO16_DEBUG");
  return v && *v && std::strcmp(v, "0") != 0;
}

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const bool matters = type == QtCriticalMsg || type == QtFatalMsg;
  if (matters || debugWanted())
    previousHandler(type, context, message);
}

}  // namespace

void InstallQuietMessages() {
  if (installed)
    return;
  // Installing none puts Qt's default back and tells what was there; the
  // second call tells what the default is. Only where the two agree had the
  // host no handler of its own.
  const QtMessageHandler current = qInstallMessageHandler(nullptr);
  const QtMessageHandler standard = qInstallMessageHandler(current);
  if (current != standard)
    return;
  previousHandler = standard;
  qInstallMessageHandler(quietHandler);
  installed = true;
}

void RemoveQuietMessages() {
  if (!installed)
    return;
  const QtMessageHandler current = qInstallMessageHandler(previousHandler);
  // Somebody installed a handler after ours: that one stays.
  if (current != quietHandler)
    qInstallMessageHandler(current);
  installed = false;
}

bool QuietMessagesInstalled() { return installed; }

}  // namespace peldo
