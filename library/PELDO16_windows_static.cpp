// The static library has its window part and its graphics linked in.
#include "platform/Graphics.h"
#include "windows/WindowPart.h"

namespace peldo {

WindowPart* LoadWindowPart(std::string&) { return peldo16_window_part(); }

GraphicsPart* LoadGraphicsPart(std::string&) { return peldo16_graphics_part(); }

}  // namespace peldo
