// Whole jobs driven through the C exports, as a Qt host drives them: every
// test gets its own temporary directory for transcripts and PDF files, the
// built-in PDF printer, and ends with no job left open.
#pragma once

#include "dialogs/Gauge.h"
#include "PELDO16.h"
#include "Prnform2/Prnform2.h"
#include "peldo16.h"
#include "platform/App.h"
#include "platform/Printer.h"
#include "platform/Settings.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace lifecycle_test {

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Runs a tool and returns its standard output; empty when it failed.
inline std::string RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    if (exitCode)
      *exitCode = -1;
    return {};
  }
  if (exitCode)
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  return p.readAllStandardOutput().toStdString();
}

// One field of pdfinfo's answer.
inline std::string PdfInfo(const std::string& pdf, const QString& field) {
  const QString info = QString::fromStdString(RunTool("pdfinfo", {QString::fromStdString(pdf)}));
  for (const QString& line : info.split('\n'))
    if (line.startsWith(field + ":"))
      return line.mid(field.size() + 1).trimmed().toStdString();
  return "<no " + field.toStdString() + ">";
}

// Clicks the progress window's cancel button as soon as it is visible (and
// shows the given status, when one is given), from inside whatever call of
// the library lets events through.
class CancelWhen {
 public:
  explicit CancelWhen(QString status = {}) : status_(std::move(status)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      TGaugeForm* gauge = peldo::Lib().GaugeWindow.data();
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
    ASSERT_TRUE(tmp_.isValid());
    oldTmp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", tmp_.path().toLocal8Bit().constData(), 1);
    setenv("PRINTER", "PDF", 1);
    peldo::Printer::Global().ResetForTests();
    peldo::Printer::Global().SetPdfOutput(Path("out-%n.pdf"));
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
    peldo::Printer::Global().ResetForTests();
    if (oldTmp_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    unsetenv("PRINTER");
  }

  std::string Path(const std::string& name) const {
    return (tmp_.path() + "/").toStdString() + name;
  }
  // Files left in the test's temporary directory.
  QStringList Files(const QString& filter = QStringLiteral("*")) const {
    return QDir(tmp_.path()).entryList({filter}, QDir::Files, QDir::Name);
  }

  static TPrn* Window() { return peldo::Lib().JobWindow.data(); }
  static TGaugeForm* Gauge() { return peldo::Lib().GaugeWindow.data(); }
  static int JobState() { return peldo::Lib().JobState; }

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
    if (w && w->TranscriptFile)
      std::fflush(w->TranscriptFile);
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

  QTemporaryDir tmp_;
  std::string oldTmp_;
};

}  // namespace lifecycle_test
