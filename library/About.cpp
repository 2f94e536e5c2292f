/*
 * AboutBoxExec accepts two strings and returns without showing anything.
 */
#include "About.h"
namespace peldo {
void AboutBoxExec(const std::string&, const std::string&) {}  // TODO
}
