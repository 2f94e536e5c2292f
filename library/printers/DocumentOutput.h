// What the printers share: their settings from the environment, the A4
// sheet of the built-in printers, output files and the PDF of our writer.
#pragma once

#include "pdf/PdfCanvas.h"
#include "pdf/PdfPipeline.h"
#include "pdf/PdfWriter.h"
#include "platform/Failure.h"
#include "platform/OutputFile.h"
#include "platform/OutputFileName.h"
#include "printers/Printer.h"

#include <QSizeF>

#include <memory>
#include <string>

namespace peldo {

class Canvas;
struct PageMetrics;

std::string Env(const char* name);
bool EnvFlag(const char* name);
// A resolution from the environment; anything that is not a whole number
// from 1 to 1200 gives the fallback.
int EnvDpi(const char* name, int fallback);

// The built-in printers print on a whole A4 sheet (Letter where
// PELDO16_PDF_PAPER says "letter", in any case): no unprintable border.
// Its size in points, and in pixels at dpi.
QSizeF BuiltinSheetPt(Orientation o);
PageMetrics BuiltinMetrics(Orientation o, int dpi);

// Reports an output failure and answers false, for the callers' returns.
bool Fail(FailureCode code, const std::string& reason);

// Starts the unnamed output file in the folder of the name it will get; a
// name that cannot be used fails here, before anything is drawn.
bool OpenOutput(OutputFile& out, const OutputFileName& name);
// Gives a finished file its name: with a number in the pattern the name is
// chosen only now, and a name someone took meanwhile is passed over, so no
// existing file is ever overwritten; without one, the one name is replaced
// when it holds a regular file.
bool PublishDocument(OutputFile& file, const OutputFileName& name);

// A document of our PDF writer going into an output file, drawn through a
// canvas.
class PdfDocument {
 public:
  // Pages of widthPt x heightPt points drawn at 'dpi', the printable area's
  // corner (offsetX, offsetY) device pixels into the sheet; the first page
  // is begun.
  PdfDocument(OutputFile& out, PdfWriter::Info info, double widthPt, double heightPt, int dpi,
              int offsetX, int offsetY, Canvas& canvas);
  ~PdfDocument();
  bool NewPage();
  // The writer, once everything drawn so far has reached it.
  PdfWriter& Writer();
  // Ends the last page and the document; false when anything was not
  // written.
  bool Finish();

 private:
  class Sink;
  OutputFile& out_;
  std::unique_ptr<Sink> sink_;
  std::unique_ptr<PdfWriter> writer_;
  std::unique_ptr<PdfCanvas> pages_;
  std::unique_ptr<PdfPipeline> pipeline_;  // last: its worker draws on the others
};

}  // namespace peldo
