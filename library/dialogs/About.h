// The about box "Info".
#pragma once

#include <QDialog>
#include <QPointer>

#include <string>

class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;

namespace peldo {

// The maker's fixed texts.
extern const char* const kAboutCaption;
extern const char* const kAboutAddress[4];
extern const char* const kAboutOwnership;
extern const char* const kAboutNotice;

// The maker's logo, drawn at the given size.
QPixmap AboutLogo(int sizePx);

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  QFrame* Panel1;
  QLabel* Prog;
  QLabel* Nr;
  QFrame* Bevel1;
  QLabel* Copyright;
  QFrame* Panel3;
  QLabel* Image1;
  QLabel* Label1;
  QFrame* Panel2;
  QLabel* adr2;
  QLabel* adr3;
  QLabel* adr4;
  QLabel* adr5;
  QTextEdit* Memo;
  QPushButton* OKButton;

  void FormShow();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// The about box while _ABOUTBOX runs.
extern QPointer<TAboutBox> AboutBox;

// Behind _ABOUTBOX.
void AboutBoxExec(const std::string& programName, const std::string& numberText);
// The texts the last box showed, as it keeps them (cut to 255 characters).
const std::string& LastAboutName();
const std::string& LastAboutNumber();

}  // namespace peldo
