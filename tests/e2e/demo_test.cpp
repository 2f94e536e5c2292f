// The demonstration program end to end: each sample job run unattended and
// printed whole to PDF through the built-in PDF printer, the pages read back
// with pdftotext.
#include "e2e.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace e2e;

namespace {

// Where a word stands, from pdftotext's glyph boxes. Edges follow the
// advance widths and land on the 300-dpi grid of the PDF printer, rounded
// away from zero: measured within 0.1 mm of the place the job names, so
// three pixels of slack. The top of a word is the ascent of the PDF's font
// above the baseline, measured within 0.2 mm of the position.
constexpr double kEdgeMm = 0.3;
constexpr double kTopMm = 0.5;

QString demo() { return BinaryDir() + "/demo/test"; }

// Runs the demonstration program unattended; maps each job caption to the
// PDF files it reported.
QMap<QString, QStringList> runDemo(const QString& dir, const QStringList& args,
                                   const QStringList& env, Outcome* run) {
  *run = RunProgram(demo(), QStringList{"--unattended", dir} + args, env);
  QMap<QString, QStringList> pdfs;
  for (const QString& line : run->out.split('\n', Qt::SkipEmptyParts)) {
    const qsizetype colon = line.indexOf(": ");
    if (colon > 0)
      pdfs[line.left(colon)] << line.mid(colon + 2);
  }
  return pdfs;
}

std::string show(const Page& page) { return page.lines().join('\n').toStdString(); }

// Every word of the page that reads as an article line: number, "Artikel"
// and the same number again, then the price.
struct ArticleLine {
  double top;
  double priceRight;
};
std::vector<ArticleLine> articleLines(const Page& page) {
  static const QRegularExpression number("^\\d{1,4}$");
  static const QRegularExpression price("^\\d{1,3}\\.\\d\\d$");
  std::vector<ArticleLine> found;
  const auto& w = page.words;
  for (size_t i = 0; i + 3 < w.size(); ++i) {
    if (number.match(w[i].text).hasMatch() && w[i + 1].text == "Artikel" &&
        w[i + 2].text == w[i].text && price.match(w[i + 3].text).hasMatch())
      found.push_back({w[i].top, w[i + 3].right});
  }
  return found;
}

class DemoJobs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    pdfs_ = new QMap<QString, QStringList>(runDemo(dir_->path(), {}, {}, &run_));
  }
  static void TearDownTestSuite() {
    delete pdfs_;
    delete dir_;
  }

  // The pages of the job's one PDF file.
  static std::vector<Page> pagesOf(const QString& caption) {
    const QStringList files = pdfs_->value(caption);
    EXPECT_EQ(files.size(), 1) << caption.toStdString() << "\n" << run_.out.toStdString()
                               << run_.err.toStdString();
    return files.isEmpty() ? std::vector<Page>{} : ReadPdf(files.first());
  }

  static QTemporaryDir* dir_;
  static QMap<QString, QStringList>* pdfs_;
  static Outcome run_;
};

QTemporaryDir* DemoJobs::dir_ = nullptr;
QMap<QString, QStringList>* DemoJobs::pdfs_ = nullptr;
Outcome DemoJobs::run_;

TEST_F(DemoJobs, RunUnattendedAndSayWhereThePdfsAre) {
  EXPECT_EQ(run_.exitCode, 0) << run_.err.toStdString();
  for (const QString& caption : {"Test 2 Seiten", "Test Haus", "Artikelliste"}) {
    ASSERT_EQ(pdfs_->value(caption).size(), 1) << caption.toStdString() << "\n" << run_.out.toStdString();
    const QString path = pdfs_->value(caption).first();
    EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(path.startsWith(dir_->path())) << path.toStdString();
  }
  // The preview's transcripts are gone with their windows.
  EXPECT_EQ(QDir(dir_->path()).entryList(QDir::Files).filter(".pdf").size(), 3);
}

