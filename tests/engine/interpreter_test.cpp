// The command interpreter: words, short forms, argument conversion, the page
// filter, and the line each operation records.
#include "engine_fixture.h"
#include "case_name.h"

#include "platform/Settings.h"
#include "util/util.h"

namespace {

struct LineCase {
  std::string line;
  std::vector<std::string> recorded;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

// Every line runs on a fresh preview page at 300 dpi; what it records shows
// which operation ran with which arguments.
class CommandTest : public EngineTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CommandTest, RecordsWhatItDid) {
  UsePreview();
  prn->ExecuteCommand(GetParam().line);
  EXPECT_EQ(Listed(), GetParam().recorded);
}

using V = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Words, CommandTest,
    ::testing::Values(
        LineCase{"go;50;100", V{"Go;50;100"}}, LineCase{"GOXY;1.5;2", V{"Go;1.5;2"}},
        LineCase{"gorel;0;0.4", V{"GoRel;0;0.4"}},
        LineCase{"T;30;30;mit Längenbegrenzung", V{"T;30;30;mit Längenbegrenzung"}},
        // The text is the whole rest, separators included.
        LineCase{"text;1;2;a;b;", V{"T;1;2;a;b;"}}, LineCase{"t;5", V{"T;5;0;"}},
        LineCase{"TO;30;ohne Längenbegrenzung", V{"TO;30;ohne Längenbegrenzung"}},
        LineCase{"textout;-3;x;y", V{"TO;-3;x;y"}}, LineCase{"l;100;120", V{"L;100;120"}},
        LineCase{"LINE;1;2", V{"L;1;2"}}, LineCase{"hline;1;2;50", V{"HLine;1;2;50"}},
        // "$" hexadecimal; 70000 keeps its low 16 bits.
        LineCase{"vline;$1A;70000", V{"VLine;26;4464"}},
        LineCase{"lt;10;20", V{"LT;10;20"}}, LineCase{"LineTo;1;2", V{"LT;1;2"}},
        LineCase{"lr;-40;0", V{"LR;-40;0"}}, LineCase{"linerel;1;2", V{"LR;1;2"}},
        LineCase{"draw;E;100;60;120;80", V{"Draw;e;100;60;120;80"}},
        // A kind that draws nothing is recorded all the same.
        LineCase{"draw;ellipse;1;2;3;4", V{"Draw;ellipse;1;2;3;4"}},
        LineCase{"Draw;BOX;10;10;20;20;extra", V{"Draw;box;10;10;20;20"}},
        LineCase{"fontsize;-12", V{"FontSize;12"}}, LineCase{"fontsize;0", V{}},
        LineCase{"FontSize;14", V{"FontSize;14"}},
        LineCase{"font;arial;k;10", V{"Font;arial;I;10"}}, LineCase{"font;;f", V{"Font;Arial;B;10"}},
        LineCase{"font;Times New Roman;bold;12", V{"Font;Times New Roman;BD;12"}},
        LineCase{"font;x;kursiv;0", V{"Font;x;IUD;10"}}, LineCase{"font", V{"Font;Arial;;10"}},
        LineCase{"font;arial;;-12", V{"Font;arial;;12"}},
        // Pictures that cannot be loaded record nothing.
        LineCase{"bild;1;2;3;4;/nonexistent/picture.bmp", V{}},
        LineCase{"bild;1;2;3;4;notes.txt", V{}},
        // "rand" writes no line.
        LineCase{"rand;6;6;6;6", V{}},
        // Unknown words, blanks around the word, an empty word.
        LineCase{"xyz;1;2", V{}}, LineCase{" go;1;2", V{}}, LineCase{"go ;1;2", V{}},
        LineCase{";go;1;2", V{}}, LineCase{"", V{}}, LineCase{"gö;1;2", V{}},
        LineCase{"goxy;$10;2", V{"Go;0;2"}}), peldo_test::PrintedName());

TEST_F(EngineTest, LineFeedCountsInTenths) {
  struct Case {
    std::string line;
    double lines;  // expected move in line heights; 0 none
  };
  const std::vector<Case> cases = {
      {"lf", 1},     {"lf;0", 1},     {"lf;x", 1},    {"lf;2", 2},     {"lf; 2", 2},
      {"lf;2 ", 1},  {"lf;-1", -1},   {"lf;0.5", 0.5}, {"lf;0.25", 0.2}, {"lf;0.75", 0.8},
      {"lf;0.04", 0}, {"LF;1.5", 1.5}};
  for (const Case& c : cases) {
    UsePreview();
    prn->GoXY(20, 50);
    MarkListed();
    const double lineHeight = prn->LineHeightMm();
    prn->ReadPosition();
    const double y0 = prn->Page().PosY;
    prn->ExecuteCommand(c.line);
    if (c.lines == 0) {
      EXPECT_TRUE(Listed().empty()) << c.line;
      EXPECT_EQ(Out().penX(), prn->MmToPixelX(20)) << c.line;
      continue;
    }
    ASSERT_EQ(Listed().size(), 1u) << c.line;
    const double y = static_cast<double>(static_cast<long double>(lineHeight) * c.lines + y0);
    EXPECT_EQ(Listed()[0], "Go;0;" + peldo::FormatReal(y)) << c.line;
    EXPECT_EQ(Out().penX(), 0) << c.line;
  }
}

