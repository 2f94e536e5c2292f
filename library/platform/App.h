// The application object: the host's, or one of our own made at first need.
// A print needs none; only windows (and Qt's own text drawing) do, and then
// it must be a widget application, since Qt allows one application object
// per process and a preview later in the process needs that kind.
#pragma once

class QCoreApplication;

namespace peldo {

// Who makes a widget application: the window part (which brings the widget
// toolkit). Null makes none.
using ApplicationFactory = QCoreApplication* (*)(int& argc, char** argv);
void SetApplicationFactory(ApplicationFactory factory);

// Makes sure a QApplication exists. Uses the host's when there is one; else
// creates the library's own (offscreen when there is no display). Returns
// false when no widget application can be had (for example a host that made
// a QCoreApplication only); callers then do nothing.
bool EnsureApplication();

// True when the application object is a widget application (the host's or
// ours). Makes none.
bool HasWidgetApplication();

// True when windows could be seen if they were made: a display is named
// and Qt is not told to draw offscreen.
bool DisplayConfigured();

// True when the application object is the library's own.
bool OwnsApplication();

// True when windows can really be seen (not the offscreen or minimal platform).
bool HasDisplay();

// Handles the events waiting in the queue, deferred deletes included.
void ProcessPendingEvents();

// Deletes the library's own application object, if it made one.
void ReleaseOwnApplication();

}  // namespace peldo
