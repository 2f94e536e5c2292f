// What screen readers learn of the library's own widgets: the preview's
// page as an image whose text is the page's, the progress bar as a
// progress bar with its percentage, and the calendar's month as a table of
// days with the selected one and today. Qt describes its own widgets.
#pragma once

class QAccessibleInterface;
class QString;
class QObject;
class QWidget;

namespace peldo {

// Makes the library's widgets known to Qt's accessibility (once per
// application object); every window of the library calls it when built.
void UseAccessibility();
// Takes that off the application again: the library shuts down, and Qt
// must not call into it afterwards.
void RemoveAccessibility();

// The interfaces, made by the factory for widgets of these kinds.
QAccessibleInterface* PageImageAccessible(QWidget* pageView);
QAccessibleInterface* GaugeAccessible(QWidget* gaugeBar);
QAccessibleInterface* CalendarAccessible(QWidget* calendarGrid);

}  // namespace peldo
