// The about box "Info".
#pragma once

#include <string>

namespace peldo {
// Behind _ABOUTBOX.
void AboutBoxExec(const std::string& programName, const std::string& numberText);
}  // namespace peldo
