// The shared core finds its window part beside itself, in the library's
// private folder: peldo16/peldo16-windows.so, in the build tree as installed.
// The same module holds the graphics, which a direct print may need without
// any window (a picture, the PNG printer).
#include "platform/Graphics.h"
#include "windows/WindowPart.h"

#include <dlfcn.h>

#include <mutex>

namespace peldo {

namespace {

// The module's entry point 'name'; the module is opened once and never
// closed: Qt cannot be unloaded under its application object.
void* WindowModuleEntry(const char* name, std::string& why) {
  static std::mutex lock;
  static void* handle = nullptr;
  static std::string path;
  std::lock_guard<std::mutex> hold(lock);
  if (!handle) {
    Dl_info self{};
    if (!::dladdr(reinterpret_cast<void*>(&WindowModuleEntry), &self) || !self.dli_fname) {
      why = "the library's own file is not known";
      return nullptr;
    }
    path = self.dli_fname;
    const size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) +
           "/peldo16-windows.so";
    handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* error = ::dlerror();
      why = error ? error : path;
      return nullptr;
    }
  }
  void* entry = ::dlsym(handle, name);
  if (!entry)
    why = path + " has no entry point " + name;
  return entry;
}

}  // namespace

WindowPart* LoadWindowPart(std::string& why) {
  auto entry = reinterpret_cast<WindowPart* (*)()>(WindowModuleEntry("peldo16_window_part", why));
  return entry ? entry() : nullptr;
}

GraphicsPart* LoadGraphicsPart(std::string& why) {
  auto entry =
      reinterpret_cast<GraphicsPart* (*)()>(WindowModuleEntry("peldo16_graphics_part", why));
  return entry ? entry() : nullptr;
}

}  // namespace peldo
