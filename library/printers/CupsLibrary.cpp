/*
 * Opens the spooler's client library at run time and fills one shared table of function pointers
 * from it.
 */
#include "printers/CupsLibrary.h"

#include <dlfcn.h>

namespace peldo {

namespace {

const CupsLibrary* Load() {
  void* handle = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!handle)
    return nullptr;
  // Never freed: the library stays until the process ends.
  auto* cups = new CupsLibrary;
// A single missing symbol gives up the whole table, so a non-null result has every pointer set.
#define PELDO_CUPS_RESOLVE(name)                                           \
  cups->name = reinterpret_cast<decltype(cups->name)>(::dlsym(handle, #name)); \
  if (!cups->name) {                                                       \
    delete cups;                                                           \
    return nullptr;                                                        \
  }
  PELDO_CUPS_FUNCTIONS(PELDO_CUPS_RESOLVE)
#undef PELDO_CUPS_RESOLVE
  return cups;
}

}  // namespace

const CupsLibrary* Cups() {
  // Initialised once even with competing threads; a null is kept too, so a failed load is not
  // retried.
  static const CupsLibrary* const cups = Load();
  return cups;
}

}  // namespace peldo
