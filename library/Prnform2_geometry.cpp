/*
 * Every conversion yields 0 whatever its input, and the position methods change nothing.
 */
#include "Prnform2.h"
// TODO: geometry
int32_t RoundAway(long double) { return 0; }
int32_t TPrn::MmToPixelX(long double) const { return 0; }
int32_t TPrn::MmToPixelY(long double) const { return 0; }
double TPrn::PixelToMmX(long double) const { return 0; }
double TPrn::PixelToMmY(long double) const { return 0; }
void TPrn::ReadPosition() {}
void TPrn::GoXY(double, double) {}
void TPrn::GoRel(double, double) {}
void TPrn::ReadDrawSize() {}
void TPrn::RecordCommand(const std::string&) {}
bool TPrn::SkipOutput() { return false; }
// Dereferences OutCanvas, which FormCreate leaves null, so a canvas must be assigned before the
// first call.
peldo::Canvas& TPrn::MeasureCanvas() { return *OutCanvas; }