TEST_F(DemoJobs, TwoPagesPutsTheirTextsWhereTheJobSays) {
  const std::vector<Page> pages = pagesOf("Test 2 Seiten");
  ASSERT_EQ(pages.size(), 2u);

  // Page 1: three amounts right-aligned against 120 mm, one line apart.
  const Page& p1 = pages[0];
  const auto betrag = p1.find("Betrag"), small = p1.find("33.75"), big = p1.find("7,199.80");
  ASSERT_TRUE(betrag && small && big) << show(p1);
  for (const Word& w : {*betrag, *small, *big})
    EXPECT_NEAR(w.right, 120, kEdgeMm) << w.text.toStdString();
  // "lf;5" in Arial 10 from the top, then two line feeds and one.
  EXPECT_GT(small->top, betrag->top + 5);
  EXPECT_GT(big->top, small->top + 3);

  // Page 2: the address block from 102 mm, the two texts from 30 mm and
  // the three alignments about x = 50 mm.
  const Page& p2 = pages[1];
  struct Left {
    const char* word;
    double left;
  };
  for (const Left& c : {Left{"Anrede", 102}, Left{"Vorname", 102}, Left{"Strasse", 102},
                        Left{"PLZ", 102}, Left{"ohne", 30}, Left{"mit", 30}, Left{"links", 50}}) {
    const auto w = p2.find(c.word);
    ASSERT_TRUE(w) << c.word << "\n" << show(p2);
    EXPECT_NEAR(w->left, c.left, kEdgeMm) << c.word;
  }
  const auto anrede = p2.find("Anrede");
  EXPECT_NEAR(anrede->top, 42, kTopMm);  // PrnGoXY(102, 42)
  const auto rechts = p2.find("rechts"), zentriert = p2.find("zentriert");
  ASSERT_TRUE(rechts && zentriert) << show(p2);
  EXPECT_NEAR(rechts->right, 50, kEdgeMm);
  EXPECT_NEAR(zentriert->centre(), 50, kEdgeMm);
  // "lf;-1" after "mit Längenbegrenzung" goes one line back up: "Vorname
  // Name" shares the line of "ohne ...", "Strasse Nr." that of "mit ...".
  EXPECT_NEAR(p2.find("Vorname")->top, p2.find("ohne")->top, 0.3);
  EXPECT_NEAR(p2.find("Strasse")->top, p2.find("mit")->top, 0.3);
  EXPECT_GT(p2.find("mit")->top, p2.find("ohne")->top + 3);

  // "Ort" stands at 104 mm plus the width of "PLZ" asked from the library in
  // bold, rounded up to whole millimetres; "PLZ" itself is italic and a
  // little narrower.
  const auto plz = p2.find("PLZ"), ort = p2.find("Ort");
  ASSERT_TRUE(plz && ort) << show(p2);
  const double askedWidth = ort->left - 104;
  EXPECT_NEAR(askedWidth, std::round(askedWidth), kEdgeMm);
  EXPECT_GE(askedWidth, plz->right - plz->left);
  EXPECT_LE(askedWidth, (plz->right - plz->left) * 1.2 + 1);
  EXPECT_NEAR(ort->top, plz->top, 0.3);
}

TEST_F(DemoJobs, HouseIsOnePageWithCentredLetters) {
  const std::vector<Page> pages = pagesOf("Test Haus");
  ASSERT_EQ(pages.size(), 1u);
  const Page& p = pages[0];
  struct Centred {
    const char* word;
    double centre, top;
  };
  for (const Centred& c : {Centred{"XXXXXXXXXX", 100, 50}, Centred{"IIIIIIIIII", 100, 60},
                           Centred{"WWWWWWWWWW", 100, 70}, Centred{"Haus", 30, 105}}) {
    const auto w = p.find(c.word);
    ASSERT_TRUE(w) << c.word << "\n" << show(p);
    EXPECT_NEAR(w->centre(), c.centre, kEdgeMm) << c.word;
    EXPECT_NEAR(w->top, c.top, kTopMm) << c.word;
  }
  // Proportional widths: ten W are wider than ten X, ten I much narrower.
  const auto x = p.find("XXXXXXXXXX"), i = p.find("IIIIIIIIII"), w = p.find("WWWWWWWWWW");
  EXPECT_GT(w->right - w->left, x->right - x->left);
  EXPECT_LT(i->right - i->left, (x->right - x->left) / 2);
}

TEST_F(DemoJobs, ArticleListHasAFooterOnEveryPageAndAllItsLines) {
  const std::vector<Page> pages = pagesOf("Artikelliste");
  ASSERT_GE(pages.size(), 2u);
  size_t total = 0;
  for (size_t k = 0; k < pages.size(); ++k) {
    const Page& p = pages[k];
    SCOPED_TRACE("page " + std::to_string(k + 1));
    // Header, 6 mm margins: the title from 20 mm, date and prices against 180 mm.
    const auto title = p.find("Artikelliste"), datum = p.find("Datum:");
    ASSERT_TRUE(title && datum) << show(p);
    EXPECT_NEAR(title->left, 6 + 20, kEdgeMm);
    const QStringList lines = p.lines();
    EXPECT_TRUE(lines.filter(QRegularExpression(" Datum: \\d\\d/\\d\\d/\\d{4}$")).size() == 1)
        << show(p);

    // Footer: "Seite: k" right-aligned at 180 mm, below every article line.
    const QString seite = "Seite: " + QString::number(k + 1);
    const QStringList footer = lines.filter(QRegularExpression("Seite: \\d+$"));
    ASSERT_EQ(footer.size(), 1) << show(p);
    EXPECT_TRUE(footer.first().endsWith(seite)) << footer.first().toStdString();
    const auto testseite = std::find_if(p.words.begin(), p.words.end(),
                                        [](const Word& w) { return w.text.startsWith("Testseite/"); });
    ASSERT_NE(testseite, p.words.end()) << show(p);
    const auto number = std::find_if(p.words.begin(), p.words.end(), [&](const Word& w) {
      return w.text == QString::number(k + 1) && std::abs(w.top - testseite->top) < 0.5;
    });
    ASSERT_NE(number, p.words.end()) << show(p);
    EXPECT_NEAR(number->right, 6 + 180, kEdgeMm);

    const std::vector<ArticleLine> articles = articleLines(p);
    ASSERT_FALSE(articles.empty()) << show(p);
    for (const ArticleLine& a : articles) {
      EXPECT_NEAR(a.priceRight, 6 + 180, kEdgeMm);
      EXPECT_LT(a.top, testseite->top);
    }
    // A page ends when fewer than four lines are left: the footer follows
    // the last article line closely, never leaving room for a full block.
    if (k + 1 < pages.size())
      EXPECT_LT(testseite->top - articles.back().top, 8 * 4.6) << show(p);
    total += articles.size();
  }
  EXPECT_EQ(total, 1001u);
}

