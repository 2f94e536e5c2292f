// The window part as the core sees it: set up at the first need, and the
// maker of the widget application.
#include "PELDO16.h"

#include "platform/App.h"
#include "platform/Failure.h"
#include "windows/WindowPart.h"

namespace peldo {
namespace {

WindowPart* loaded = nullptr;
bool tried = false;

QCoreApplication* MakeWidgetApplication(int& argc, char** argv) {
  WindowPart* windows = Windows();
  return windows ? windows->CreateApplication(argc, argv) : nullptr;
}

// The application object is made by the window part, which holds the
// widget toolkit.
[[maybe_unused]] const bool registered = (SetApplicationFactory(&MakeWidgetApplication), true);

}  // namespace

WindowPart* Windows() {
  if (!tried) {
    tried = true;
    std::string why;
    loaded = LoadWindowPart(why);
    if (!loaded)
      ReportFailure(FailureCode::JobNotOpened, "the library's windows cannot be loaded: " + why);
  }
  return loaded;
}

WindowPart* LoadedWindows() { return loaded; }

}  // namespace peldo
