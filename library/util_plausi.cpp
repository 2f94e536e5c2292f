/*
 * Returns 0 for every type code and leaves the text unread and unchanged.
 */
#include "util.h"
namespace peldo {
int16_t Plausi(char*, int16_t) { return 0; }  // TODO
}
