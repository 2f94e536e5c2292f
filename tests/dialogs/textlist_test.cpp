// The text list editor driven as a user drives it: typing, Enter, clicks on
// the list, save, cancel with its question, and saves that fail.
#include "dialogs/Textlist.h"

#include "files.h"
#include "modal_driver.h"
#include "peldo16.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace dialogs_test {
namespace {

using Entries = std::vector<std::string>;

using peldo_test::ReadBytes;
using peldo_test::WriteBytes;

// Each test gets its own fixture and so its own empty directory, removed with its files at the
// end. Run blocks until the dialog has ended; the other helpers are for use inside 'act', while
// the dialog's event loop is running. What a test wants to check after Run it copies into locals
// from within 'act'.
class TextListeTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }

  // Runs the export; 'act' drives the dialog once it is up.
  int16_t Run(const std::string& caption, const std::string& file, int16_t maxLen,
              std::function<void(peldo::TTextListe*)> act) {
    // Lives exactly as long as the export call, so its timer can fire in the dialog's event loop
    // but not reach into a later Run.
    Watchdog watchdog;
    // Has to be armed before the export, which returns only when the dialog has ended. The timer
    // behind it first fires inside the dialog's event loop.
    WhenModal([act](QWidget* w) {
      auto* form = qobject_cast<peldo::TTextListe*>(w);
      if (!form) {
        ADD_FAILURE() << "the text list is not the modal window";
        CloseAllModal();
        return;
      }
      act(form);
    });
    return _TEXTLISTE(caption.c_str(), file.c_str(), maxLen);
  }

  // Replaces the field's text. The characters go in as key events and so meet the field's length
  // limit: with a limit of 5, "abcdefgh" leaves "abcde".
  static void Type(peldo::TTextListe* form, const QString& text) {
    form->edText->clear();
    for (QChar c : text) {
      if (c.unicode() < 0x80)
        QTest::keyClick(form->edText, static_cast<char>(c.unicode()));
      else  // keys of their own for umlauts, with their text
        QTest::sendKeyEvent(QTest::Click, form->edText, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }

  static void Enter(peldo::TTextListe* form) { QTest::keyClick(form->edText, Qt::Key_Return); }

  static void Select(peldo::TTextListe* form, int row) {
    QListWidget* list = form->Liste;
    // An item view takes its mouse events on the viewport, and visualItemRect gives viewport
    // coordinates. The row counts from 0 in the sorted list as displayed.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  }

  // Clicks a button and answers the message box it brings up; 'seen'
  // receives the box's text.
  static void ClickAndAnswer(QPushButton* button, const QString& answer, QString* seen) {
    QWidget* form = button->window();
    // Armed before the click, because the click does not return until the box is closed. The form
    // is passed as 'below' since it is modal itself and would otherwise be taken for the box at
    // once.
    WhenModal(
        [answer, seen](QWidget* box) {
          if (seen)
            *seen = MessageText(box);
          QPushButton* b = ButtonWithText(box, answer);
          // A failed assertion leaves only this lambda. The box then stays open until the watchdog
          // of Run closes it.
          ASSERT_NE(b, nullptr) << answer.toStdString();
          QTest::mouseClick(b, Qt::LeftButton);
        },
        form);
    QTest::mouseClick(button, Qt::LeftButton);
  }

  QTemporaryDir dir;
};

// Both texts are compared whole with the text of the box, so the line break and the spelling "Ae"
// count.
const QString kQuestion = QStringLiteral("Aenderung noch nicht gespeichert!\nJetzt speichern?");
const QString kSaveError = QStringLiteral("Datei kann nicht gesichert werden!");

TEST_F(TextListeTest, OpensSortedWithEmptyLinesAndSavesSorted) {
  const std::string path = Path("texte.txt");
  // Mixes CRLF, LF and a lone CR as line ends, with a blank line in the middle and no line end
  // after the last entry. That makes seven entries, "Apfel\rquitte" being two of them; saving
  // writes CRLF after each, the last included.
  WriteBytes(path, "Zitrone\r\nbirne\r\n\r\n\xC3\x84pfel\nApfel\rquitte\r\nBanane");
  Entries shown;
  std::string title;
  bool focusInEdit = false;
  const int16_t result = Run("", path, 0, [&](peldo::TTextListe* form) {
    shown = form->Entries();
    title = form->windowTitle().toStdString();
    focusInEdit = form->focusWidget() == form->edText;
    EXPECT_EQ(peldo::TextListe.data(), form);
    QTest::mouseClick(form->OKBtn, Qt::LeftButton);
  });
  EXPECT_EQ(result, 1);
  const Entries sorted = {"", "Apfel", "\xC3\x84pfel", "Banane", "birne", "quitte", "Zitrone"};
  EXPECT_EQ(shown, sorted);
  EXPECT_EQ(title, "Texte anpassen");
  EXPECT_TRUE(focusInEdit);
  EXPECT_EQ(ReadBytes(path), "\r\nApfel\r\n\xC3\x84pfel\r\nBanane\r\nbirne\r\nquitte\r\nZitrone\r\n");
  // The pointer held the form while the dialog ran; null here shows that the dialog is gone once
  // the export returns.
  EXPECT_TRUE(peldo::TextListe.isNull());
}

TEST_F(TextListeTest, InsertSkipsEntriesEqualButForTheCaseOfAToZ) {
  const std::string path = Path("texte.txt");
  WriteBytes(path, "Apfel\r\n");
  Entries shown;
  QString question;
  const int16_t result = Run("Textbausteine", path, 0, [&](peldo::TTextListe* form) {
    EXPECT_EQ(form->windowTitle(), "Textbausteine");
    // "APFEL" and "apfel" match the "Apfel" from the file and are skipped. "Äpfel" is new, and
    // "äpfel" is too, since case is ignored for A to Z alone. "Birne" goes in and "birne" is
    // skipped, which leaves four entries. The field is emptied in either case.
    for (const char* text : {"APFEL", "apfel", "Äpfel", "äpfel", "Birne", "birne"}) {
      Type(form, QString::fromUtf8(text));
      Enter(form);
      EXPECT_TRUE(form->edText->text().isEmpty());
    }
    shown = form->Entries();
    ClickAndAnswer(form->CancelBtn, "Nein", &question);
  });
  EXPECT_EQ(shown, Entries({"Apfel", "\xC3\x84pfel", "\xC3\xA4pfel", "Birne"}));
  EXPECT_EQ(question, kQuestion);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadBytes(path), "Apfel\r\n");  // No leaves the file as it was
}

// The question's buttons read "Ja" and "Nein" with J and N underlined, and
// those keys answer it.
TEST_F(TextListeTest, TheQuestionIsAnsweredByJAndN) {
  struct KeyCase {
    Qt::Key key;
    int16_t result;
    std::string fileAfter;
  };
  for (const KeyCase& c : {KeyCase{Qt::Key_J, 1, "eins\r\nneu\r\n"}, KeyCase{Qt::Key_N, 0, "eins\r\n"}}) {
    SCOPED_TRACE(c.key == Qt::Key_J ? "J" : "N");
    const std::string path = Path("texte.txt");
    // Written anew for each key, because the J round saves "neu" into the same file.
    WriteBytes(path, "eins\r\n");
    QStringList captions;
    const int16_t result = Run("", path, 0, [&](peldo::TTextListe* form) {
      Type(form, "neu");
      Enter(form);
      WhenModal(
          [&](QWidget* box) {
            for (QPushButton* b : box->findChildren<QPushButton*>())
              captions << b->text();
            // The plain letter without Alt goes to the box itself, not to one of its buttons.
            QTest::keyClick(box, c.key);
          },
          form);
      QTest::mouseClick(form->CancelBtn, Qt::LeftButton);
    });
    // Sorted so that the comparison does not depend on the order in which the buttons are found.
    captions.sort();
    EXPECT_EQ(captions, QStringList({"&Ja", "&Nein"}));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(ReadBytes(path), c.fileAfter);
  }
}

TEST_F(TextListeTest, EveryButtonMarksTheListModifiedEvenWhenItChangesNothing) {
  // Insert with an empty field, change with an empty field, delete without a
  // selection: nothing changes, but cancel asks.
  const std::vector<const char*> buttons = {"btEinfuegen", "btnAendern", "btDelete"};
  for (const char* name : buttons) {
    const std::string path = Path("texte.txt");
    WriteBytes(path, "eins\r\nzwei\r\n");
    QString question;
    Entries shown;
    const int16_t result = Run("", path, 0, [&](peldo::TTextListe* form) {
      // The buttons are looked up by object name, so the strings above have to agree with the
      // names set in the dialog.
      QTest::mouseClick(form->findChild<QPushButton*>(name), Qt::LeftButton);
      EXPECT_TRUE(form->Modified) << name;
      shown = form->Entries();
      // Esc is the cancel button, with its question.
      WhenModal(
          [&](QWidget* box) {
            question = MessageText(box);
            QTest::mouseClick(ButtonWithText(box, "Nein"), Qt::LeftButton);
          },
          form);
      QTest::keyClick(form->edText, Qt::Key_Escape);
    });
    EXPECT_EQ(shown, Entries({"eins", "zwei"})) << name;
    EXPECT_EQ(question, kQuestion) << name;
    EXPECT_EQ(result, 0) << name;
  }
}

TEST_F(TextListeTest, ChangeReplacesTheSelectedEntryAndDeleteRemovesIt) {
  const std::string path = Path("texte.txt");
  WriteBytes(path, "Anton\r\nBerta\r\nCaesar\r\n");
  const int16_t result = Run("", path, 0, [&](peldo::TTextListe* form) {
    // Row 0 is "Anton". Changing it to "Dora" also moves it, as the list stays sorted: Berta,
    // Caesar, Dora.
    Select(form, 0);
    EXPECT_EQ(form->edText->text(), "Anton");  // a click shows the entry
    Type(form, "Dora");
    QTest::mouseClick(form->btnAendern, Qt::LeftButton);
    EXPECT_EQ(form->Entries(), Entries({"Berta", "Caesar", "Dora"}));
    EXPECT_TRUE(form->edText->text().isEmpty());
    EXPECT_EQ(form->focusWidget(), form->edText);

    // Without a selection, change adds, even a second equal entry.
    Type(form, "berta");
    QTest::mouseClick(form->btnAendern, Qt::LeftButton);
    Type(form, "Berta");
    QTest::mouseClick(form->btnAendern, Qt::LeftButton);
    // Unlike insert, change does not look for equal entries, so "Berta" is there twice. Among
    // entries differing only in case the capital comes first, which puts the later "Berta" ahead
    // of "berta".
    EXPECT_EQ(form->Entries(), Entries({"Berta", "Berta", "berta", "Caesar", "Dora"}));

    // Row 3 is "Caesar" in the order just checked.
    Select(form, 3);
    QTest::mouseClick(form->btDelete, Qt::LeftButton);
    EXPECT_EQ(form->Entries(), Entries({"Berta", "Berta", "berta", "Dora"}));
    // The deleted entry's selection does not linger for the next delete.
    QTest::mouseClick(form->btDelete, Qt::LeftButton);
    // Still four: with nothing selected the second delete removes nothing.
    EXPECT_EQ(form->Entries().size(), 4u);

    ClickAndAnswer(form->CancelBtn, "Ja", nullptr);
  });
  EXPECT_EQ(result, 1);  // Yes saves
  EXPECT_EQ(ReadBytes(path), "Berta\r\nBerta\r\nberta\r\nDora\r\n");
}

TEST_F(TextListeTest, CancelWithoutChangesAndClosingTheWindowAskNothing) {
  const std::string path = Path("texte.txt");
  WriteBytes(path, "eins\r\n");
  // No answer is prepared in either run, so an unexpected question would stay open until the
  // watchdog fails the test.
  EXPECT_EQ(Run("", path, 0, [](peldo::TTextListe* form) { QTest::mouseClick(form->CancelBtn, Qt::LeftButton); }),
            0);
  // Closing the window drops the inserted "zwei" without asking and returns 0, unlike the cancel
  // button after a change.
  EXPECT_EQ(Run("", path, 0,
                [](peldo::TTextListe* form) {
                  Type(form, "zwei");
                  Enter(form);
                  form->close();
                }),
            0);
  EXPECT_EQ(ReadBytes(path), "eins\r\n");
}

TEST_F(TextListeTest, MissingFileStartsEmptyAndSavingCreatesIt) {
  const std::string path = Path("neu.txt");
  // Starts with a placeholder, so that the check for an empty list cannot pass unless the dialog
  // really came up and replaced it.
  Entries shown = {"?"};
  const int16_t result = Run("", path, 0, [&](peldo::TTextListe* form) {
    shown = form->Entries();
    Type(form, "erster Text");
    Enter(form);
    QTest::mouseClick(form->OKBtn, Qt::LeftButton);
  });
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ReadBytes(path), "erster Text\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask covers reading by group and others, and one of the two bits is enough. With a umask
  // of 022 a new file has mode 0644; a umask of 077 would fail this check.
  EXPECT_NE(st.st_mode & 0044, 0u);  // readable by others as any new file, not 0600
}

TEST_F(TextListeTest, EmptyFileNameSavesNothingAndAnswersOne) {
  const int16_t result = Run("", "", 0, [](peldo::TTextListe* form) {
    EXPECT_EQ(form->Liste->count(), 0);
    Type(form, "Text");
    Enter(form);
    QTest::mouseClick(form->OKBtn, Qt::LeftButton);
  });
  EXPECT_EQ(result, 1);
}

TEST_F(TextListeTest, ALongFileNameIsSavedUnderThatVeryName) {
  // A name of more than 255 bytes, which a cut would turn into another file.
  std::string dirPath = dir.path().toStdString();
  // Three names of 90 bytes each stay below the usual limit of 255 for a single name, while with
  // their slashes they add 273 bytes to the path.
  for (int i = 0; i < 3; ++i) {
    dirPath += "/" + std::string(90, static_cast<char>('a' + i));
    ASSERT_EQ(::mkdir(dirPath.c_str(), 0700), 0);
  }
  const std::string path = dirPath + "/texte.txt";
  ASSERT_GT(path.size(), 255u);
  const int16_t result = Run("", path, 0, [](peldo::TTextListe* form) {
    Type(form, "lang");
    Enter(form);
    QTest::mouseClick(form->OKBtn, Qt::LeftButton);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ReadBytes(path), "lang\r\n");
}

TEST_F(TextListeTest, AFailedSaveKeepsTheDialogAndItsEditsOpen) {
  // The list's directory cannot be written: below a plain file.
  const std::string plain = Path("plain");
  // A path below a plain file cannot be opened by any user, whereas missing write permission would
  // not stop a test run as root.
  WriteBytes(plain, "");
  const std::string path = plain + "/texte.txt";
  QString error, againError;
  Entries afterError;
  bool stillOpen = false, stillModified = false;
  const int16_t result = Run("", path, 0, [&](peldo::TTextListe* form) {
    Type(form, "wichtig");
    Enter(form);
    ClickAndAnswer(form->OKBtn, "OK", &error);
    stillOpen = form->isVisible();
    stillModified = form->Modified;
    afterError = form->Entries();
    // Yes to the question saves again, fails again, and still keeps the edits.
    WhenModal(
        [&](QWidget* question) {
          // The inner wait is armed before "Ja" is clicked, because that click leads straight to
          // the error box. It passes the question as 'below' so that it does not answer the
          // question itself.
          WhenModal(
              [&](QWidget* box) {
                againError = MessageText(box);
                QTest::mouseClick(ButtonWithText(box, "OK"), Qt::LeftButton);
              },
              question);
          QTest::mouseClick(ButtonWithText(question, "Ja"), Qt::LeftButton);
        },
        form);
    QTest::mouseClick(form->CancelBtn, Qt::LeftButton);
    // The failed saves left the list marked as modified, so cancel asks once more; "Nein" then
    // ends the dialog with 0.
    ClickAndAnswer(form->CancelBtn, "Nein", nullptr);
  });
  EXPECT_EQ(error, kSaveError);
  EXPECT_EQ(againError, kSaveError);
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(stillModified);
  EXPECT_EQ(afterError, Entries({"wichtig"}));
  EXPECT_EQ(result, 0);  // nothing was saved
}

TEST_F(TextListeTest, TheEditFieldTakesTheHostsLengthAndEntriesAre255CharactersAtMost) {
  const std::string path = Path("texte.txt");
  const QString umlauts(300, QChar(0x00FC));  // 600 bytes of UTF-8
  int limited = 0, unlimited = 0;
  Entries shown;
  Run("", path, 5, [&](peldo::TTextListe* form) {
    limited = form->edText->maxLength();
    Type(form, "abcdefgh");
    Enter(form);
    shown = form->Entries();
    // Closing saves nothing, so the second run again finds no file and its list holds just the one
    // long entry.
    form->close();
  });
  EXPECT_EQ(limited, 5);
  EXPECT_EQ(shown, Entries({"abcde"}));

  Run("", path, 0, [&](peldo::TTextListe* form) {
    unlimited = form->edText->maxLength();
    // Set in one go instead of typed; setText obeys the length limit as well, so the field must
    // accept all 300 characters for the cut to happen on insert.
    form->edText->setText(umlauts);
    Enter(form);
    shown = form->Entries();
    form->close();
  });
  EXPECT_GE(unlimited, 300);
  ASSERT_EQ(shown.size(), 1u);
  // The cut counts characters, not bytes: 255 times "ü" are 510 bytes of UTF-8.
  EXPECT_EQ(shown[0], umlauts.left(255).toStdString());
}

// Checks the comparison alone, without a dialog. "Ärger" sorts like "arger", after "apfel" and
// before "arm". Where the letters agree the plain spelling comes first: "ol" before "Öl",
// "Strasse" before "Straße". The empty text leads, and digits precede letters.
TEST(TextListOrder, LettersWithoutRegardToCaseUmlautsBesideTheirLetters) {
  std::vector<QString> words = {"zebra", "Ärger", "apfel", "Birne", "Straße", "Strasse", "arm", "", "10", "Öl",
                                "ol", "Éclair"};
  std::sort(words.begin(), words.end(), peldo::TextListLess);
  EXPECT_EQ(words, std::vector<QString>({"", "10", "apfel", "Ärger", "arm", "Birne", "Éclair", "ol", "Öl",
                                         "Strasse", "Straße", "zebra"}));
}

}  // namespace
}  // namespace dialogs_test
