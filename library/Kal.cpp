#include "Kal.h"
namespace peldo {
int32_t KalDateExec(const std::string&) { return 0; }  // TODO: calendar
}
