// The shared core finds its window part beside itself, in the library's
// private folder: peldo16/peldo16-windows.so, in the build tree as installed.
#include "windows/WindowPart.h"

#include <dlfcn.h>

namespace peldo {

WindowPart* LoadWindowPart(std::string& why) {
  Dl_info self{};
  if (!::dladdr(reinterpret_cast<void*>(&LoadWindowPart), &self) || !self.dli_fname) {
    why = "the library's own file is not known";
    return nullptr;
  }
  std::string path = self.dli_fname;
  const size_t slash = path.rfind('/');
  path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/peldo16-windows.so";
  // Never closed: the widget toolkit cannot be unloaded under its
  // application object.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = ::dlerror();
    why = error ? error : path;
    return nullptr;
  }
  auto entry = reinterpret_cast<WindowPart* (*)()>(::dlsym(handle, "peldo16_window_part"));
  if (!entry) {
    why = path + " has no entry point";
    return nullptr;
  }
  return entry();
}

}  // namespace peldo
