// The calendar date picker "Kalender".
#pragma once

#include <cstdint>
#include <string>

namespace peldo {
// Behind _KALDATEXEC: the chosen day number, 0 when cancelled.
int32_t KalDateExec(const std::string& startDate);
}  // namespace peldo
