/*
 * Empty handlers: list change, resize and page redraw do nothing.
 */
#include "Prnform2.h"
// TODO: zoom
void TPrn::ZoomlistChange(QObject*) {}
void TPrn::FormResize(QObject*) {}
void TPrn::RedrawShownPage() {}
