#include "dialogs/DialogLook.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

namespace peldo {

namespace {

// Room a title bar takes besides its text: the window icon and up to three
// buttons on either side, with their padding.
constexpr int kTitleBarChrome = 150;

}  // namespace

int TitleFittingWidth(const QWidget& dialog, int minimum) {
  // Title bars mostly draw bold, often larger than the application's text.
  QFont title = QApplication::font();
  title.setBold(true);
  if (title.pointSizeF() > 0)
    title.setPointSizeF(title.pointSizeF() * 1.2);
  const int text = QFontMetrics(title).horizontalAdvance(dialog.windowTitle());
  return std::max(minimum, text + kTitleBarChrome);
}

}  // namespace peldo
