// Where the library's dialogs go and how they stay: over the window they
// belong to and inside its screen, transient for it, and back at once from
// a minimise that a window manager offers anyway.
#include "dialogs/DialogLook.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace dialogs_test {
namespace {

// The owner's place on the primary screen's free area, as fractions of it,
// and where the dialog's centre must then be.
struct PlaceCase {
  const char* name;
  double ownerX, ownerY;  // the owner's top-left corner
  bool centred;           // on the owner's centre; else pushed inside the area
};

class PlaceOverOwnerTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceOverOwnerTest, CentresOnTheOwnerInsideItsScreen) {
  const PlaceCase& c = GetParam();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget owner;
  owner.setGeometry(area.left() + static_cast<int>(area.width() * c.ownerX),
                    area.top() + static_cast<int>(area.height() * c.ownerY), area.width() / 3, area.height() / 3);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  QDialog dialog;
  dialog.resize(area.width() / 2, area.height() / 2);
  peldo::PlaceOverOwner(&dialog, &owner);
  ASSERT_NE(dialog.windowHandle(), nullptr);
  EXPECT_EQ(dialog.windowHandle()->transientParent(), owner.windowHandle());
  const QRect placed = dialog.frameGeometry();
  EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y();
  if (c.centred)
    EXPECT_LE((placed.center() - owner.frameGeometry().center()).manhattanLength(), 1);
}

INSTANTIATE_TEST_SUITE_P(Owners, PlaceOverOwnerTest,
                         ::testing::Values(PlaceCase{"InTheMiddle", 0.33, 0.33, true},
                                           PlaceCase{"AtTheTopLeft", 0.0, 0.0, false},
                                           PlaceCase{"AtTheBottomRight", 0.67, 0.67, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlaceOverOwner, WithoutAnOwnerTheDialogGoesToTheMiddleOfThePrimaryScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QDialog dialog;
  dialog.resize(200, 100);
  peldo::PlaceOverOwner(&dialog, nullptr);
  EXPECT_LE((dialog.frameGeometry().center() - area.center()).manhattanLength(), 1);
}

TEST(KeepUnminimised, AMinimisedDialogComesBackAtOnce) {
  QDialog dialog;
  peldo::KeepUnminimised(&dialog);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.setWindowState(dialog.windowState() | Qt::WindowMinimized);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !(dialog.windowState() & Qt::WindowMinimized); }));
  EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
}  // namespace dialogs_test
