// The print spooler's client library, loaded at the first use of a queue: a
// host that never prints to one does not pay for it (with its TLS, Kerberos
// and service discovery libraries) when it starts.
#pragma once

#include <cups/cups.h>

namespace peldo {

#define PELDO_CUPS_FUNCTIONS(X) \
  X(cupsServer)                 \
  X(ippPort)                    \
  X(cupsEncryption)             \
  X(httpConnect2)               \
  X(httpSetTimeout)             \
  X(httpClose)                  \
  X(cupsLastError)              \
  X(cupsLastErrorString)        \
  X(cupsAddOption)              \
  X(cupsParseOptions)           \
  X(cupsFreeOptions)            \
  X(httpAssembleURIf)           \
  X(cupsEncodeOptions2)         \
  X(cupsStartDocument)          \
  X(cupsWriteRequestData)       \
  X(cupsGetResponse)            \
  X(ippGetStatusCode)           \
  X(cupsCancelJob2)             \
  X(cupsDoRequest)              \
  X(cupsUser)                   \
  X(httpError)                  \
  X(ippNewRequest)              \
  X(ippAddString)               \
  X(ippAddStrings)              \
  X(ippDelete)                  \
  X(cupsGetDests2)              \
  X(cupsGetDest)                \
  X(cupsFreeDests)              \
  X(cupsCopyDestInfo)           \
  X(cupsFreeDestInfo)           \
  X(cupsFindDestDefault)        \
  X(ippFindAttribute)           \
  X(ippGetCollection)           \
  X(ippGetInteger)              \
  X(ippGetString)               \
  X(ippGetResolution)           \
  X(pwgMediaForPWG)             \
  X(pwgMediaForLegacy)          \
  X(pwgMediaForPPD)             \
  X(cupsGetDestMediaByName)     \
  X(cupsGetOption)

// The library's functions by their own names: Cups()->cupsCreateJob(...).
struct CupsLibrary {
#define PELDO_CUPS_POINTER(name) decltype(&::name) name = nullptr;
  PELDO_CUPS_FUNCTIONS(PELDO_CUPS_POINTER)
#undef PELDO_CUPS_POINTER
};

// Loaded at the first call, then kept; null when the library is not
// installed (there are then no queues).
const CupsLibrary* Cups();

}  // namespace peldo
