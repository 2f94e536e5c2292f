/*
 * Text calls put nothing out and leave their arguments unused. The measuring methods answer 0, so
 * a caller must not divide by their result.
 */
#include "Prnform2.h"
// TODO: text
void TPrn::TextOutput(int16_t, int16_t, const std::string&) {}
void TPrn::PlaceText(int32_t, int32_t) {}
void TPrn::DrawTextBox() {}
void TPrn::TextOutAt(int16_t, const std::string&) {}
void TPrn::ApplyFont(const peldo::Font&) {}
void TPrn::ApplyFontSize(int16_t) {}
void TPrn::LineFeed(double) {}
double TPrn::LineHeightMm() { return 0; }
double TPrn::TextWidthMm(const std::string&) { return 0; }
double TPrn::LastTextWidthMm() { return 0; }
int16_t TPrn::RemainingLines() { return 0; }
