// The library's windows as a Qt host finds them among its top-level
// widgets: the preview ("Seitenansicht") and the progress window ("Infos").
// Hosts use these to do unattended what a user does with the mouse.
#pragma once

class QWidget;

namespace jobwindows {

// The preview of the job that has just ended, or null.
QWidget* FindPreview();
// The progress window of the open job, or null.
QWidget* FindProgress();

// Clicks the button of that object name inside the window, as a user does.
// False when there is no such button or it is disabled.
bool Press(QWidget* window, const char* buttonName);

// Handles waiting events, deferred deletes included, so that windows the
// library released are gone afterwards.
void ProcessEvents();

// Runs the event loop until the window is hidden or destroyed.
void WaitUntilClosed(QWidget* window);

// Presses the preview's print button: the whole job is printed and the
// preview closes. False when there is no preview or no usable button.
bool PrintPreview();

// Qt aborts a program that cannot reach its display: offers it the
// offscreen platform as a fallback, and uses it outright where there is no
// display. Call before creating the application object.
void ChooseQtPlatform();

// True when windows can really be seen (not offscreen or minimal).
bool HasDisplay();

// Drops two notices that Qt prints on every start without a display (a
// missing runtime folder, a platform without window hints); they say nothing
// to a user of these programs. Call before creating the application object.
void QuietPlatformNotices();

// Closes every window of the application and lets the library release its
// job before the application object goes away.
void CloseAll();

}  // namespace jobwindows
