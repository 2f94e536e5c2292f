// The print dialog of the preview's context menu: which printer, which
// pages and how many copies ("Drucken…"), or which pages into which PDF
// file ("Als PDF speichern…").
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace peldo {

// What the user asked for: pages first..last of the job.
struct PrintRequest {
  int printerIndex = -1;  // in Printer::Printers(); -1 the default printer
  int16_t firstPage = 1;
  int16_t lastPage = 1;
  int copies = 1;
  std::string pdfPath;  // the file, when saving as PDF
};

class PrintRangeDialog : public QDialog {
 public:
  enum class Mode { Print, SavePdf };

  // pageCount: the job's pages; shownPage: the page the preview shows.
  PrintRangeDialog(Mode mode, int16_t pageCount, int16_t shownPage, QWidget* parent = nullptr);

  // The request as the controls stand (valid once the dialog was accepted).
  PrintRequest Request() const;

  QComboBox* cbDrucker = nullptr;      // the printers (print only)
  QRadioButton* rbAlle = nullptr;      // all pages
  QRadioButton* rbBereich = nullptr;   // pages from .. to
  QSpinBox* edVon = nullptr;
  QSpinBox* edBis = nullptr;
  QSpinBox* edExemplare = nullptr;     // copies (print only)
  QLineEdit* edDatei = nullptr;        // the PDF file (save only)
  QPushButton* btDurchsuchen = nullptr;
  QPushButton* OKBtn = nullptr;        // "&Drucken" / "&Speichern"
  QPushButton* CancelBtn = nullptr;    // "Abbruch"

  // Asks for the PDF file with the file dialog; the answer goes into edDatei.
  void btDurchsuchenClick();

 private:
  void updateOk();

  Mode mode_;
  int16_t pageCount_;
};

}  // namespace peldo
