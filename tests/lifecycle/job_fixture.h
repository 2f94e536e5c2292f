// Whole jobs driven through the C exports, as a Qt host drives them: every
// test gets its own temporary directory for transcripts and PDF files, the
// built-in PDF printer, and ends with no job left open.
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
#include "processes.h"
#include "files.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace lifecycle_test {

using peldo_test::PdfInfo;
using peldo_test::ReadLines;
using peldo_test::RunTool;

// Clicks the progress window's cancel button as soon as it is visible (and
// shows the given status, when one is given), from inside whatever call of
// the library lets events through.
class CancelWhen {
 public:
  explicit CancelWhen(QString status = {}) : status_(std::move(status)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      TGaugeForm* gauge = peldo_test::ProgressWindow();
      if (!clicked_ && gauge && gauge->isVisible() &&
          (status_.isEmpty() || gauge->lbStatus->text() == status_)) {
        clicked_ = true;
        QTest::mouseClick(gauge->button, Qt::LeftButton);
      }
    });
    timer_.start(0);
  }
  bool clicked() const { return clicked_; }

 private:
  QString status_;
  QTimer timer_;
  bool clicked_ = false;
};

class JobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(env_.valid());
    peldo::SetSettings(peldo::FormatSettings::English());
    _PRNSEP(";");
    ASSERT_EQ(_PRNCOM("printer;-1"), 0);
    ASSERT_EQ(_PRNCOM("hoch"), 0);
    ASSERT_EQ(_PRNCOM("titel;"), 0);
  }

  void TearDown() override {
    WEP(0);
    peldo::ProcessPendingEvents();
    peldo::SetSettings(peldo::FormatSettings::English());
    _PRNSEP(";");
  }

  std::string Path(const std::string& name) const { return env_.Path(name); }
  // Files left in the test's temporary directory.
  QStringList Files(const QString& filter = QStringLiteral("*")) const {
    return QDir(env_.dir()).entryList({filter}, QDir::Files, QDir::Name);
  }

  static TPrn* Window() { return peldo_test::JobWindow(); }
  static TGaugeForm* Gauge() { return peldo_test::ProgressWindow(); }
  static int JobState() { return static_cast<int>(peldo::Lib().JobState); }

  static std::string Answer(const char* query, int32_t* result = nullptr) {
    char buffer[256] = "stale";
    const int32_t r = _GETPRNS(query, buffer);
    if (result)
      *result = r;
    return buffer;
  }

  // The open job's transcript as it stands, with what is still buffered.
  static std::vector<std::string> Transcript() {
    TPrn* w = Window();
    if (w)
      w->Job.FlushTranscript();
    return ReadLines(peldo::Lib().JobFileName);
  }
  static std::string FirstTranscriptLine() {
    const std::vector<std::string> lines = Transcript();
    return lines.empty() ? std::string("<empty>") : lines.front();
  }

  static std::string PanelText() {
    TPrn* w = Window();
    return w && w->SeitenPanel ? w->SeitenPanel->text().toStdString() : std::string("<no panel>");
  }

  static void Send(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
      ASSERT_EQ(_PRNCOM(line.c_str()), 0) << line;
  }

  // Prints the open preview as its print button does.
  static void PrintFromPreview() {
    TPrn* w = Window();
    ASSERT_NE(w, nullptr);
    w->btPrintClick();
    peldo::ProcessPendingEvents();
  }

  // The printer, TMPDIR and output folder, put back after TearDown.
  peldo_test::PrinterEnvironment env_{peldo_test::BuiltInPrinter::Pdf, "out-%n.pdf"};
};

}  // namespace lifecycle_test
