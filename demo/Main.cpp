/*
 * Shows a small form whose buttons send three demonstration print jobs to the library. The jobs
 * reach the library through the wrappers at the top, which also log each call to an optional trace
 * file shared by them all. A job sends its printer and orientation settings before "begin", then
 * its content, and finishes with "end". The article list also steers itself by querying the
 * library between lines.
 */
#include "Main.h"

#include "Regional.h"
#include "peldo16.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

TMainForm* MainForm = nullptr;

// ---- Wrappers ---------------------------------------------------------------

namespace {

// unique_ptr calls its deleter for a non-null pointer only, so fclose is not reached while no
// trace is open.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
// Null means tracing is off; trace() then returns without writing.
std::unique_ptr<std::FILE, FileCloser> traceFile;

void trace(const std::string& line) {
  if (!traceFile)
    return;
  std::fputs(line.c_str(), traceFile.get());
  std::fputc('\n', traceFile.get());
  // Flushed line by line, so the calls made so far are in the file even if the program ends
  // abruptly.
  std::fflush(traceFile.get());
}

std::string tracePosition(int a, int b) { return std::to_string(a) + "\t" + std::to_string(b); }

}  // namespace

// An empty name closes the current trace and turns tracing off. A name that can't be opened has
// the same effect, without a message. An existing file is overwritten.
void SetCallTrace(const std::string& fileName) {
  traceFile.reset(fileName.empty() ? nullptr : std::fopen(fileName.c_str(), "w"));
}

int32_t PrnCom(const std::string& commandLine) {
  // A command line is a short string: at most 255 bytes reach the library.
  char buffer[256];
  // The limit of 255 leaves the last of the 256 bytes for the terminator; raising it without
  // enlarging the buffer would let the copy overrun. The trace below records the cut line, which
  // is what the library receives.
  const std::string line = CutUtf8(commandLine, 255);
  std::memcpy(buffer, line.data(), line.size());
  buffer[line.size()] = '\0';
  trace("PrnCom\t" + line);
  return _PRNCOM(buffer);
}

// Traced after the call, unlike the other wrappers, because the answer is part of the trace line.
int32_t GetPrn(const char* query) {
  const int32_t result = _GETPRN(query);
  trace(std::string("GetPrn\t") + query + "\t" + std::to_string(result));
  return result;
}

// Passes the text on uncut. It must not be null, since it is appended to a string for the trace.
int32_t PrnText(int16_t x, int16_t width, const char* text) {
  trace("PrnText\t" + tracePosition(x, width) + "\t" + text);
  return _PRNTEXT(x, width, text);
}

// Goes through PrnText rather than the library directly, so the text is traced once, in its cut
// form.
int32_t PrnTextStr(int16_t x, int16_t width, const std::string& text) {
  char buffer[256];
  const std::string cut = CutUtf8(text, 255);
  std::memcpy(buffer, cut.data(), cut.size());
  buffer[cut.size()] = '\0';
  return PrnText(x, width, buffer);
}

// The settings are read on each call, so an amount follows the format in force when it is sent.
void PrnAmount(int16_t x, int16_t width, double value) {
  PrnTextStr(x, width, FormatAmount(value, peldo::Settings()));
}

void PrnDraw(const char* kind, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  trace(std::string("PrnDraw\t") + kind + "\t" + tracePosition(x1, y1) + "\t" + tracePosition(x2, y2));
  _PRNDRAW(kind, x1, y1, x2, y2);
}

void PrnGoXY(int16_t x, int16_t y) {
  trace("PrnGoXY\t" + tracePosition(x, y));
  _PRNGOXY(x, y);
}

// ---- Radio group ------------------------------------------------------------

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), buttons_(new QButtonGroup(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 2, 8, 4);
  layout->setSpacing(0);
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], this);
    b->setObjectName(items[i]);
    // The item's position becomes the button's id, which lets ItemIndex and SetItemIndex work with
    // plain list positions.
    buttons_->addButton(b, i);
    layout->addWidget(b);
  }
}

// Gives -1 while no button is checked.
int TRadioGroup::ItemIndex() const { return buttons_->checkedId(); }

// An index without a button leaves the choice as it is, so -1 does not clear the selection.
void TRadioGroup::SetItemIndex(int index) {
  if (QAbstractButton* b = buttons_->button(index))
    b->setChecked(true);
}

// ---- The form ---------------------------------------------------------------

