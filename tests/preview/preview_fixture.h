// Whole jobs brought up in the preview through the C exports, as a Qt host
// does, then driven with real events. Each test gets its own temporary
// directory for transcripts and printed pages and ends with no job open.
#pragma once

#include "dialogs/Gauge.h"
#include "PELDO16.h"
#include "job_windows.h"
#include "Prnform2/Prnform2.h"
#include "peldo16.h"
#include "platform/App.h"
#include "printers/Printer.h"
#include "platform/Settings.h"
#include "printer_environment.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace preview_test {

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(env_.valid());
    peldo::SetSettings(peldo::FormatSettings::English());
    _PRNSEP(";");
    ASSERT_EQ(_PRNCOM("printer;-1"), 0);
    ASSERT_EQ(_PRNCOM("hoch"), 0);
  }

  void TearDown() override {
    WEP(0);
    peldo::ProcessPendingEvents();
  }

  std::string Path(const std::string& name) const { return env_.Path(name); }

  static TPrn* Window() { return peldo_test::JobWindow(); }
  static int JobState() { return static_cast<int>(peldo::Lib().JobState); }

  // Sends a whole job from "begin" to "end"; the preview is then open.
  static TPrn* Preview(const std::vector<std::string>& body) {
    EXPECT_EQ(_PRNCOM("begin"), 0);
    for (const std::string& line : body)
      EXPECT_EQ(_PRNCOM(line.c_str()), 0) << line;
    EXPECT_EQ(_PRNCOM("end"), 0);
    TPrn* w = Window();
    EXPECT_TRUE(w && w->isVisible() && w->Job.Previewing());
    return w;
  }

  // Three pages, each with its own text.
  static TPrn* ThreePages() {
    return Preview({"T;20;100;Seite eins", "ff", "T;20;100;Seite zwei", "ff", "T;20;100;Seite drei"});
  }

  template <typename T>
  static T* Control(TPrn* w, const char* name) {
    return w->findChild<T*>(QString::fromLatin1(name));
  }

  static QString Status(TPrn* w) { return w->SeitenPanel->text(); }

  // A red corner on the shown page: gone once anything redraws the page.
  // (The mark is painted on the image the job lends the window.)
  static void MarkShownPage(TPrn* w) {
    const_cast<QImage&>(w->Job.ShownPageImage()).setPixelColor(0, 0, Qt::red);
  }
  static bool StillMarked(TPrn* w) { return w->Job.ShownPageImage().pixelColor(0, 0) == QColor(Qt::red); }

  // What the shown page looks like now.
  static QImage ShownPage(TPrn* w) { return w->Job.ShownPageImage().copy(); }

  static void Click(TPrn* w, const char* button) {
    QToolButton* b = Control<QToolButton>(w, button);
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }

  // Chooses a zoom step the way a user does: in the list, or on the bar.
  static void ZoomByList(TPrn* w, int index) { w->Zoomlist->setCurrentIndex(index); }
  static void ZoomByScroll(TPrn* w, int index) { w->ZoomScroll->setValue(index); }

  // The raster printer writes one file per page, so printed pages can be
  // counted; put back, with TMPDIR, after TearDown.
  peldo_test::PrinterEnvironment env_{peldo_test::BuiltInPrinter::Png, "page-%n-%p.png", 50};
};

}  // namespace preview_test
