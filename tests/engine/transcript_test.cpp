// The transcript a small job writes, line by line, and that every recorded
// line reproduces itself when the preview replays it.
#include "engine_fixture.h"

namespace {

TEST_F(EngineTest, SmallJobTranscript) {
  UseRecording(300);
  // As a recording pass begins: the move to 0, 0 and the job's first font.
  prn->GoXY(0, 0);
  prn->ApplyFont(prn->lbFont);
  Run({"font;arial;k;10",
       "T;30;30;mit Längenbegrenzung",
       "TO;30;ohne Längenbegrenzung",
       "lf;2",
       "l;20;180",
       "hline;20;180;100",
       "vline;$1A;50",
       "draw;Elipse;100;60;120;80",
       "draw;ellipse;1;2;3;4",
       "rand;6;6;6;6",
       "go;50;100",
       "lr;-40;0",
       "lt;10;10",
       "gorel;0;0.4",
       "goxy;12.5;0.25",
       "fontsize;-12",
       "fontsize;0",
       "font;;BIUD;0",
       "bild;1;2;3;4;/nonexistent/missing.bmp",
       "unknown;1;2"});
  prn->TextOutput(120, -20, "Betrag");
  prn->DrawShape("BOX", 10, 10, 20, 20);
  prn->GoXY(10, 20);

  const std::vector<std::string> expected = {
      "Go;0;0",
      "Font;Arial;;10",
      "Font;arial;I;10",
      "T;30;30;mit Längenbegrenzung",
      "TO;30;ohne Längenbegrenzung",
      "Go;0;9.2",
      "L;20;180",
      "HLine;20;180;100",
      "VLine;26;50",
      "Draw;elipse;100;60;120;80",
      "Draw;ellipse;1;2;3;4",
      "Go;50;100",
      "LR;-40;0",
      "LT;10;10",
      "GoRel;0;0.4",
      "Go;12.5;0.25",
      "FontSize;12",
      "Font;arial;BIUD;12",
      "T;120;-20;Betrag",
      "Draw;box;10;10;20;20",
      "Go;10;20",
  };
  const std::vector<std::string> transcript = Transcript();
  ASSERT_EQ(transcript.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(transcript[i], expected[i]) << "line " << i + 1;

  // Replayed in the preview, every line records itself again.
  const std::string path = peldo::Lib().JobFileName;
  std::fclose(prn->TranscriptFile);
  prn->TranscriptFile = nullptr;
  prn->CurrentPass = peldo::Pass::None;
  UsePreview(2000, 1600);
  for (const std::string& line : transcript) {
    prn->ListBox.clear();
    prn->ExecuteCommand(line);
    EXPECT_EQ(prn->ListBox, std::vector<std::string>{line});
  }
  EXPECT_EQ(peldo::Lib().JobFileName, path);
}

}  // namespace
