#include "platform/Graphics.h"

#include <atomic>
#include <mutex>

namespace peldo {

namespace {

std::atomic<GraphicsPart*> loaded{nullptr};

}  // namespace

GraphicsPart* Graphics() {
  if (GraphicsPart* part = loaded.load(std::memory_order_acquire))
    return part;
  // Tried once: a part that cannot be loaded now will not load later.
  static std::once_flag tried;
  std::call_once(tried, [] {
    std::string why;
    loaded.store(LoadGraphicsPart(why), std::memory_order_release);
  });
  return loaded.load(std::memory_order_acquire);
}

bool GraphicsLoaded() { return loaded.load(std::memory_order_acquire) != nullptr; }

}  // namespace peldo
