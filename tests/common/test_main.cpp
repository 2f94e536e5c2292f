// Test main: one QApplication for the whole test program, as a Qt host has.
#include "look_clock.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv) {
  // Listing the tests (CTest's discovery) needs no application object and
  // runs without the test environment.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
      ::testing::InitGoogleTest(&argc, argv);
      return RUN_ALL_TESTS();
    }
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  peldo::SetLookClock(peldo_test::EveryLookDue);
  return RUN_ALL_TESTS();
}
