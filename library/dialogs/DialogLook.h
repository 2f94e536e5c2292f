// What every window of the library shares in its look: the width that shows
// a dialog's whole title.
#pragma once

class QWidget;

namespace peldo {

// The least width at which a window manager's title bar shows the dialog's
// whole title beside its icon and buttons; never below 'minimum'.
int TitleFittingWidth(const QWidget& dialog, int minimum);

}  // namespace peldo
