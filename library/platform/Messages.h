// Qt's own notices while the library runs on an application object of its
// own. A C or Python host never asked for Qt: its standard error is not the
// place for "XDG_RUNTIME_DIR not set" or a platform plugin's hints.
#pragma once

namespace peldo {

// Installs the library's message filter, unless the host has a message
// handler of its own (that one is never replaced). The filter passes on
// critical and fatal messages; warnings, information and debug messages only
// when PELDO16_DEBUG is set (to anything but 0).
void InstallQuietMessages();

// Puts the handler back that was there before, if the filter is still the
// one installed.
void RemoveQuietMessages();

// True while the filter is installed.
bool QuietMessagesInstalled();

}  // namespace peldo
