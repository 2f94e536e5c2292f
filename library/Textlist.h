// The text list editor "Texte anpassen".
#pragma once

#include <cstdint>
#include <string>

namespace peldo {
// Behind _TEXTLISTE: 1 when the list was saved, else 0.
int16_t TextListeExec(const std::string& caption, const std::string& fileName, int16_t maxLength);
}  // namespace peldo
