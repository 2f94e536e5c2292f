#include "platform/Profile.h"
namespace peldo {
std::string ReadProfileString(const std::string&, const std::string&, const std::string&,
                              const std::string& d) { return d; }  // TODO
}
