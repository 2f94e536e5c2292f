#include "Prnform2.h"
// TODO: interpreter
void TPrn::ExecuteCommand(const std::string&) {}
