// The transcript a small job writes, line by line, and that every recorded
// line reproduces itself when the preview replays it.
#include "engine_fixture.h"

#include <fstream>

namespace {

TEST_F(EngineTest, SmallJobTranscript) {
  // The recording pass begins with the move to 0, 0 and the job's first font.
  UseRecording(300);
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
  const std::vector<std::string> transcript = WholeTranscript();
  ASSERT_EQ(transcript.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(transcript[i], expected[i]) << "line " << i + 1;

  // Replayed in the preview, every line records itself again.
  UsePreview(2000, 1600);
  const std::string path = transcriptName;
  for (const std::string& line : transcript) {
    MarkListed();
    prn->ExecuteCommand(line);
    EXPECT_EQ(Listed(), std::vector<std::string>{line});
  }
  EXPECT_EQ(transcriptName, path);
}

// Write system calls of this process so far, as the kernel counts them.
long WriteCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value)
    if (key == "syscw:")
      return value;
  return -1;
}

// The transcript reaches its file a block of many pages at a time: twenty
// thousand article lines make fewer than twenty writes (a million fewer
// than a thousand), and every line arrives whole.
TEST_F(EngineTest, ARecordingWritesItsTranscriptInBlocks) {
  UseRecording(300);
  prn->GoXY(0, 0);
  const long before = WriteCalls();
  ASSERT_GE(before, 0) << "the kernel does not count this process's writes";
  constexpr int kLines = 20000;
  for (int i = 0; i < kLines; ++i) {
    const std::string n = std::to_string(1000 + i % 9000);
    prn->ExecuteCommand("T;20;30;" + n);
    prn->ExecuteCommand("T;40;50;Artikel " + n);
    prn->ExecuteCommand("T;180;-50;1,234.50");
    prn->ExecuteCommand("lf");
    if (i % 50 == 49)
      prn->ExecuteCommand("ff");
  }
  prn->FlushTranscript();
  EXPECT_LT(WriteCalls() - before, kLines / 1000);
  const std::vector<std::string> lines = Transcript();
  ASSERT_EQ(lines.size(), 1 + 4 * kLines + kLines / 50);
  EXPECT_EQ(lines[1], "T;20;30;1000");
  EXPECT_EQ(lines.back(), "ff");
  EXPECT_EQ(lines[lines.size() - 3], "T;180;-50;1,234.50");
  EXPECT_EQ(prn->TranscriptBytes(), static_cast<int64_t>(peldo_test::ReadBytes(transcriptName).size()));
}

}  // namespace