TMainForm::TMainForm() {
  setObjectName("MainForm");
  setWindowTitle("MainForm");
  // Designed at 96 pixels per inch; on a denser screen Qt scales it.
  move(112, 178);
  setFixedSize(409, 249);
  QFont f("Sans Serif");
  f.setStyleHint(QFont::SansSerif);
  f.setPointSize(8);
  f.setBold(true);
  setFont(f);

  // The form is the parent and therefore deletes the buttons; the pointers kept in the members
  // don't own them.
  auto button = [this](const char* name, const char* caption, int x, int y, int w, int h) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(name);
    b->setGeometry(x, y, w, h);
    return b;
  };
  Button1 = button("Button1", "Test 2 Seiten", 72, 38, 89, 33);
  Button2 = button("Button2", "Test Haus", 72, 91, 89, 31);
  Button3 = button("Button3", "Artikelliste", 72, 144, 89, 31);
  RAusrichtung = new TRadioGroup("Ausrichtung", {"Hoch", "Quer"}, this);
  RAusrichtung->setObjectName("RAusrichtung");
  RAusrichtung->setGeometry(268, 30, 93, 61);
  // Preselects "Hoch", so a job sent without touching the group has a defined orientation.
  RAusrichtung->SetItemIndex(0);
  Button4 = button("Button4", "Beenden", 244, 144, 97, 31);

  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Button3);
  setTabOrder(Button3, RAusrichtung);
  setTabOrder(RAusrichtung, Button4);
  Button1->setFocus();

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
}

// Reached from the window's own close control and from Button4Click, which calls close().
void TMainForm::closeEvent(QCloseEvent* event) {
  // Closing the main form ends the program, even while a preview is open.
  event->accept();
  QApplication::quit();
}

// Read at the moment the job sends it: a change of the choice between jobs
// changes the next job only.
void TMainForm::SendOrientation() {
  // Index 0 is "Hoch", the first item in the constructor's list; reordering that list would swap
  // the orientations. Any other index sends "quer".
  if (RAusrichtung->ItemIndex() == 0)
    PrnCom("hoch");
  else
    PrnCom("quer");
}

// ---- Job "Test 2 Seiten" ----------------------------------------------------

void TMainForm::Button1Click() {
  PrnCom("printer;-1");
  SendOrientation();
  PrnCom("begin");
  PrnCom("font;arial;k;10");
  PrnCom("lf;5");
  // Eleven boxes, 10 high and 12 apart, leaving gaps of 2: the first spans 10 to 20, the last 130
  // to 140.
  for (int16_t i = 0; i <= 10; ++i)
    PrnDraw("box", 10, 10 + 12 * i, 20, 20 + 12 * i);
  PrnText(120, -20, "Betrag");
  PrnCom("lf");
  PrnCom("l;100;120");
  PrnCom("lf");
  PrnAmount(120, -20, 33.75);
  PrnCom("lf");
  PrnCom("font;;f");
  PrnAmount(120, -20, 7199.8);
  PrnCom("font");
  PrnCom("lf");
  PrnCom("l;100;120");
  PrnCom("gorel;0;0.4");
  PrnCom("l;100;120");
  // Sets the position anew before each rule, so the eleven rules lie exactly 1 apart, from 43 to
  // 53, whatever the line feeds before them did.
  for (int16_t i = 0; i <= 10; ++i) {
    PrnGoXY(100, 43 + i);
    PrnCom("l;100;120");
  }
  // The ellipse, the box and both diagonals share the corners 100,60 and 120,80, so any
  // misplacement between the shapes shows at once.
  PrnCom("draw;elipse;100;60;120;80");
  PrnCom("draw;box;100;60;120;80");
  PrnCom("draw;l;100;60;120;80");
  PrnCom("draw;l;120;60;100;80");

  PrnCom("ff");
  PrnCom("draw;box;100;40;150;70");
  PrnGoXY(102, 42);
  PrnCom("font;Arial;k;10");
  PrnText(102, 32, "Anrede");
  PrnCom("lf");
  PrnCom("TO;30;ohne Längenbegrenzung");
  PrnCom("lf");
  PrnCom("T;30;30;mit Längenbegrenzung");
  PrnCom("lf;-1");
  PrnText(102, 32, "Vorname Name");
  PrnCom("lf");
  PrnText(102, 32, "Strasse Nr.");
  PrnCom("lf;2");
  PrnCom("fontsize;14");
  PrnText(102, 32, "PLZ");
  PrnCom("font;;b");
  // The answer decides where the next text starts: 12, for example, puts "Ort" at 102 + 12 + 2 =
  // 116.
  const int32_t w = GetPrn("textls;PLZ");
  // Summed in 32 bits; the export takes the low 16 bits.
  PrnText(static_cast<int16_t>(102 + w + 2), 22, "Ort");
  PrnCom("lf");
  // Three texts at the same x show what the sign of the width does: positive aligns left, negative
  // right, and 0 centres on x. The other jobs rely on the same rule.
  PrnText(50, 20, "links");
  PrnCom("lf");
  PrnText(50, -20, "rechts");
  PrnCom("lf");
  PrnText(50, 0, "zentriert");
  PrnCom("draw;b;30;60;70;90");
  PrnCom("draw;l;50;60;50;90");
  PrnCom("font;arial;;10");
  PrnCom("end");
}

