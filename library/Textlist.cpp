/*
 * Returns 0, the result for not saved, whatever the arguments.
 */
#include "Textlist.h"
namespace peldo {
int16_t TextListeExec(const std::string&, const std::string&, int16_t) { return 0; }  // TODO
}
