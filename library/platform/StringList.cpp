#include "platform/StringList.h"
namespace peldo {
bool LoadListFile(const std::string&, std::vector<std::string>& lines) { lines.clear(); return false; }  // TODO
bool SaveListFile(const std::string&, const std::vector<std::string>&) { return false; }  // TODO
}
