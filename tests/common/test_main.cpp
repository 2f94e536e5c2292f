// Test main: one QApplication for the whole test program, as a Qt host has;
// built without it (PELDO_TEST_WITHOUT_APPLICATION) for the programs whose
// cases need none (tests/CMakeLists.txt).
#include "look_clock.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#ifndef PELDO_TEST_WITHOUT_APPLICATION
#include <QApplication>
#endif

int main(int argc, char** argv) {
  // Listing the tests (CTest's discovery) needs no application object and
  // runs without the test environment.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
      ::testing::InitGoogleTest(&argc, argv);
      return RUN_ALL_TESTS();
    }
  ::testing::InitGoogleTest(&argc, argv);
  // Run by hand, without the suite's cache folder, a test program chooses
  // its fonts afresh and leaves nothing in the user's cache folder.
  if (!std::getenv("XDG_CACHE_HOME"))
    ::setenv("PELDO16_FONT_CACHE", "0", 0);
#ifdef PELDO_TEST_WITHOUT_APPLICATION
  // In a host the application object has set the C library's locale from
  // the environment: the helpers run under the same one here.
  std::setlocale(LC_ALL, "");
  peldo::SetLookClock(peldo_test::EveryLookDue);
  return RUN_ALL_TESTS();
#else
  QApplication app(argc, argv);
  peldo::SetLookClock(peldo_test::EveryLookDue);
  return RUN_ALL_TESTS();
#endif
}
