// A host's session with the print exports: each line of the input is one
// call. A plain line goes to _PRNCOM; a line that starts with one of the
// control bytes below is another export or a user's action in the preview:
//
//   \x01 c    a page button: first, prior, next or last (c mod 4)
//   \x02 n    show page n (as the go-to-page dialog does)
//   \x03      the print button of the preview
//   \x04 q    _GETPRNS(q) into a 256-byte buffer
//   \x05 q    _GETPRN(q)
//   \x06 xxwwtext   _PRNTEXT(x, w, text), x and w 16-bit little-endian
//   \x07 aabbccddkind  _PRNDRAW(kind, a, b, c, d)
//   \x08 xxyy _PRNGOXY(x, y)
//   \x09 s    _PRNSEP(s)
//   \x0b z    zoom step z mod 26, chosen in the zoom list
//   \x0c      the user closes the preview
//
// The process stays up across inputs as a host's does: the application
// object is made once, the printer is the PNG raster printer at 20 dpi
// writing into a scratch folder, and each input ends with WEP, so the next
// starts from the library's state at load.
#include "fuzz_support.h"

#include "PELDO16.h"
#include "Prnform2/Prnform2.h"
#include "peldo16.h"
#include "platform/App.h"
#include "printers/Printer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The most lines an input may hold: a session, not a batch job.
constexpr int kMaxLines = 400;

using peldo_fuzz::ShownPreview;
using peldo_fuzz::Word16;

void Act(std::string_view line) {
  const char control = line.empty() ? '\0' : line.front();
  const std::string arg(line.substr(line.empty() ? 0 : 1));
  switch (control) {
    case '\x01':
      if (TPrn* w = ShownPreview()) {
        switch ((arg.empty() ? 0 : static_cast<uint8_t>(arg[0])) % 4) {
          case 0: w->btFirstClick(); break;
          case 1: w->btPriorClick(); break;
          case 2: w->btNextClick(); break;
          default: w->btLastClick(); break;
        }
      }
      return;
    case '\x02':
      if (TPrn* w = ShownPreview())
        w->ShowPage(Word16(arg, 0));
      return;
    case '\x03':
      if (TPrn* w = ShownPreview())
        w->btPrintClick();
      return;
    case '\x04': {
      std::vector<char> query = peldo_fuzz::ExactBuffer(arg);
      std::vector<char> answer(256, '\x7f');
      _GETPRNS(query.data(), answer.data());
      if (std::memchr(answer.data(), '\0', answer.size()) == nullptr)
        peldo_fuzz::Fail("_GETPRNS wrote no NUL within 256 bytes");
      return;
    }
    case '\x05': {
      std::vector<char> query = peldo_fuzz::ExactBuffer(arg);
      _GETPRN(query.data());
      return;
    }
    case '\x06':
    case '\x07':
    case '\x08':
      peldo_fuzz::CallPositionedExport(control, arg);
      return;
    case '\x09': {
      std::vector<char> sep = peldo_fuzz::ExactBuffer(arg);
      _PRNSEP(sep.data());
      return;
    }
    case '\x0b':
      if (TPrn* w = ShownPreview())
        w->Zoomlist->setCurrentIndex((arg.empty() ? 0 : static_cast<uint8_t>(arg[0])) % 26);
      return;
    case '\x0c':
      if (TPrn* w = ShownPreview())
        w->close();
      peldo::ProcessPendingEvents();
      return;
    default: {
      std::vector<char> command = peldo_fuzz::ExactBuffer(line);
      _PRNCOM(command.data());
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string out = peldo_fuzz::ScratchPath("out");
  QDir().mkpath(QString::fromStdString(out));
  ::setenv("TMPDIR", out.c_str(), 1);
  ::setenv("PELDO16_PNG_PRINTER", "1", 1);
  ::setenv("PELDO16_PNG_DPI", "20", 1);
  ::setenv("PRINTER", "PNG", 1);
  ::setenv("PELDO16_PNG_OUTPUT", (out + "/page-%p.png").c_str(), 1);
  ::setenv("PELDO16_PDF_OUTPUT", (out + "/job.pdf").c_str(), 1);
  // Pictures named without a folder are the test fixtures: the harness works
  // in a scratch folder that links them, so that nothing it or libFuzzer
  // writes into the working folder (an artifact without -artifact_prefix)
  // lands among the fixtures.
  const std::string work = peldo_fuzz::ScratchPath("work");
  QDir().mkpath(QString::fromStdString(work));
  for (const QFileInfo& f : QDir(QStringLiteral(PELDO_FUZZ_PICTURES)).entryInfoList(QDir::Files))
    QFile::link(f.absoluteFilePath(), QString::fromStdString(work) + "/" + f.fileName());
  if (::chdir(work.c_str()) != 0)
    peldo_fuzz::Fail("cannot work in " + work);
  peldo_fuzz::EnsureGui();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  peldo_fuzz::Input in(data, size);
  for (int n = 0; n < kMaxLines && !in.Empty(); ++n)
    Act(in.Part('\n'));
  // Whatever the input left open goes, as when a host unloads the library.
  WEP(0);
  peldo::ProcessPendingEvents();
  return 0;
}
