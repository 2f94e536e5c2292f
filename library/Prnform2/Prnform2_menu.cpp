// The sheet's context menu: print the shown page, print with a dialog
// (printer, pages, copies), save pages as a PDF file. Each prints through
// the window's page-range print: only the pages asked for, with the
// progress window and its cancel as for the print button; the window stays
// open afterwards.
#include "Prnform2/Prnform2_browse.h"

#include "Prnform2/Prnform2.h"
#include "Prnform2/Prnform2_printdialog.h"
#include "printers/Printer.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace peldo {

namespace {

// "%" would be a code in an output file pattern.
std::string AsFixedPattern(const std::string& path) {
  std::string pattern;
  for (char c : path) {
    pattern += c;
    if (c == '%')
      pattern += '%';
  }
  return pattern;
}

// The built-in PDF printer's place in the printer list.
int PdfPrinterIndex() {
  const std::vector<PrinterEntry> printers = Printer::Global().Printers();
  for (size_t i = 0; i < printers.size(); ++i)
    if (printers[i].kind == PrinterKind::Pdf)
      return static_cast<int>(i);
  return -1;
}

// Copies go to a CUPS queue as the job's "copies" option, after any options
// the host gave; the old setting comes back when the print is over.
class CopiesOption {
 public:
  explicit CopiesOption(int copies) {
    if (copies <= 1)
      return;
    if (const char* old = std::getenv(kName))
      old_ = old;
    const std::string options = (old_ ? *old_ + " " : std::string()) + "copies=" + std::to_string(copies);
    ::setenv(kName, options.c_str(), 1);
    set_ = true;
  }
  ~CopiesOption() {
    if (!set_)
      return;
    if (old_)
      ::setenv(kName, old_->c_str(), 1);
    else
      ::unsetenv(kName);
  }

 private:
  static constexpr const char* kName = "PELDO16_CUPS_OPTIONS";
  std::optional<std::string> old_;
  bool set_ = false;
};

}  // namespace

QMenu* PreviewBrowsing::BuildMenu() {
  auto* menu = new QMenu(window_);
  menu->setObjectName(QStringLiteral("SheetMenu"));
  const bool ready = window_->Job.Previewing() && !window_->PrintRunning();
  const char* const names[] = {"actDieseSeite", "actDrucken", "actPdf"};
  const QString texts[] = {QStringLiteral("Diese &Seite drucken"), QStringLiteral("&Drucken…"),
                           QStringLiteral("Als &PDF speichern…")};
  for (int i = 0; i < 3; ++i) {
    QAction* a = menu->addAction(texts[i]);
    a->setObjectName(QString::fromLatin1(names[i]));
    a->setEnabled(ready);
  }
  // The zooms that fit, with the keys that do the same.
  menu->addSeparator();
  QAction* width = menu->addAction(QStringLiteral("Seiten&breite"));
  width->setObjectName(QStringLiteral("actSeitenbreite"));
  width->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
  QAction* page = menu->addAction(QStringLiteral("&Ganze Seite"));
  page->setObjectName(QStringLiteral("actGanzeSeite"));
  page->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
  for (QAction* a : {width, page}) {
    a->setShortcutVisibleInContextMenu(true);
    a->setEnabled(ready);
  }
  return menu;
}

// The chosen entry runs once the menu has gone, so that no dialog or print
// starts under a menu that still holds the mouse.
void PreviewBrowsing::ShowMenu(const QPoint& globalPos) {
  QMenu* menu = BuildMenu();
  QAction* chosen = menu->exec(globalPos);
  const QString name = chosen ? chosen->objectName() : QString();
  delete menu;
  if (name == QLatin1String("actDieseSeite"))
    PrintShownPage();
  else if (name == QLatin1String("actDrucken"))
    PrintWithDialog();
  else if (name == QLatin1String("actPdf"))
    SaveAsPdf();
  else if (name == QLatin1String("actSeitenbreite"))
    window_->FitWidth();
  else if (name == QLatin1String("actGanzeSeite"))
    window_->FitPage();
  if (name != QLatin1String("actDieseSeite") && name != QLatin1String("actDrucken") && name != QLatin1String("actPdf"))
    window_->FocusSheet();
}

void PreviewBrowsing::PrintShownPage() {
  PrintRequest r;
  r.printerIndex = Printer::Global().PrinterIndex();
  r.firstPage = r.lastPage = window_->Job.ShownPage();
  PrintRange(r);
}

void PreviewBrowsing::PrintWithDialog() {
  QPointer<TPrn> window = window_;
  PrintRangeDialog dialog(PrintRangeDialog::Mode::Print, window_->Job.PageCount(),
                          window_->Job.ShownPage(), window_);
  const int result = dialog.exec();
  if (!window)
    return;
  window_->FocusSheet();
  if (result != QDialog::Accepted)
    return;
  PrintRange(dialog.Request());
}

void PreviewBrowsing::SaveAsPdf() {
  QPointer<TPrn> window = window_;
  PrintRangeDialog dialog(PrintRangeDialog::Mode::SavePdf, window_->Job.PageCount(),
                          window_->Job.ShownPage(), window_);
  const std::string title = window_->Job.Title().empty() ? "Seitenansicht" : window_->Job.Title();
  dialog.edDatei->setText(QDir::home().filePath(QString::fromStdString(title) + QStringLiteral(".pdf")));
  const int result = dialog.exec();
  if (!window)
    return;
  window_->FocusSheet();
  if (result != QDialog::Accepted)
    return;
  const PrintRequest r = dialog.Request();
  if (r.pdfPath.empty())
    return;
  PrintRange(r);
}

void PreviewBrowsing::PrintRange(const PrintRequest& request) {
  PrintJob& job = window_->Job;
  if (!job.Previewing() || window_->PrintRunning() || job.PageCount() < 1)
    return;
  const int16_t first = std::max<int16_t>(1, request.firstPage);
  const int16_t last = std::min<int16_t>(job.PageCount(), request.lastPage);
  if (first > last)
    return;

  Printer& printer = Printer::Global();
  const int oldIndex = printer.PrinterIndex();
  const bool toPdf = !request.pdfPath.empty();
  if (toPdf) {
    const int pdf = PdfPrinterIndex();
    if (pdf < 0 || !printer.SetPrinterIndex(pdf))
      return;
    printer.SetPdfOutput(AsFixedPattern(request.pdfPath));
  } else if (!printer.SetPrinterIndex(request.printerIndex)) {
    return;
  }

  {
    // The job replays only these pages from its page index, with the
    // progress window; the window is shut and cannot be closed meanwhile,
    // and shows its page again afterwards.
    CopiesOption copies(toPdf ? 1 : request.copies);
    window_->PrintPages(first, last);
  }
  if (toPdf)
    printer.SetPdfOutput("");
  printer.SetPrinterIndex(oldIndex);
}

}  // namespace peldo
