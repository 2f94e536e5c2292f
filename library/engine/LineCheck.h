// What a job line does other than its writer may think, found without
// running it: an unknown command word (the line does nothing), a word that
// is no number where the command reads one (it is read as 0), a whole number
// outside 16 bits (its low 16 bits are read), a line past 255 characters
// (the rest is dropped), a face that is not installed (another stands in)
// and a picture that cannot be read (it draws nothing). The command table
// says how each line is read; nothing here spells a word of the language.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace peldo {

// One message for each thing found in the line, empty when there is none.
std::vector<std::string> CheckLine(std::string_view line, char separator);

}  // namespace peldo
