// The global printer object: the system's CUPS queues, a built-in PDF
// printer, and (when enabled) a PNG raster printer that tests use to check
// exact pixels. Each kind is a device of its own (printers/PrintDevice.h).
//
// Printer order (the index of "printer;n"): the CUPS queues sorted by name,
// then "PDF", then "PNG" when PELDO16_PNG_PRINTER is set. Index -1 selects the
// default: the printer named by LPDEST or else PRINTER (a queue, "PDF", or
// "PNG" when that one is enabled), else CUPS' default queue, else the PDF
// printer. A name there that matches no printer stays selected, and every
// document on it fails with its name in the reason: a job meant for one
// printer never goes quietly to another.
//
// The built-in printers print A4 sheets without an unprintable border; the
// PDF printer at PELDO16_PDF_DPI (default 300), the PNG printer at
// PELDO16_PNG_DPI (default 150), each 1 to 1200. A CUPS queue prints on its
// default paper at its resolution, at most 600 dpi (the sheet must stay
// inside 16-bit device coordinates), and its printable area starts at the
// printing offset. The PDF printer and the queues get the PDF of our own
// writer.
#pragma once

#include "engine/JobDevices.h"

#include <memory>
#include <string>
#include <vector>

namespace peldo {

class Canvas;

enum class PrinterKind { Cups, Pdf, Png };
enum class Orientation { Portrait, Landscape };

struct PrinterEntry {
  std::string name;
  PrinterKind kind;
  // False for a default printer that cannot be printed on: one named by
  // LPDEST or PRINTER that does not exist, or none where the print server
  // does not answer. Documents on it fail with 'whyMissing' ("printer
  // '<name>' not found").
  bool exists = true;
  std::string whyMissing;
};

// What "printer;-1" selects now: the printer, its place in the list (-1
// when it is none of them), and why, in words for a person ("named by
// PRINTER", "CUPS' default queue", or why jobs on it fail).
struct DefaultPrinter {
  PrinterEntry entry;
  int index = -1;
  std::string why;
};

class Printer {
 public:
  static Printer& Global();

  Printer();
  ~Printer();

  // The printers in their stable order (read anew on each call), and why
  // the print server's queues are not among them when it is configured but
  // cannot be asked (empty otherwise).
  std::vector<PrinterEntry> Printers(std::string* problem = nullptr) const;
  // The default printer, as "printer;-1" would select it now.
  DefaultPrinter Default() const;

  // -1 the default printer, 0..n-1 by position. False when the index is out of
  // range or a document is in progress; the selection then stays.
  bool SetPrinterIndex(int index);
  int PrinterIndex() const;          // the index as last set (-1 default)
  PrinterEntry Selected() const;     // the printer now selected

  // False while a document is in progress.
  bool SetOrientation(Orientation o);
  Orientation GetOrientation() const;

  // The document title: the CUPS job name, the PDF's title.
  void SetTitle(const std::string& title);
  const std::string& Title() const;

  // What the PDF printer archives with the next documents: PDF/A and
  // attached files (engine/JobDevices.h). PDF/A needs the sRGB profile of
  // icc-profiles-free; a file to attach that cannot be read, attachments
  // without PDF/A-3 where PDF/A is asked for, or an invoice's XML without
  // its conformance level fail EndDoc with the reason, and nothing is
  // published. Without "pdfa", PELDO16_PDFA ("2b", "3b") chooses.
  void SetArchive(const JobArchive& archive);

  // Printer documents. BeginDoc fails (false) when the device cannot start.
  bool BeginDoc();
  bool NewPage();
  bool EndDoc();
  void AbortDoc();
  bool Printing() const;

  // While printing: the canvas that draws on the page. Otherwise a canvas
  // that only measures, with the printer's resolution.
  Canvas& GetCanvas();

  // The device's logical pixels per inch; false when the printer cannot be
  // asked.
  bool PixPerInch(int& x, int& y);
  // Width and height of the printable area in device pixels.
  bool PageSizePx(int& width, int& height);
  // Position of the printable area's corner on the sheet, in device pixels.
  bool PrintingOffset(int& x, int& y);
  // Moves page coordinate (0, 0) to this device position (from the corner of
  // the printable area).
  void SetViewportOrigin(int x, int y);

  // Output files of the built-in printers. The PDF printer writes each
  // document to PELDO16_PDF_OUTPUT (default "peldo16-%n.pdf" in the current
  // directory; %n is a number that makes the name new); the PNG printer
  // writes each page to PELDO16_PNG_OUTPUT (default "peldo16-%n-%p.png", %p
  // the page number) at PELDO16_PNG_DPI (default 150).
  void SetPdfOutput(const std::string& pattern);  // overrides the setting
  void SetPngOutput(const std::string& pattern);
  // Files written by the last document (empty when it was aborted, and for
  // a CUPS queue, which writes none here). Each file is written without a
  // name and gets it only once it is complete (platform/OutputFile.h), so an
  // aborted, failed or killed document leaves no file behind and an older
  // file of that name untouched. What stands at a fixed name must be a
  // regular file; anything else, a symbolic link included, is refused.
  //
  // A document handed to a CUPS queue counts as printed only once the
  // spooler has taken all of it. Every failure is reported with its reason
  // (platform/Failure.h) and makes BeginDoc or EndDoc answer false.
  std::vector<std::string> LastOutputFiles() const;
  // Where the last document went, once it was printed: the path of its PDF
  // (of its first page for the PNG printer), or the queue and the
  // spooler's job ("queue-17"). Empty when it failed or was aborted.
  const std::string& LastDestination() const;
  bool LastDestinationIsQueue() const;
  // Forgets the last document's files and destination (a new job begins).
  void ClearLastOutput();

  // Resets selection, orientation, title and output overrides (for tests).
  void ResetForTests();

  struct Impl;

 private:
  std::unique_ptr<Impl> d;
};

}  // namespace peldo
