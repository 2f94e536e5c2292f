// The sheet's context menu: print the shown page, print with a dialog
// (printer, pages, copies), save pages as a PDF file. Each prints by
// replaying only the pages asked for, with the progress window and its
// cancel as for the print button; the window stays open afterwards.
#include "Prnform2/Prnform2_browse.h"

#include "PELDO16.h"
#include "Prnform2/Prnform2.h"
#include "Prnform2/Prnform2_printdialog.h"
#include "engine/Transcript.h"
#include "platform/Printer.h"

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

// One printer document of pages first..last, replayed from the transcript;
// afterwards the job is the preview it was, the shown page drawn again.
//
// The print pass draws only the page it aims at: the aim moves from page to
// page through the range, so the page feeds inside the range start new
// sheets and those before it do not. The feed that ends the last page is
// not run, so no empty sheet follows.
void PrintPagesOfPreview(PrintJob& job, int16_t first, int16_t last) {
  PrintJob::BusyScope busy(job);
  const TPageContext page = job.Page;
  const double appliedZoom = job.AppliedZoom, scaleX = job.ScaleX, scaleY = job.ScaleY;
  const std::optional<Font> shownPageFont = job.ShownPageFont;
  // The print button's print ends the window; this one leaves it open.
  std::function<void()> onPrintEnded = std::move(job.OnPrintEnded);
  job.OnPrintEnded = nullptr;
  try {
    job.CurrentPass = Pass::None;
    job.StartJob(1);
    if (job.Printing() && !job.TranscriptName.empty()) {
      job.Page.TargetPage = first;
      job.Page.CurPage = 1;
      TranscriptReader reader(job.TranscriptName);
      std::string line;
      while (!job.Aborted && reader.Next(line)) {
        if (job.Page.CurPage == last && line == "ff")
          break;
        job.ExecuteCommand(line);
        if (job.Page.CurPage > last)
          break;
        if (job.Page.CurPage > job.Page.TargetPage)
          job.Page.TargetPage = job.Page.CurPage;
      }
    }
    job.EndPass();
  } catch (...) {
    job.AbandonPrint();
  }
  job.OnPrintEnded = std::move(onPrintEnded);

  // Back to the preview: the screen's page context, scale and shown page.
  job.Page = page;
  job.AppliedZoom = appliedZoom;
  job.ScaleX = scaleX;
  job.ScaleY = scaleY;
  job.ShownPageFont = shownPageFont;
  job.CurrentPass = Pass::Preview;
  job.Aborted = false;
  job.OutCanvas = job.ViewerCanvas.get();
  job.Page.DC = job.OutCanvas;
  job.ResetOutput();
  job.ReplayTranscript();
  job.ShowPageStatus();
  if (job.View())
    job.View()->ShownPageChanged();
}

}  // namespace

QMenu* PreviewBrowsing::BuildMenu() {
  auto* menu = new QMenu(window_);
  menu->setObjectName(QStringLiteral("SheetMenu"));
  const bool ready = window_->Job.Previewing() && !window_->PrintRunning();
  const char* const names[] = {"actDieseSeite", "actDrucken", "actPdf"};
  const QString texts[] = {QStringLiteral("Diese Seite drucken"), QStringLiteral("Drucken…"),
                           QStringLiteral("Als PDF speichern…")};
  for (int i = 0; i < 3; ++i) {
    QAction* a = menu->addAction(texts[i]);
    a->setObjectName(QString::fromLatin1(names[i]));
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
}

void PreviewBrowsing::PrintShownPage() {
  PrintRequest r;
  r.printerIndex = Printer::Global().PrinterIndex();
  r.firstPage = r.lastPage = window_->Job.Page.TargetPage;
  PrintRange(r);
}

void PreviewBrowsing::PrintWithDialog() {
  QPointer<TPrn> window = window_;
  PrintRangeDialog dialog(PrintRangeDialog::Mode::Print, window_->Job.Page.PageCount,
                          window_->Job.Page.TargetPage, window_);
  if (dialog.exec() != QDialog::Accepted || !window)
    return;
  PrintRange(dialog.Request());
}

void PreviewBrowsing::SaveAsPdf() {
  QPointer<TPrn> window = window_;
  PrintRangeDialog dialog(PrintRangeDialog::Mode::SavePdf, window_->Job.Page.PageCount,
                          window_->Job.Page.TargetPage, window_);
  const std::string title = window_->Job.JobTitle.empty() ? "Seitenansicht" : window_->Job.JobTitle;
  dialog.edDatei->setText(QDir::home().filePath(QString::fromStdString(title) + QStringLiteral(".pdf")));
  if (dialog.exec() != QDialog::Accepted || !window)
    return;
  const PrintRequest r = dialog.Request();
  if (r.pdfPath.empty())
    return;
  PrintRange(r);
}

void PreviewBrowsing::PrintRange(const PrintRequest& request) {
  PrintJob& job = window_->Job;
  if (!job.Previewing() || window_->PrintRunning() || job.Page.PageCount < 1)
    return;
  const int16_t first = std::max<int16_t>(1, request.firstPage);
  const int16_t last = std::min<int16_t>(job.Page.PageCount, request.lastPage);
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

  QPointer<TPrn> self(window_);
  // As for the print button: nothing of the window can be used, and no close
  // can take it, while the progress window lets events through.
  window_->setEnabled(false);
  window_->printRunning_ = true;
  {
    QuitDuringPrint quit(job);
    CopiesOption copies(toPdf ? 1 : request.copies);
    PrintPagesOfPreview(job, first, last);
  }
  if (toPdf)
    printer.SetPdfOutput("");
  printer.SetPrinterIndex(oldIndex);
  if (self) {
    window_->printRunning_ = false;
    window_->setEnabled(true);
  }
}

}  // namespace peldo
