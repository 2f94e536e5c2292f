// The text list editor "Texte anpassen".
#include "dialogs/Textlist.h"

#include "platform/StringList.h"
#include "util/util.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace peldo {

// Runs a modal dialog that loads a list of texts from a file, keeps it sorted while the user
// inserts, changes and deletes entries, and writes it back on saving. TextListeExec builds the
// form and calls its three-argument exec, which loads and sorts the lines before the window shows;
// showEvent then resets the form's state through FormShow. The list widget itself holds the
// entries, so Entries reads them from there for the duplicate test and for saving. The edit
// buttons set Modified, which decides whether Cancel asks before the edits are dropped.
QPointer<TTextListe> TextListe;

namespace {

// Accents and umlauts go with their base letter, ß with "ss", case aside.
QString sortKey(const QString& s) {
  // Form D splits an accented letter into its base and a combining mark, and the loop drops the
  // mark: "Öl" becomes O, U+0308, l and ends as "ol". ß has no such split and needs the
  // replacement below.
  const QString decomposed = s.normalized(QString::NormalizationForm_D);
  QString key;
  key.reserve(decomposed.size());
  for (QChar c : decomposed)
    if (c.category() != QChar::Mark_NonSpacing)
      key += c;
  key = key.toCaseFolded();
  key.replace(QChar(0x00DF), QStringLiteral("ss"));
  return key;
}

// Three steps: the keys, then the texts without case, then the exact texts, so only identical
// strings tie. "Ol" and "Öl" share the key "ol" and are parted by the second step, "Öl" and "öl"
// by the third. The keys are passed in so that exec can compute them once per line.
bool lessByKeys(const QString& keyA, const QString& a, const QString& keyB, const QString& b) {
  if (const int c = keyA.compare(keyB); c != 0)
    return c < 0;
  if (const int c = a.compare(b, Qt::CaseInsensitive); c != 0)
    return c < 0;
  return a < b;
}

enum class Glyph { Insert, Change, Delete };

QIcon drawnGlyph(Glyph kind) {
  QPixmap pm(16, 16);
  // A new pixmap starts with undefined content, so it must be filled before anything is drawn.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  switch (kind) {
    case Glyph::Insert:
      p.setPen(QPen(QColor(0x1E, 0x7A, 0x1E), 3, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(8, 2, 8, 14);
      p.drawLine(2, 8, 14, 8);
      break;
    case Glyph::Change:
      // A pencil writing on a line.
      p.setPen(QPen(QColor(0x20, 0x30, 0x60), 3, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(4, 12, 13, 3);
      p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
      p.drawLine(1, 15, 15, 15);
      break;
    case Glyph::Delete:
      p.setPen(QPen(QColor(0xB0, 0x20, 0x20), 3, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(3, 3, 13, 13);
      p.drawLine(13, 3, 3, 13);
      break;
  }
  return QIcon(pm);
}

QPushButton* columnButton(QWidget* parent, const char* name, const QString& caption,
                          const QIcon& glyph) {
  auto* b = new QPushButton(glyph, caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  // Without this, a focused button would take the Enter key for itself. Enter now goes to the
  // dialog's default button, btEinfuegen.
  b->setAutoDefault(false);
  b->setMinimumWidth(110);
  return b;
}

}  // namespace

bool TextListLess(const QString& a, const QString& b) {
  return lessByKeys(sortKey(a), a, sortKey(b), b);
}

// Stricter than the sort order: "apfel" and "Apfel" are the same entry, but "Öl" and "öl" are two.
bool TextListSame(const std::string& a, const std::string& b) { return LowerAscii(a) == LowerAscii(b); }

TTextListe::TTextListe(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TextListe"));
  setWindowTitle(QStringLiteral("Texte anpassen"));
  QFont bold = QApplication::font();
  bold.setBold(true);
  // Child widgets inherit this font, so captions and buttons are bold, while edText and Liste get
  // a plain font of their own below.
  setFont(bold);

  GroupBox1 = new QGroupBox(QStringLiteral("Text eingeben:"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  edText = new QLineEdit(GroupBox1);
  edText->setAccessibleName(QStringLiteral("Text eingeben"));
  edText->setObjectName(QStringLiteral("edText"));
  Liste = new QListWidget(GroupBox1);
  Liste->setAccessibleName(QStringLiteral("Liste"));
  Liste->setObjectName(QStringLiteral("Liste"));
  Liste->setSelectionMode(QAbstractItemView::SingleSelection);
  // The entries in the plain face, easier to read in a long list.
  QFont plain = QApplication::font();
  plain.setBold(false);
  Liste->setFont(plain);
  edText->setFont(plain);
  auto* frame = new QVBoxLayout(GroupBox1);
  frame->addWidget(edText);
  frame->addWidget(Liste, 1);

  QStyle* st = style();
  btEinfuegen = columnButton(this, "btEinfuegen", QStringLiteral("&Einfügen"), drawnGlyph(Glyph::Insert));
  btEinfuegen->setDefault(true);
  btnAendern = columnButton(this, "btnAendern", QStringLiteral("&Aendern"), drawnGlyph(Glyph::Change));
  btDelete = columnButton(this, "btDelete", QStringLiteral("&Löschen"), drawnGlyph(Glyph::Delete));
  OKBtn = columnButton(this, "OKBtn", QStringLiteral("&Speichern"), st->standardIcon(QStyle::SP_DialogSaveButton));
  CancelBtn = columnButton(this, "CancelBtn", QStringLiteral("Abbruch"),
                           st->standardIcon(QStyle::SP_DialogCancelButton));
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 8, 0, 0);
  column->addWidget(btEinfuegen);
  column->addWidget(btnAendern);
  column->addWidget(btDelete);
  column->addStretch(1);
  column->addWidget(OKBtn);
  column->addSpacing(6);
  column->addWidget(CancelBtn);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(GroupBox1, 1);
  layout->addLayout(column);
  resize(430, 320);

  connect(Liste, &QListWidget::itemClicked, this, &TTextListe::ListeClick);
  // Both signals are needed: moving by keyboard changes the selection without a click, and
  // clicking the entry that is already selected changes no selection but must still bring its text
  // back.
  connect(Liste, &QListWidget::itemSelectionChanged, this, &TTextListe::ListeClick);
  connect(btEinfuegen, &QPushButton::clicked, this, &TTextListe::btEinfuegenClick);
  connect(btnAendern, &QPushButton::clicked, this, &TTextListe::btnAendernClick);
  connect(btDelete, &QPushButton::clicked, this, &TTextListe::btDeleteClick);
  connect(OKBtn, &QPushButton::clicked, this, &TTextListe::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TTextListe::CancelBtnClick);
}

bool TTextListe::exec(const std::string& caption, const std::string& fileName, int16_t maxLen) {
  CaptionText = CutText(caption);
  // The name is kept whole: a shortened name would be another file.
  FileName = fileName;
  MaxLen = maxLen;

  std::vector<std::string> lines;
  // A failed load starts the dialog with an empty list instead of stopping it.
  if (!LoadListFile(FileName, lines))
    lines.clear();
  struct Keyed {
    QString key, text;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(lines.size());
  for (const std::string& line : lines) {
    QString text = QString::fromStdString(line);
    // Braced initialisers are evaluated from left to right, so the key is computed before text is
    // moved away. Swapping the two members would break this.
    keyed.push_back({sortKey(text), std::move(text)});
  }
  // This must be the same order that AddSorted uses, because its binary search relies on a list
  // sorted by it.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return lessByKeys(a.key, a.text, b.key, b.text);
  });
  Liste->clear();
  for (const Keyed& k : keyed)
    Liste->addItem(k.text);

  return QDialog::exec() == QDialog::Accepted;
}

std::vector<std::string> TTextListe::Entries() const {
  std::vector<std::string> out;
  out.reserve(Liste->count());
  for (int i = 0; i < Liste->count(); ++i)
    out.push_back(Liste->item(i)->text().toStdString());
  return out;
}

void TTextListe::AddSorted(const std::string& text) {
  const QString entry = QString::fromStdString(text);
  const QString key = sortKey(entry);
  // After every entry that is not greater, so equal entries keep their order.
  int lo = 0, hi = Liste->count();
  // Entries before lo are not greater than the new one, entries from hi on are. With Apfel, Birne,
  // Zug and a new Birne, mid 1 moves lo to 2, mid 2 moves hi to 2, and the entry goes in at row 2.
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const QString other = Liste->item(mid)->text();
    if (lessByKeys(key, entry, sortKey(other), other))
      hi = mid;
    else
      lo = mid + 1;
  }
  Liste->insertItem(lo, entry);
}

void TTextListe::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TTextListe::FormShow() {
  // The list is already filled at this point, so loading does not count as an edit.
  Modified = false;
  edText->setFocus();
  // 0 (or less) sets no limit of the field's own; 255 bytes are taken at most.
  edText->setMaxLength(MaxLen > 0 ? MaxLen : 32767);
  if (!CaptionText.empty())
    setWindowTitle(QString::fromStdString(CaptionText));
}

void TTextListe::keyPressEvent(QKeyEvent* event) {
  // Esc is the cancel button, with its question; closing the window is not.
  if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // QDialog's own handling of Esc would reject at once and skip the question in CancelBtnClick.
    CancelBtn->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

std::string TTextListe::editText() const { return CutText(edText->text().toStdString()); }

void TTextListe::clearEdit() {
  edText->clear();
  edText->setFocus();
  // Clearing the selection calls ListeClick, which finds nothing selected and so leaves the field
  // empty.
  Liste->clearSelection();
  Liste->setCurrentItem(nullptr);
}

void TTextListe::removeSelected() {
  const QList<QListWidgetItem*> selected = Liste->selectedItems();
  // takeItem hands the item over to the caller, so it has to be deleted here. With nothing
  // selected the list stays as it is.
  if (!selected.isEmpty())
    delete Liste->takeItem(Liste->row(selected.first()));
}

void TTextListe::ListeClick() {
  const QList<QListWidgetItem*> selected = Liste->selectedItems();
  if (!selected.isEmpty())
    edText->setText(selected.first()->text());
}

void TTextListe::btEinfuegenClick() {
  // An entry that is already present is not added again, yet the field is cleared all the same.
  const std::string text = editText();
  if (!text.empty()) {
    bool present = false;
    for (const std::string& entry : Entries())
      if (TextListSame(entry, text)) {
        present = true;
        break;
      }
    if (!present)
      AddSorted(text);
  }
  clearEdit();
  Modified = true;
}

void TTextListe::btnAendernClick() {
  // The text is read before the old entry goes: removing a row can select its neighbour, and
  // ListeClick would then overwrite the field. With no entry selected the text is simply added.
  const std::string text = editText();
  if (!text.empty()) {
    removeSelected();
    AddSorted(text);
  }
  clearEdit();
  Modified = true;
}

void TTextListe::btDeleteClick() {
  removeSelected();
  clearEdit();
  Modified = true;
}

void TTextListe::OKBtnClick() {
  // With an empty file name nothing is written and the dialog still ends as accepted.
  if (!FileName.empty() && !SaveListFile(FileName, Entries())) {
    // The edits stay in the dialog, so the user can try again or cancel.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Fehler"),
                    QStringLiteral("Datei kann nicht gesichert werden!"), QMessageBox::Ok, this);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
    return;
  }
  Modified = false;
  accept();
}

void TTextListe::CancelBtnClick() {
  if (Modified) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Bestätigung"),
                    QStringLiteral("Aenderung noch nicht gespeichert!\nJetzt speichern?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    // J and N answer, as the underlined letters say.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
    box.setDefaultButton(QMessageBox::Yes);
    // After Yes the save decides: if it fails, OKBtnClick returns with the dialog still open, and
    // returning here keeps reject from closing it. An answer other than Yes drops the edits.
    if (box.exec() == QMessageBox::Yes) {
      OKBtnClick();
      return;
    }
  }
  reject();
}

int16_t TextListeExec(const std::string& caption, const std::string& fileName, int16_t maxLength) {
  auto form = std::make_unique<TTextListe>();
  // The form is destroyed when this function returns, and the QPointer then becomes null by
  // itself.
  TextListe = form.get();
  return form->exec(caption, fileName, maxLength) ? 1 : 0;
}

}  // namespace peldo
