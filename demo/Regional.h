// What the demonstration program formats itself with the user's regional
// settings: amounts in the pattern "#,##0.00". The settings, today's date
// and the time come from the library's own reading of the locale
// (Locale.h), so the program's amounts match the numbers the library writes.
#pragma once

#include "Locale.h"

#include <string>

// The value in the pattern "#,##0.00": thousands grouped, two decimals.
std::string FormatAmount(double value, const peldo::FormatSettings& settings);

// Cuts a text to at most maxBytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& text, size_t maxBytes);
