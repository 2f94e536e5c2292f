/*
 * Supplies empty bodies for the drawing calls, so callers link and run but nothing reaches a
 * canvas. PlacePicture answers false and leaves the caller's picture as it was.
 */
#include "Prnform2.h"
// TODO: drawing
void TPrn::TextLine(int16_t, int16_t) {}
void TPrn::HLine(int16_t, int16_t, int16_t) {}
void TPrn::VLine(int16_t, int16_t) {}
void TPrn::BottomLine(int16_t, int16_t, int16_t) {}
void TPrn::LineToMm(int16_t, int16_t) {}
void TPrn::LineRel(int16_t, int16_t) {}
void TPrn::DrawShape(const std::string&, int16_t, int16_t, int16_t, int16_t) {}
void TPrn::DrawPicture(int16_t, int16_t, int16_t, int16_t, const std::string&) {}
bool TPrn::PlacePicture(int16_t, int16_t, int16_t, int16_t, peldo::Picture&) { return false; }
void TPrn::SetMargins(int32_t, int32_t, int32_t, int32_t) {}
