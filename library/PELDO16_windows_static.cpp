// The static library has its window part linked in.
#include "windows/WindowPart.h"

namespace peldo {

WindowPart* LoadWindowPart(std::string&) { return peldo16_window_part(); }

}  // namespace peldo
