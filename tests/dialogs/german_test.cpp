// Qt's own texts in German where the library made the application: the
// file dialog's columns and the locale that decides.
#include "dialogs/DialogLook.h"

#include "case_name.h"
#include "env_guard.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFileDialog>
#include <QTreeView>
#include <gtest/gtest.h>

namespace dialogs_test {
namespace {

// ASSERT rather than EXPECT: without an installed translation every header would be English, and
// the checks below would only repeat that one cause.
TEST(GermanQtTexts, TheFileDialogsColumnsAreGerman) {
  ASSERT_TRUE(peldo::LoadGermanQtTexts()) << "Qt's German translation is not installed";
  QFileDialog dialog(nullptr, QStringLiteral("Als PDF speichern"));
  // The platform's own file dialog has no Qt tree view inside it, so findChild needs Qt's widget
  // version.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  auto* view = dialog.findChild<QTreeView*>();
  ASSERT_NE(view, nullptr);
  QStringList headers;
  for (int c = 0; c < view->model()->columnCount(); ++c)
    headers << view->model()->headerData(c, Qt::Horizontal).toString();
  // "Name" is left out because it reads the same in both languages and would prove nothing.
  for (const char* english : {"Size", "Type", "Date Modified"})
    EXPECT_FALSE(headers.contains(QString::fromLatin1(english))) << headers.join(", ").toStdString();
  EXPECT_TRUE(headers.contains(QString::fromUtf8("Größe"))) << headers.join(", ").toStdString();
}

struct LocaleCase {
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  bool german;
};
void PrintTo(const LocaleCase& c, std::ostream* os) {
  // Null and the empty string print differently because the rows use both: the second prints
  // "empty de_AT.UTF-8 en_US.UTF-8".
  for (const char* value : {c.lcAll, c.lcMessages, c.lang})
    *os << (value ? (*value ? value : "empty") : "unset") << " ";
}

class GermanLocaleTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(GermanLocaleTest, TheFirstSetVariableDecides) {
  const LocaleCase& c = GetParam();
  peldo_test::EnvGuard all("LC_ALL", c.lcAll), messages("LC_MESSAGES", c.lcMessages), lang("LANG", c.lang);
  EXPECT_EQ(peldo::GermanLocale(), c.german);
}

// An empty variable counts as not set: in the second row LC_ALL is "", so LC_MESSAGES decides with
// de_AT although LANG is English. In the fourth, C.UTF-8 in LC_ALL wins over a German LANG.
INSTANTIATE_TEST_SUITE_P(Locales, GermanLocaleTest,
                         ::testing::Values(LocaleCase{"de_DE.UTF-8", nullptr, nullptr, true},
                                           LocaleCase{"", "de_AT.UTF-8", "en_US.UTF-8", true},
                                           LocaleCase{nullptr, nullptr, "de_CH", true},
                                           LocaleCase{"C.UTF-8", nullptr, "de_DE.UTF-8", false},
                                           LocaleCase{nullptr, "en_GB.UTF-8", "de_DE", false},
                                           LocaleCase{nullptr, nullptr, nullptr, false}),
                         peldo_test::PrintedName());

}  // namespace
}  // namespace dialogs_test
