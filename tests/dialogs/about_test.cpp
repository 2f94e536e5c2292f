// The about box: the host's two texts, the fixed texts, and the keys that
// close it or do not.
#include "dialogs/About.h"

#include "PELDO16.h"
#include "modal_driver.h"
#include "peldo16.h"

#include <QLabel>
#include <QLayout>
#include <QTextEdit>

namespace dialogs_test {
namespace {

struct Shown {
  std::string title, prog, nr, copyright, memo;
  std::vector<std::string> address;
  bool okHasFocus = false, logo = false;
};

// Runs the export; 'close' ends the box once its texts are read.
Shown RunAbout(const char* name, const char* number, std::function<void(peldo::TAboutBox*)> close) {
  Watchdog watchdog;
  Shown s;
  WhenModal([&s, close](QWidget* w) {
    auto* box = qobject_cast<peldo::TAboutBox*>(w);
    if (!box) {
      ADD_FAILURE() << "the about box is not the modal window";
      CloseAllModal();
      return;
    }
    s.title = box->windowTitle().toStdString();
    s.prog = box->Prog->text().toStdString();
    s.nr = box->Nr->text().toStdString();
    s.copyright = box->Copyright->text().toStdString();
    s.memo = box->Memo->toPlainText().toStdString();
    for (QLabel* l : {box->adr2, box->adr3, box->adr4, box->adr5})
      s.address.push_back(l->text().toStdString());
    s.okHasFocus = box->focusWidget() == box->OKButton;
    s.logo = !box->Image1->pixmap().isNull();
    close(box);
  });
  _ABOUTBOX(name, number);
  return s;
}

TEST(AboutBox, ShowsTheHostsTextsWithTheFixedOnesAndClosesWithEnter) {
  const Shown s = RunAbout("Lagerverwaltung", "4711", [](peldo::TAboutBox* box) {
    QTest::keyClick(box->OKButton, Qt::Key_Escape);  // no cancel button: Esc does nothing
    EXPECT_TRUE(box->isVisible());
    QTest::keyClick(box->OKButton, Qt::Key_Return);
  });
  EXPECT_EQ(s.title, "Info");
  EXPECT_EQ(s.prog, "Lagerverwaltung");
  EXPECT_EQ(s.nr, "Nr. 4711");
  EXPECT_EQ(s.address, std::vector<std::string>(std::begin(peldo::kAboutAddress), std::end(peldo::kAboutAddress)));
  EXPECT_EQ(s.copyright, peldo::kAboutOwnership);
  EXPECT_EQ(s.memo, peldo::kAboutNotice);
  EXPECT_TRUE(s.okHasFocus);
  EXPECT_TRUE(s.logo);
  EXPECT_EQ(peldo::LastAboutName(), "Lagerverwaltung");
  EXPECT_EQ(peldo::LastAboutNumber(), "4711");
  EXPECT_TRUE(peldo::AboutBox.isNull());  // freed before the export returned
}

TEST(AboutBox, EmptyTextsLeaveNrAloneAndLongOnesAreCut) {
  Shown s = RunAbout("", "", [](peldo::TAboutBox* box) { QTest::mouseClick(box->OKButton, Qt::LeftButton); });
  EXPECT_EQ(s.prog, "");
  EXPECT_EQ(s.nr, "Nr. ");

  const std::string longNumber(300, '7');
  std::string umlauts;
  for (int i = 0; i < 300; ++i)
    umlauts += "\xC3\xA4";
  s = RunAbout(umlauts.c_str(), longNumber.c_str(), [](peldo::TAboutBox* box) { box->close(); });
  EXPECT_EQ(s.nr, "Nr. " + longNumber.substr(0, 255));
  EXPECT_EQ(s.prog, umlauts.substr(0, 510));  // 255 characters of two bytes
  EXPECT_EQ(peldo::LastAboutNumber().size(), 255u);
}

// The logo sits whole above the red bar, and nothing of the box is squeezed
// below its size, with short and with long host texts.
TEST(AboutBox, TheLogoSitsWholeAboveTheRedBar) {
  std::string longName;
  while (longName.size() < 255)
    longName += "Lagerverwaltung ";
  longName.resize(255);
  const std::string oneLongWord(255, 'W');
  for (const char* name : {"Lager", longName.c_str(), oneLongWord.c_str()}) {
    SCOPED_TRACE(std::string(name).size());
    QRect logo, bar, panel;
    QSize size, needed;
    RunAbout(name, "4711", [&](peldo::TAboutBox* box) {
      logo = box->Image1->geometry();  // both in Panel3
      bar = box->Panel2->geometry();
      panel = box->Panel3->rect();
      size = box->size();
      needed = QSize(box->width(), box->layout()->totalHeightForWidth(box->width()));
      box->close();
    });
    EXPECT_EQ(logo.size(), QSize(64, 64));
    EXPECT_LT(logo.bottom(), bar.top());
    EXPECT_TRUE(panel.contains(logo));
    EXPECT_GE(size.height(), needed.height());
  }
}

}  // namespace
}  // namespace dialogs_test