TEST(DemoSettings, AmountsFollowTheRegionalSettings) {
  struct Case {
    const char* locale;
    const char* small;
    const char* big;
  };
  for (const Case& c : {Case{"de_DE.UTF-8", "33,75", "7.199,80"}, Case{"C.UTF-8", "33.75", "7,199.80"},
                        Case{"de_CH.UTF-8", "33.75", "7\u2019199.80"}}) {
    SCOPED_TRACE(c.locale);
    QTemporaryDir dir;
    Outcome run;
    const auto pdfs = runDemo(dir.path(), {"--job", "test-2-seiten"},
                              {QString("LC_ALL=") + c.locale, QString("LANG=") + c.locale}, &run);
    ASSERT_EQ(pdfs.value("Test 2 Seiten").size(), 1) << run.out.toStdString() << run.err.toStdString();
    const std::vector<Page> pages = ReadPdf(pdfs.value("Test 2 Seiten").first());
    ASSERT_EQ(pages.size(), 2u);
    const auto small = pages[0].find(c.small), big = pages[0].find(c.big);
    ASSERT_TRUE(small && big) << show(pages[0]);
    EXPECT_NEAR(big->right, 120, kEdgeMm);
  }
}

TEST(DemoSettings, QuerPrintsLandscape) {
  QTemporaryDir dir;
  Outcome run;
  const auto pdfs = runDemo(dir.path(), {"--job", "test-haus", "--quer"}, {}, &run);
  ASSERT_EQ(pdfs.value("Test Haus").size(), 1) << run.out.toStdString() << run.err.toStdString();
  const std::vector<Page> pages = ReadPdf(pdfs.value("Test Haus").first());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_GT(pages[0].widthMm, pages[0].heightMm);
  EXPECT_TRUE(pages[0].find("Haus"));
}

// The user presses "Abbruch" in the progress window after ten article lines:
// the list stops, still sends its one footer and "end", and the job printed
// from the preview holds the ten lines drawn before the cancel.
TEST(DemoCancel, ArticleListEndsWithOneFooterAndEnd) {
  QTemporaryDir dir;
  const QString trace = dir.filePath("calls.txt");
  Outcome run;
  const auto pdfs = runDemo(dir.path(),
                            {"--job", "artikelliste", "--cancel-after", "10", "--trace", trace}, {}, &run);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();

  QFile f(trace);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList calls = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(calls.isEmpty());
  EXPECT_EQ(calls.last(), "PrnCom\tend");
  const qsizetype lastArticle = calls.lastIndexOf("PrnCom\tlf;1");
  ASSERT_GT(lastArticle, 0);
  const QStringList tail = calls.mid(lastArticle + 1);
  EXPECT_EQ(tail.filter("PrnCom\tbline;20;180;2").size(), 1) << tail.join('\n').toStdString();
  EXPECT_EQ(tail.filter("PrnCom\tff").size(), 0);
  EXPECT_EQ(tail.filter("GetPrn\tabbruch").last(), "GetPrn\tabbruch\t1");
  // The line in flight when the cancel came may have been sent, not drawn.
  const qsizetype sent = calls.filter("PrnCom\tlf;1").size();
  EXPECT_TRUE(sent == 10 || sent == 11) << sent;

  ASSERT_EQ(pdfs.value("Artikelliste").size(), 1) << run.out.toStdString();
  const std::vector<Page> pages = ReadPdf(pdfs.value("Artikelliste").first());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(articleLines(pages[0]).size(), 10u) << show(pages[0]);
}

TEST(DemoOptions, WrongOptionsAreNamed) {
  struct Case {
    QStringList args;
    const char* message;
  };
  for (const Case& c : {Case{{"--job", "nix"}, "test: unknown job 'nix'"},
                        Case{{"--cancel-after", "x"}, "test: --cancel-after needs a whole number"},
                        Case{{"--frob"}, "test: unknown option '--frob'"}}) {
    const Outcome run = RunProgram(demo(), c.args);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
  }
}

}  // namespace