// Arial 10 at 300 dpi is 48 px high, a line 4.6 mm; each step starts from
// the position read back on the 0.1 mm grid.
TEST_F(EngineTest, LineFeedSeries) {
  UseRecording(300);
  prn->ApplyFont(prn->FirstFont());
  ASSERT_EQ(prn->MeasureCanvas().textHeight("Xy"), 48);
  ASSERT_DOUBLE_EQ(prn->LineHeightMm(), 4.6);
  prn->GoXY(0, 0);
  for (double expected : {4.7, 9.4, 14.1, 18.8}) {
    prn->ExecuteCommand("lf");
    prn->ReadPosition();
    EXPECT_DOUBLE_EQ(prn->Page().PosY, expected);
  }
}

TEST_F(EngineTest, JobSeparatorSplitsBodyCommands) {
  UsePreview();
  prn->SetSeparator('|');
  Run({"go|1|2", "go;3;4", "T|1|2|a;b|c"});
  EXPECT_EQ(Listed(), (V{"Go|1|2", "T|1|2|a;b|c"}));
  // With NUL as separator nothing is ever split.
  MarkListed();
  prn->SetSeparator('\0');
  Run({"go;1;2", "ff;1"});
  EXPECT_TRUE(Listed().empty());
}

// Reals use the settings' decimal separator when read and written.
TEST_F(EngineTest, GermanDecimalSeparator) {
  peldo::SetSettings(peldo::FormatSettings::German());
  UsePreview();
  Run({"go;12,5;30", "gorel;0;0.4", "go;1,5"});
  peldo::SetSettings(peldo::FormatSettings::English());
  EXPECT_EQ(Listed(), (V{"Go;12,5;30", "GoRel;0;0,4", "Go;1,5;0"}));
}

TEST_F(EngineTest, MarginsFromRand) {
  UsePreview();
  prn->ExecuteCommand("rand;6;7;8;70000");
  EXPECT_EQ(prn->Margins().left, 6);
  EXPECT_EQ(prn->Margins().top, 7);
  EXPECT_EQ(prn->Margins().right, 8);
  EXPECT_EQ(prn->Margins().bottom, 4464);
}

// The preview shows page 2: page 1 and 3 are passed over, except that their
// fonts still become the job's, so page 2 shows in the font printing uses.
TEST_F(EngineTest, PageFilterPassesOverOtherPagesButKeepsTheirFonts) {
  UsePreview();
  PassOver();
  Run({"go;10;10", "T;10;30;page one", "font;Times New Roman;b;14", "fontsize;16", "l;1;2"});
  EXPECT_TRUE(Listed().empty());
  EXPECT_TRUE(InkBounds().isNull());
  ASSERT_TRUE(prn->Page().JobFont);
  EXPECT_EQ(prn->Page().JobFont->name(), "Times New Roman");
  EXPECT_TRUE(prn->Page().JobFont->bold());
  EXPECT_EQ(prn->Page().JobFont->size(), 16);
  EXPECT_EQ(Out().font().size(), 16);
  EXPECT_EQ(Out().font().pixelsPerInch(), 300);

  prn->ExecuteCommand("ff");
  ASSERT_EQ(prn->Page().CurPage, 2);
  MarkListed();
  Run({"T;10;30;page two"});
  EXPECT_EQ(Listed(), (V{"T;10;30;page two"}));
  EXPECT_FALSE(InkBounds().isNull());
  EXPECT_EQ(Out().font().name(), "Times New Roman");

  prn->ExecuteCommand("ff");
  ASSERT_EQ(prn->Page().CurPage, 3);
  MarkListed();
  Run({"T;10;30;page three", "font;arial;;10", "end", "begin;1"});
  EXPECT_TRUE(Listed().empty());
  EXPECT_FALSE(prn->Printing());
  EXPECT_EQ(prn->Page().JobFont->name(), "arial");
}

// A recorded line reproduces its operation: a 255-byte text makes a longer
// "T" line, kept whole in the transcript and read whole by the replay.
TEST_F(EngineTest, LongTextIsRecordedAndReplayedWhole) {
  std::string text;
  while (text.size() < 255)
    text += "Wort ";
  text.resize(255);
  UseRecording();
  prn->TextOutput(0, 190, text);
  const std::vector<std::string> transcript = Transcript();
  ASSERT_EQ(transcript.size(), 1u);
  EXPECT_EQ(transcript[0], "T;0;190;" + text);
  EXPECT_GT(transcript[0].size(), 255u);

  UsePreview(2300, 200);
  ASSERT_TRUE(prn->LastText().empty());  // a job of its own
  prn->ExecuteCommand(transcript[0]);
  EXPECT_EQ(prn->LastText(), text);
  EXPECT_EQ(Listed(), transcript);
}

}  // namespace
