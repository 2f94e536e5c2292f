// Text list files: one text per line.
#pragma once

#include <string>
#include <vector>

namespace peldo {

// Reads a list file: a line ends at LF, CR or CR LF; Ctrl-Z ends the file;
// lines of any length, each entry cut after 255 characters;
// text that is not UTF-8 is read as Windows-1252. False when the file cannot
// be read.
bool LoadListFile(const std::string& path, std::vector<std::string>& lines);

// Writes the lines, each followed by CR LF, to a temporary file beside the
// list file and renames it over the old one, so a failed save never leaves a
// damaged list. False when it could not be written.
bool SaveListFile(const std::string& path, const std::vector<std::string>& lines);

}  // namespace peldo