// ---- Job "Test Haus" --------------------------------------------------------

void TMainForm::Button2Click() {
  // No printer line: the job prints on whatever printer is selected now.
  SendOrientation();
  PrnCom("begin");
  PrnGoXY(0, 50);
  PrnCom("fontsize;24");
  PrnText(100, 0, "XXXXXXXXXX");
  PrnGoXY(0, 60);
  PrnText(100, 0, "IIIIIIIIII");
  PrnGoXY(0, 70);
  PrnText(100, 0, "WWWWWWWWWW");
  PrnCom("Fontsize;10");
  // The relative steps draw a house in one stroke: from 50,100 to 10,100, up to the ridge at
  // 30,80, back to 50,100, then down and around through 50,120 and 10,120 to 10,100. Each step
  // starts where the last one ended, so changing one shifts all that follow.
  PrnCom("go;50;100");
  PrnCom("lr;-40;0");
  PrnCom("lr;20;-20");
  PrnCom("lr;20;20");
  PrnCom("lr;0;20");
  PrnCom("lr;-40;0");
  PrnCom("lr;0;-20");
  // 30 is the middle between the walls at 10 and 50, and the width of 0 centres the word there.
  PrnGoXY(0, 105);
  PrnText(30, 0, "Haus");
  PrnCom("end");
}

// ---- Job "Artikelliste" -----------------------------------------------------

void TMainForm::Button3Click() { ArticleListJob(); }

void TMainForm::ArticleListJob() {
  // Seeded from the clock for each job, so repeated lists differ in their numbers and prices.
  random_.seed(static_cast<std::mt19937::result_type>(
      std::chrono::system_clock::now().time_since_epoch().count()));
  PrnCom("printer;-1");
  SendOrientation();
  PrnCom("Titel;Testdruck");
  PrnCom("begin");
  PrnCom("rand;6;6;6;6");
  PageHeader();
  for (int i = 0; i < ArticleLineCount; ++i) {
    // Asked before each article, so the footer still finds room: an answer below 4 ends the page
    // first.
    const int32_t r = GetPrn("zre");
    if (r < 4) {
      PageFooter();
      PrnCom("ff");
      PageHeader();
    }
    // A cancel leaves only the loop; the footer and "end" are still sent, so the job is closed
    // properly.
    if (GetPrn("abbruch") != 0)
      break;
    ArticleLine();
    // The hook is optional and gets the count of articles sent so far, starting at 1. It is not
    // called for an article skipped by a cancel.
    if (AfterArticleLine)
      AfterArticleLine(i + 1);
  }
  PageFooter();
  PrnCom("end");
}

void TMainForm::RuleLine() { PrnCom("line;20;180"); }

void TMainForm::PageHeader() {
  // Starts from a fixed position, so the header sits at the same height on every page.
  PrnGoXY(0, 10);
  PrnCom("font;Arial;F;14");
  RuleLine();
  PrnCom("lf");
  PrnTextStr(20, 100, "Artikelliste der Firma XY");
  PrnTextStr(180, -50, "Datum: " + peldo::TodayShortDate());
  PrnCom("lf");
  RuleLine();
  PrnCom("lf");
  PrnCom("fontsize;10");
  PrnTextStr(20, 30, "Artikel Nr.");
  PrnTextStr(40, 50, "Bezeichnung");
  PrnTextStr(180, -50, "Preis");
  PrnCom("font");
  PrnCom("lf;2");
}

void TMainForm::ArticleLine() {
  std::uniform_int_distribution<int> number(0, 9999);
  const std::string s = std::to_string(number(random_));
  PrnTextStr(20, 30, s);
  PrnTextStr(40, 50, "Artikel " + s);
  // Whole tenths from 0.0 to 999.9: a draw of 7199 becomes 719.9.
  const double p = number(random_) / 10.0;
  PrnAmount(180, -50, p);
  PrnCom("lf;1");
}

void TMainForm::PageFooter() {
  PrnCom("bline;20;180;2");
  PrnCom("lf");
  PrnCom("fontsize;7");
  PrnTextStr(20, 30, "Testseite/" + peldo::NowLongTime());
  // The page number is queried while the page is still open; the footer therefore has to go out
  // before "ff".
  PrnTextStr(180, -30, "Seite: " + std::to_string(GetPrn("seite")));
}

// ---- "Beenden" --------------------------------------------------------------

void TMainForm::Button4Click() { close(); }
