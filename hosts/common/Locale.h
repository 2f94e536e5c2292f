// The user's number, date and time formats for a host of the library: the
// library's own reading of the locale, so that what a host formats itself
// (an amount, today's date) matches what the library writes.
#pragma once

#include "../../library/platform/Settings.h"
