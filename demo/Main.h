// The main form of the demonstration program: three buttons that each send
// one sample print job to the library, one that ends the program, and the
// orientation choice that every job reads when it sends its orientation.
#pragma once

#include <QGroupBox>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

class QButtonGroup;
class QCloseEvent;
class QPushButton;

// The wrappers through which the program calls the library's exports.
int32_t PrnCom(const std::string& commandLine);
int32_t GetPrn(const char* query);
int32_t PrnText(int16_t x, int16_t width, const char* text);
int32_t PrnTextStr(int16_t x, int16_t width, const std::string& text);
void PrnAmount(int16_t x, int16_t width, double value);
void PrnDraw(const char* kind, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void PrnGoXY(int16_t x, int16_t y);

// Writes every wrapper call to a file, one line each (for the end-to-end
// tests: they check the sequence of calls a job sends). Off when empty.
void SetCallTrace(const std::string& fileName);

// A group of radio buttons with one selected index, as a list of choices.
class TRadioGroup : public QGroupBox {
 public:
  TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent);
  int ItemIndex() const;
  void SetItemIndex(int index);

 private:
  QButtonGroup* buttons_;
};

class TMainForm : public QWidget {
 public:
  TMainForm();

  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  TRadioGroup* RAusrichtung = nullptr;
  QPushButton* Button4 = nullptr;

  void Button1Click();  // "Test 2 Seiten"
  void Button2Click();  // "Test Haus"
  void Button3Click();  // "Artikelliste"
  void Button4Click();  // "Beenden"

  void ArticleListJob();

  // The article list's number of passes; the benchmarks make it longer.
  int ArticleLineCount = 1001;
  // Called after each article line with the count sent so far (the
  // unattended runs use it to press the progress window's cancel button).
  std::function<void(int)> AfterArticleLine;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void SendOrientation();
  void PageHeader();
  void ArticleLine();
  void PageFooter();
  void RuleLine();

  std::mt19937 random_;
};

extern TMainForm* MainForm;
