/*
 * Expects -1 from two print calls made with no job begun, and 1 from WEP.
 */
#include "peldo16.h"

#include <gtest/gtest.h>

TEST(Exports, PrintExportsRefuseWithoutJob) {
  EXPECT_EQ(_PRNCOM("ff"), -1);
  EXPECT_EQ(_GETPRN("seite"), -1);
  EXPECT_EQ(WEP(0), 1);
}
