/*
 * Builds one dialog in two forms, chosen by Mode: a printer list and copy count for printing, or a
 * file field for saving as PDF, with the page choice common to both. Controls the mode does not
 * need stay null, and Request() goes by those null pointers, not by the mode. Signal handlers keep
 * the page range in order, tie the copies to the chosen printer and hold the save button back
 * until there is a file name.
 */
#include "Prnform2/Prnform2_printdialog.h"

#include "dialogs/DialogLook.h"
#include "printers/Printer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

namespace peldo {

// A job without pages counts as one page, so that the spin boxes get the valid range 1 to 1 and
// Request() never gives a last page of 0.
PrintRangeDialog::PrintRangeDialog(Mode mode, int16_t pageCount, int16_t shownPage, QWidget* parent)
    : QDialog(parent), mode_(mode), pageCount_(pageCount < 1 ? 1 : pageCount) {
  setObjectName(QStringLiteral("PrintRangeDialog"));
  setWindowTitle(mode == Mode::Print ? QStringLiteral("Drucken") : QStringLiteral("Als PDF speichern"));
  // The preview's bold face is for its own controls; a dialog reads better
  // in the desktop's font.
  setFont(QApplication::font());
  auto* layout = new QVBoxLayout(this);

  if (mode == Mode::Print) {
    auto* form = new QFormLayout;
    cbDrucker = new QComboBox(this);
    cbDrucker->setObjectName(QStringLiteral("cbDrucker"));
    // The library's own printers, as "printer;n" numbers them: the CUPS
    // queues and the built-in PDF printer.
    Printer& printer = Printer::Global();
    const std::vector<PrinterEntry> printers = printer.Printers();
    const std::string selected = printer.Selected().name;
    for (size_t i = 0; i < printers.size(); ++i) {
      // The item's data carries the index into Printers(), which Request() hands on as
      // printerIndex. A combo box makes its first item current by itself, so the first printer
      // stays chosen when no name equals the selected one.
      cbDrucker->addItem(QString::fromStdString(printers[i].name), static_cast<int>(i));
      if (printers[i].name == selected)
        cbDrucker->setCurrentIndex(static_cast<int>(i));
    }
    auto* printerLabel = new QLabel(QStringLiteral("D&rucker:"), this);
    printerLabel->setBuddy(cbDrucker);
    form->addRow(printerLabel, cbDrucker);
    layout->addLayout(form);
  }

  auto* pages = new QGroupBox(QStringLiteral("Seiten"), this);
  rbAlle = new QRadioButton(QStringLiteral("&Alle Seiten (1 bis %1)").arg(pageCount_), pages);
  rbAlle->setObjectName(QStringLiteral("rbAlle"));
  rbBereich = new QRadioButton(QStringLiteral("Seiten &von"), pages);
  rbBereich->setObjectName(QStringLiteral("rbBereich"));
  edVon = new QSpinBox(pages);
  edVon->setObjectName(QStringLiteral("edVon"));
  edBis = new QSpinBox(pages);
  edBis->setObjectName(QStringLiteral("edBis"));
  // The shown page is forced into 1 to pageCount_: with 5 pages, 0 becomes 1 and 9 becomes 5.
  const int shown = shownPage < 1 ? 1 : shownPage > pageCount_ ? pageCount_ : shownPage;
  for (QSpinBox* box : {edVon, edBis}) {
    box->setRange(1, pageCount_);
    box->setValue(shown);
  }
  rbAlle->setChecked(true);
  auto* range = new QHBoxLayout;
  range->addWidget(rbBereich);
  range->addWidget(edVon);
  auto* bisLabel = new QLabel(QStringLiteral("&bis"), pages);
  bisLabel->setBuddy(edBis);
  range->addWidget(bisLabel);
  range->addWidget(edBis);
  range->addStretch(1);
  auto* pagesLayout = new QVBoxLayout(pages);
  pagesLayout->addWidget(rbAlle);
  pagesLayout->addLayout(range);
  layout->addWidget(pages);
  // Typing a page means the range; the range never runs backwards.
  connect(edVon, &QSpinBox::valueChanged, this, [this](int v) {
    rbBereich->setChecked(true);
    // With 3 to 5 shown, entering 8 here moves edBis to 8 as well. That runs the handler of edBis,
    // which finds edVon at 8, not above it, and so changes nothing more.
    if (edBis->value() < v)
      edBis->setValue(v);
  });
  connect(edBis, &QSpinBox::valueChanged, this, [this](int v) {
    rbBereich->setChecked(true);
    if (edVon->value() > v)
      edVon->setValue(v);
  });

  if (mode == Mode::Print) {
    auto* form = new QFormLayout;
    edExemplare = new QSpinBox(this);
    edExemplare->setObjectName(QStringLiteral("edExemplare"));
    edExemplare->setRange(1, 999);
    edExemplare->setValue(1);
    // Copies are a job option of the print system's queues; the built-in
    // printers write one document.
    auto cupsChosen = [this] {
      // The list is read anew on each call and may be shorter than when the box was filled, so the
      // stored index is checked against its present size.
      const std::vector<PrinterEntry> printers = Printer::Global().Printers();
      const int i = cbDrucker->currentData().toInt();
      return i >= 0 && i < static_cast<int>(printers.size()) && printers[i].kind == PrinterKind::Cups;
    };
    // currentIndexChanged reports later changes only, so the state for the preset printer is set
    // by hand.
    edExemplare->setEnabled(cupsChosen());
    connect(cbDrucker, &QComboBox::currentIndexChanged, this,
            [this, cupsChosen](int) { edExemplare->setEnabled(cupsChosen()); });
    auto* copiesLabel = new QLabel(QStringLiteral("&Exemplare:"), this);
    copiesLabel->setBuddy(edExemplare);
    form->addRow(copiesLabel, edExemplare);
    layout->addLayout(form);
  } else {
    auto* file = new QHBoxLayout;
    edDatei = new QLineEdit(this);
    edDatei->setObjectName(QStringLiteral("edDatei"));
    edDatei->setMinimumWidth(280);
    auto* fileLabel = new QLabel(QStringLiteral("&Datei:"), this);
    fileLabel->setBuddy(edDatei);
    btDurchsuchen = new QPushButton(QStringLiteral("D&urchsuchen…"), this);
    btDurchsuchen->setObjectName(QStringLiteral("btDurchsuchen"));
    // Without this, Enter with the focus on this button would open the file dialog; now it goes to
    // OKBtn, the default button.
    btDurchsuchen->setAutoDefault(false);
    file->addWidget(fileLabel);
    file->addWidget(edDatei, 1);
    file->addWidget(btDurchsuchen);
    layout->addLayout(file);
    connect(btDurchsuchen, &QPushButton::clicked, this, [this] { btDurchsuchenClick(); });
    // Also fires when btDurchsuchenClick() fills the field, so a picked file enables OKBtn. OKBtn
    // is created further down; the field's text must not change before that.
    connect(edDatei, &QLineEdit::textChanged, this, [this] { updateOk(); });
  }

  QStyle* st = style();
  OKBtn = new QPushButton(mode == Mode::Print ? QStringLiteral("&Drucken") : QStringLiteral("&Speichern"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setIcon(st->standardIcon(mode == Mode::Print ? QStyle::SP_DialogOkButton : QStyle::SP_DialogSaveButton));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(st->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Abbruch"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  edVon->setAccessibleName(QStringLiteral("Von Seite"));
  edBis->setAccessibleName(QStringLiteral("Bis Seite"));
  // The title bar shows the whole title.
  setMinimumWidth(TitleFittingWidth(*this, 0));
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    // The click is not connected straight to accept(), because replacing an existing file has to
    // be confirmed first. Every answer but Yes returns with the dialog still open, so the name can
    // be changed.
    if (mode_ == Mode::SavePdf) {
      const QString path = edDatei->text();
      if (QFileInfo(path).exists()) {
        QMessageBox box(QMessageBox::Question, windowTitle(),
                        QStringLiteral("Die Datei gibt es schon!\nErsetzen?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
        box.button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes)
          return;
      }
    }
    accept();
  });
  // The field starts empty and textChanged has not fired, so this first call is what disables
  // OKBtn when saving.
  updateOk();
}

// Blanks alone do not count as a name. In print mode edDatei is null, so the mode has to be tested
// before it is touched.
void PrintRangeDialog::updateOk() {
  if (mode_ == Mode::SavePdf)
    OKBtn->setEnabled(!edDatei->text().trimmed().isEmpty());
}

void PrintRangeDialog::btDurchsuchenClick() {
  // Qt's own dialog, with German texts: the desktop's may not be there,
  // and it speaks whatever language the desktop has.
  QFileDialog dialog(this, QStringLiteral("Als PDF speichern"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);  // asked by "Speichern", in German
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("PDF-Dateien (*.pdf)"));
  // Added to a name typed without a suffix: "liste" becomes "liste.pdf".
  dialog.setDefaultSuffix(QStringLiteral("pdf"));
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Suchen in:"));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Dateiname:"));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Dateityp:"));
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Speichern"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Abbruch"));
  const QFileInfo current(edDatei->text());
  if (!edDatei->text().isEmpty()) {
    dialog.setDirectory(current.absolutePath());
    dialog.selectFile(current.fileName());
  } else {
    dialog.setDirectory(QDir::homePath());
  }
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    edDatei->setText(dialog.selectedFiles().front());
}

PrintRequest PrintRangeDialog::Request() const {
  PrintRequest r;
  // Without a printer list, or with an empty one, printerIndex stays -1, the default printer.
  if (cbDrucker && cbDrucker->currentIndex() >= 0)
    r.printerIndex = cbDrucker->currentData().toInt();
  if (rbBereich->isChecked()) {
    // The spin boxes are limited to 1 to pageCount_, itself an int16_t, so the casts lose nothing.
    r.firstPage = static_cast<int16_t>(edVon->value());
    r.lastPage = static_cast<int16_t>(edBis->value());
  } else {
    r.firstPage = 1;
    r.lastPage = pageCount_;
  }
  // A disabled spin box keeps its number: 3 copies set for a CUPS queue must not carry over when a
  // built-in printer is chosen afterwards, so the request then says 1.
  r.copies = edExemplare && edExemplare->isEnabled() ? edExemplare->value() : 1;
  if (edDatei)
    r.pdfPath = edDatei->text().toStdString();
  return r;
}

}  // namespace peldo
