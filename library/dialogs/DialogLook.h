// What every window of the library shares in its look: the frame the
// window manager draws, the window it belongs to, its place on the screen,
// and the width that shows a dialog's whole title.
#pragma once

#include <Qt>

class QWidget;

namespace peldo {

// The least width at which a window manager's title bar shows the dialog's
// whole title beside its icon and buttons; never below 'minimum'.
int TitleFittingWidth(const QWidget& dialog, int minimum);

// Qt's own texts (file dialogs, standard menus and buttons) in German:
// loaded once per application object, when the library made that object
// itself and the user's locale is German. A host's own application keeps
// the translations its host chose.
void UseGermanQtTexts();
// Loads Qt's German texts into the application whatever made it; false
// when Qt's translations are not installed.
bool LoadGermanQtTexts();
// The user's messages locale (LC_ALL, LC_MESSAGES, LANG) is German.
bool GermanLocale();

// A dialog whose title bar has no buttons: the window manager draws the
// frame and the title in the desktop's theme; one that honours the hints
// shows no close, minimise or maximise button.
Qt::WindowFlags TitleOnlyDialogFlags(Qt::WindowFlags extra = {});

// The window a dialog of the library belongs to: the host's active window
// (or one of the library's) other than the dialog itself; null when there
// is none.
QWidget* OwnerWindow(const QWidget* dialog);

// Makes 'dialog' transient for 'owner' (when it is not its child already),
// so that the window manager keeps it with its program, and puts it in the
// middle of the owner, inside the owner's screen; with no owner, in the
// middle of the primary screen.
void PlaceOverOwner(QWidget* dialog, QWidget* owner);

// Watches a dialog for a minimise: a window manager that offers it anyway
// gets the dialog back at once, as a dialog without that button stays.
void KeepUnminimised(QWidget* dialog);

}  // namespace peldo
