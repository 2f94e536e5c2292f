// The application object: the host's, or one of our own made at first need.
#pragma once

namespace peldo {

// Makes sure a QApplication exists. Uses the host's when there is one; else
// creates the library's own (offscreen when there is no display). Returns
// false when no widget application can be had (for example a host that made
// a QCoreApplication only); callers then do nothing.
bool EnsureApplication();

// True when the application object is the library's own.
bool OwnsApplication();

// True when windows can really be seen (not the offscreen or minimal platform).
bool HasDisplay();

// Handles the events waiting in the queue, deferred deletes included.
void ProcessPendingEvents();

// Deletes the library's own application object, if it made one.
void ReleaseOwnApplication();

}  // namespace peldo
