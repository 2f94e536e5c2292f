// The text list editor "Texte anpassen".
#pragma once

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <string>
#include <vector>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace peldo {

// The order of the list: letters without regard to case (accents and
// umlauts beside their base letters), ties broken so the order is total.
bool TextListLess(const QString& a, const QString& b);

// Equal entries for an insert: A..Z compared without regard to case, every
// other character exactly.
bool TextListSame(const std::string& a, const std::string& b);

class TTextListe : public QDialog {
  Q_OBJECT
 public:
  explicit TTextListe(QWidget* parent = nullptr);

  QGroupBox* GroupBox1;
  QLineEdit* edText;
  QListWidget* Liste;
  QPushButton* btEinfuegen;
  QPushButton* btnAendern;
  QPushButton* btDelete;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  std::string CaptionText;
  std::string FileName;
  int16_t MaxLen = 0;
  bool Modified = false;

  // Loads the list, runs the dialog; true when it ended by saving.
  bool exec(const std::string& caption, const std::string& fileName, int16_t maxLen);
  using QDialog::exec;

  // The entries in their order, and one added at its sorted place.
  std::vector<std::string> Entries() const;
  void AddSorted(const std::string& text);

  void FormShow();
  void ListeClick();
  void btEinfuegenClick();
  void btnAendernClick();
  void btDeleteClick();
  void OKBtnClick();
  void CancelBtnClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The edit field's text as an entry: at most 255 bytes.
  std::string editText() const;
  void clearEdit();
  void removeSelected();
};

// The text list window while _TEXTLISTE runs.
extern QPointer<TTextListe> TextListe;

// Behind _TEXTLISTE: 1 when the list was saved, else 0.
int16_t TextListeExec(const std::string& caption, const std::string& fileName, int16_t maxLength);

}  // namespace peldo
