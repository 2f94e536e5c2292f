// The user's number, date and time formats: the locale data's (QLocale,
// CLDR) under the command language's own rules (two-digit day and month,
// four-digit year, 24 hours, no zone), and the C locale's fixed formats.
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cstdlib>
#include <string>

namespace {

using peldo::FormatSettings;

struct LocaleCase {
  const char* name;
  char decimal;
  const char* group;
  const char* date;  // 4 March 2026
  const char* time;  // 21:05:07
  char dateSeparator;
};

class LocaleFormatsTest : public ::testing::TestWithParam<LocaleCase> {
 protected:
  void TearDown() override { peldo::SetSettings(FormatSettings::English()); }
};

TEST_P(LocaleFormatsTest, FollowTheLocaleDataUnderTheCommandLanguageRules) {
  const LocaleCase& c = GetParam();
  const FormatSettings s = FormatSettings::FromLocaleName(c.name);
  peldo::SetSettings(s);
  EXPECT_EQ(s.decimalSeparator, c.decimal);
  EXPECT_EQ(s.thousandSeparator, c.group);
  EXPECT_EQ(peldo::FormatShortDate(2026, 3, 4), c.date);
  EXPECT_EQ(peldo::FormatLongTime(21, 5, 7), c.time);
  EXPECT_EQ(s.dateSeparator, c.dateSeparator);

  // The separators are the locale data's own, where it has one.
  const std::string lang = std::string(c.name).substr(0, std::string(c.name).find('.'));
  const QLocale locale(QString::fromStdString(lang));
  if (locale.language() != QLocale::C) {
    EXPECT_EQ(QString(QChar(s.decimalSeparator)), locale.decimalPoint());
    EXPECT_EQ(QString::fromStdString(s.thousandSeparator), locale.groupSeparator());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleFormatsTest,
    ::testing::Values(
        // de_DE and en_US are what they always were.
        LocaleCase{"de_DE.UTF-8", ',', ".", "04.03.2026", "21:05:07", '.'},
        LocaleCase{"en_US.UTF-8", '.', ",", "03/04/2026", "21:05:07", '/'},
        // The locale data: a Swiss point and apostrophe, Japanese year first
        // and its time marks, Danish dotted time, Canadian French in words.
        LocaleCase{"de_CH.UTF-8", '.', "\u2019", "04.03.2026", "21:05:07", '.'},
        LocaleCase{"ja_JP.UTF-8", '.', ",", "2026/03/04", "21\u664205\u520607\u79d2", '/'},
        LocaleCase{"da_DK", ',', ".", "04.03.2026", "21.05.07", '.'},
        LocaleCase{"fr_CA.UTF-8", ',', "\u00a0", "2026-03-04", "21 h 05 min 07 s", '-'},
        LocaleCase{"en_GB.UTF-8", '.', ",", "04/03/2026", "21:05:07", '/'},
        // C, POSIX and names the locale data does not know keep the fixed
        // English formats.
        LocaleCase{"C.UTF-8", '.', ",", "03/04/2026", "21:05:07", '/'},
        LocaleCase{"POSIX", '.', ",", "03/04/2026", "21:05:07", '/'},
        LocaleCase{"xx_YY.UTF-8", '.', ",", "03/04/2026", "21:05:07", '/'}),
    [](const ::testing::TestParamInfo<LocaleCase>& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
          ch = '_';
      return n;
    });

TEST(LocaleFromEnvironment, NumbersAndDatesMayComeFromDifferentLocales) {
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  };
  Saved saved[] = {{"LC_ALL", "", false}, {"LC_NUMERIC", "", false}, {"LC_TIME", "", false}, {"LANG", "", false}};
  for (Saved& v : saved)
    if (const char* old = std::getenv(v.name)) {
      v.value = old;
      v.set = true;
    }
  unsetenv("LC_ALL");
  setenv("LC_NUMERIC", "de_CH.UTF-8", 1);
  setenv("LC_TIME", "ja_JP.UTF-8", 1);
  setenv("LANG", "C.UTF-8", 1);
  peldo::ReloadSettingsFromEnvironment();
  EXPECT_EQ(peldo::Settings().decimalSeparator, '.');
  EXPECT_EQ(peldo::Settings().thousandSeparator, "\u2019");
  EXPECT_EQ(peldo::FormatShortDate(2026, 12, 23), "2026/12/23");
  // LC_ALL overrides both.
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  peldo::ReloadSettingsFromEnvironment();
  EXPECT_EQ(peldo::Settings().decimalSeparator, ',');
  EXPECT_EQ(peldo::FormatShortDate(2026, 12, 23), "23.12.2026");

  for (const Saved& v : saved)
    v.set ? setenv(v.name, v.value.c_str(), 1) : unsetenv(v.name);
  peldo::SetSettings(FormatSettings::English());
}

}  // namespace
