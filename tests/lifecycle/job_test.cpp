// A job from "begin" to the released window, through the exports: JobState,
// pages, the transcript and the preview.
#include "job_fixture.h"
#include "case_name.h"
#include "../util/printable.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lifecycle_test {
namespace {

// A transcript has no name in any folder and is reached through its
// descriptor. Whether an old one is gone cannot be told by numbers: the next
// transcript takes over the freed descriptor, the file system hands out the
// freed inode again and a change time ticks only every few milliseconds. So
// a transcript is known by what it says: it is gone when no descriptor of the
// process reaches a file holding its lines any more.
bool ReachableFromAnyDescriptor(const std::string& text) {
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) {
    ADD_FAILURE() << "cannot list /proc/self/fd: " << std::strerror(errno);
    return true;
  }
  bool found = false;
  while (const dirent* entry = ::readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    struct stat st {};
    if (entry->d_name[0] == '.' || fd == ::dirfd(fds) || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
    if (n > 0 && bytes.substr(0, static_cast<size_t>(n)).find(text) != std::string::npos) {
      found = true;
      break;
    }
  }
  ::closedir(fds);
  return found;
}

TEST_F(JobTest, RecordedJobBecomesThePreviewAndClosingReleasesIt) {
  ASSERT_EQ(_PRNCOM("titel;Liste"), 0);
  ASSERT_EQ(_PRNCOM("begin"), 0);
  EXPECT_EQ(JobState(), 2);
  TPrn* w = Window();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Job.Recording());
  EXPECT_FALSE(w->isVisible());  // never shown while recording
  ASSERT_NE(Gauge(), nullptr);
  EXPECT_TRUE(Gauge()->isVisible());
  EXPECT_EQ(Gauge()->lbTitel->text(), "Ausgabe: Liste");
  EXPECT_EQ(Gauge()->lbStatus->text(), "Seite 1 wird aufbereitet");

  // The transcript: a new private file, from its first line on.
  const std::string transcript = peldo::Lib().JobFileName;
  ASSERT_FALSE(transcript.empty());
  struct stat st {};
  ASSERT_EQ(::stat(transcript.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // It has no name in the temporary folder, so a killed host leaves nothing.
  EXPECT_EQ(st.st_nlink, 0u);
  EXPECT_TRUE(Files().isEmpty()) << Files().join(' ').toStdString();

  Send({"T;20;30;Seite eins", "ff", "T;20;30;Seite zwei", "ff", "T;20;30;Seite drei"});
  EXPECT_EQ(_GETPRN("seite"), 3);
  EXPECT_EQ(Gauge()->lbStatus->text(), "Seite 3 wird aufbereitet");
  ASSERT_EQ(_PRNCOM("end"), 0);

  // The preview: page 1 of 3, the progress window gone, still JobState 2.
  EXPECT_EQ(JobState(), 2);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->Job.Previewing());
  EXPECT_FALSE(Gauge()->isVisible());
  EXPECT_EQ(w->Job.Page().PageCount, 3);
  EXPECT_EQ(w->Job.Page().TargetPage, 1);
  EXPECT_EQ(PanelText(), "Seite: 1 von 3");
  const std::vector<std::string> lines = Transcript();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Go;0;0");
  EXPECT_EQ(lines[1].rfind("Font;", 0), 0u) << lines[1];
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "ff"), 2);
  // Only page 1 was drawn: its lines are the shown-page list.
  ASSERT_FALSE(w->Job.ShownPageLines().empty());
  EXPECT_EQ(w->Job.ShownPageLines().front(), "Go;0;0");
  EXPECT_NE(std::find(w->Job.ShownPageLines().begin(), w->Job.ShownPageLines().end(), "T;20;30;Seite eins"), w->Job.ShownPageLines().end());
  EXPECT_EQ(std::find(w->Job.ShownPageLines().begin(), w->Job.ShownPageLines().end(), "T;20;30;Seite zwei"), w->Job.ShownPageLines().end());

  // Queries and commands still reach the open preview.
  EXPECT_EQ(_GETPRN("seite"), w->Job.Page().CurPage);

  QPointer<TPrn> guard = w;
  ASSERT_TRUE(ReachableFromAnyDescriptor("T;20;30;Seite zwei"));
  w->close();
  peldo::ProcessPendingEvents();
  EXPECT_EQ(JobState(), 1);
  EXPECT_FALSE(ReachableFromAnyDescriptor("T;20;30;Seite zwei"));
  EXPECT_TRUE(peldo::Lib().JobFileName.empty());
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(_GETPRN("seite"), -1);
  EXPECT_EQ(_PRNCOM("T;1;1;x"), -1);
  EXPECT_TRUE(Files().isEmpty()) << Files().join(' ').toStdString();
}

TEST_F(JobTest, PageCountFollowsTheFormFeeds) {
  struct Case {
    std::vector<std::string> body;
    int pages;
  };
  for (const Case& c : {Case{{}, 1}, Case{{"T;10;10;a"}, 1}, Case{{"T;10;10;a", "ff"}, 2},
                        Case{{"ff", "ff", "ff"}, 4}, Case{{"FF", "Ff", "T;1;1;x"}, 3}}) {
    SCOPED_TRACE(c.body.size());
    ASSERT_EQ(_PRNCOM("begin"), 0);
    Send(c.body);
    ASSERT_EQ(_PRNCOM("end"), 0);
    EXPECT_EQ(Window()->Job.Page().PageCount, c.pages);
    EXPECT_EQ(PanelText(), "Seite: 1 von " + std::to_string(c.pages));
  }
}

TEST_F(JobTest, BeginWhilePreviewOpenDeletesTheOldTranscript) {
  ASSERT_EQ(_PRNCOM("begin"), 0);
  Send({"T;10;10;alt", "ff"});
  ASSERT_EQ(_PRNCOM("end"), 0);
  QPointer<TPrn> oldWindow = Window();
  QPointer<TGaugeForm> oldGauge = Gauge();
  ASSERT_TRUE(ReachableFromAnyDescriptor("T;10;10;alt"));

  ASSERT_EQ(_PRNCOM("begin"), 0);
  EXPECT_FALSE(ReachableFromAnyDescriptor("T;10;10;alt"));
  EXPECT_TRUE(oldWindow.isNull());
  EXPECT_TRUE(oldGauge.isNull());
  EXPECT_EQ(JobState(), 2);
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(Window()->Job.Recording());
  // Nothing of the old job survives: a new transcript from its first line,
  // again without a name.
  EXPECT_TRUE(Files().isEmpty());
  EXPECT_EQ(FirstTranscriptLine(), "Go;0;0");
}

TEST_F(JobTest, BeginWhileRecordingStartsOverCleanly) {
  ASSERT_EQ(_PRNCOM("begin"), 0);
  Send({"T;10;10;halb", "ff"});
  ASSERT_FALSE(Transcript().empty());  // written through to the file
  ASSERT_TRUE(ReachableFromAnyDescriptor("T;10;10;halb"));
  ASSERT_EQ(_PRNCOM("begin"), 0);
  EXPECT_FALSE(ReachableFromAnyDescriptor("T;10;10;halb"));
  EXPECT_EQ(_GETPRN("seite"), 1);
  EXPECT_TRUE(Files().isEmpty());
}

TEST_F(JobTest, LinesBeforeAnyJobAreRefusedButJobControlWorks) {
  for (const char* line : {"ff", "end", "T;1;1;x", "lf", "unbekannt"})
    EXPECT_EQ(_PRNCOM(line), -1) << line;
  for (const char* line : {"printer;-1", "Printer;0", "quer", "HOCH", "titel;x", "printer;99999"})
    EXPECT_EQ(_PRNCOM(line), 0) << line;
  EXPECT_EQ(_PRNTEXT(1, 1, "x"), -1);
  EXPECT_EQ(_PRNDRAW("box", 1, 2, 3, 4), -1);
  _PRNGOXY(5, 5);
  EXPECT_LT(JobState(), 2);
  int32_t result = 0;
  EXPECT_EQ(Answer("seite", &result), "");  // emptied, not left stale
  EXPECT_EQ(result, -1);
}

TEST_F(JobTest, TitleIsTakenAtBeginAndKeepsSeparatorsAndCase) {
  ASSERT_EQ(_PRNCOM("Titel;Testdruck;mit;Teilen"), 0);
  ASSERT_EQ(_PRNCOM("begin"), 0);
  EXPECT_EQ(Window()->Job.Title(), "Testdruck;mit;Teilen");
  ASSERT_EQ(_PRNCOM("titel;Später"), 0);  // only later jobs
  EXPECT_EQ(Window()->Job.Title(), "Testdruck;mit;Teilen");
  ASSERT_EQ(_PRNCOM("begin"), 0);
  EXPECT_EQ(Window()->Job.Title(), "Später");
  EXPECT_EQ(Gauge()->lbTitel->text(), "Ausgabe: Später");
  ASSERT_EQ(_PRNCOM("titel"), 0);
  ASSERT_EQ(_PRNCOM("begin"), 0);
  EXPECT_EQ(Window()->Job.Title(), "");
}

TEST_F(JobTest, SeparatorChangesJobControlAtOnceAndBodyAtNextBegin) {
  ASSERT_EQ(_PRNCOM("begin"), 0);
  _PRNSEP("|");
  // The open job still splits at ";": a "|" line is one unknown word.
  ASSERT_EQ(_PRNCOM("T|10|50|neu"), 0);
  EXPECT_EQ(Window()->Job.LastText(), "");
  ASSERT_EQ(_PRNCOM("T;10;50;alt"), 0);
  EXPECT_EQ(Window()->Job.LastText(), "alt");
  // Job control and queries split at "|" at once.
  ASSERT_EQ(_PRNCOM("titel|Mit Strich"), 0);
  EXPECT_EQ(peldo::Lib().TitleSetting, "Mit Strich");
  EXPECT_EQ(_GETPRN("seite|x"), 1);
  ASSERT_EQ(_PRNCOM("begin|0"), 0);
  EXPECT_EQ(Window()->Job.Separator(), '|');
  ASSERT_EQ(_PRNCOM("T|10|50|neu"), 0);
  EXPECT_EQ(Window()->Job.LastText(), "neu");
  ASSERT_EQ(_PRNCOM("ff"), 0);
  EXPECT_EQ(FirstTranscriptLine(), "Go|0|0");

  // An empty separator splits nothing: "begin" alone still opens a job.
  _PRNSEP("");
  EXPECT_EQ(peldo::Lib().CommandSeparator, '\0');
  ASSERT_EQ(_PRNCOM("begin"), 0);
  EXPECT_EQ(JobState(), 2);
  EXPECT_EQ(_PRNCOM("begin;1"), 0);  // one unknown word for the open job
}

TEST_F(JobTest, AnEmptySeparatorSurvivesTheReplay) {
  // The engine's own lines then hold NUL bytes between their words; the
  // preview must read them whole.
  _PRNSEP("");
  ASSERT_EQ(_PRNCOM("begin"), 0);
  EXPECT_EQ(_PRNTEXT(20, 50, "ganz"), 0);
  ASSERT_EQ(_PRNCOM("end"), 0);
  EXPECT_TRUE(Window()->Job.Previewing());
  EXPECT_EQ(Window()->Job.LastText(), "ganz");
  // The replay read the line whole: it drew the text and recorded it again.
  ASSERT_FALSE(Window()->Job.ShownPageLines().empty());
  EXPECT_EQ(Window()->Job.ShownPageLines().back(), std::string("T\0" "20\0" "50\0" "ganz", 12));
  _PRNSEP(";");
}

TEST_F(JobTest, TypedShortcutsGoStraightToTheOperations) {
  ASSERT_EQ(_PRNCOM("begin"), 0);
  // The text may hold the separator; it is recorded as it stands.
  EXPECT_EQ(_PRNTEXT(20, 40, "Summe; netto"), 0);
  EXPECT_EQ(Window()->Job.LastText(), "Summe; netto");
  EXPECT_EQ(_PRNDRAW("box", 10, 10, 50, 30), 0);
  _PRNGOXY(50, 100);
  EXPECT_EQ(Answer("pos"), "50.1,100.1");
  _PRNTEXT(1, 1, nullptr);
  _PRNDRAW(nullptr, 1, 1, 2, 2);
  EXPECT_EQ(_GETPRNS(nullptr, nullptr), 0);
  ASSERT_EQ(_PRNCOM(nullptr), 0);
  const std::vector<std::string> lines = Transcript();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Go;50;100"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "T;20;40;Summe; netto"), lines.end());

}

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

}  // namespace

// Host texts and command lines are cut after 255 characters, never inside
// one, whatever the bytes of their characters.
struct HostLineCase {
  std::string text;  // sent whole by _PRNTEXT, and behind "T;10;100;" by _PRNCOM
  std::string printedByText;
  std::string printedByLine;
};
void PrintTo(const HostLineCase& c, std::ostream* os) {
  *os << c.text.size() << " bytes from " << Printable(c.text.substr(0, 4));
}

class HostLineTest : public JobTest, public ::testing::WithParamInterface<HostLineCase> {};

TEST_P(HostLineTest, KeepsTheFirst255Characters) {
  const HostLineCase& c = GetParam();
  ASSERT_EQ(_PRNCOM("begin"), 0);
  EXPECT_EQ(_PRNTEXT(1, 1, c.text.c_str()), 0);
  EXPECT_EQ(Window()->Job.LastText(), c.printedByText);
  ASSERT_EQ(_PRNCOM(("T;10;100;" + c.text).c_str()), 0);
  EXPECT_EQ(Window()->Job.LastText(), c.printedByLine);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HostLineTest,
    ::testing::Values(
        HostLineCase{std::string(300, 'x'), std::string(255, 'x'), std::string(246, 'x')},
        HostLineCase{repeat("ä", 300), repeat("ä", 255), repeat("ä", 246)},
        HostLineCase{repeat("€", 255), repeat("€", 255), repeat("€", 246)},
        HostLineCase{repeat("😀", 260), repeat("😀", 255), repeat("😀", 246)},
        HostLineCase{std::string(245, 'a') + "ä" + std::string(300, 'x'),
                     std::string(245, 'a') + "ä" + std::string(9, 'x'), std::string(245, 'a') + "ä"},
        // Windows-1252: one byte is one character, shown as UTF-8.
        HostLineCase{std::string(300, '\xE4'), repeat("ä", 255), repeat("ä", 246)}), peldo_test::PrintedName());

TEST_F(JobTest, ShownPageKeepsTheFontItBeganIn) {
  ASSERT_EQ(_PRNCOM("begin"), 0);
  Send({"font;arial;f;20", "T;10;10;eins", "ff", "T;10;10;zwei", "ff", "font;courier;;8",
        "T;10;10;drei"});
  ASSERT_EQ(_PRNCOM("end"), 0);
  TPrn* w = Window();
  EXPECT_FALSE(w->Job.ShownPageFont().has_value());  // page 1 begins with the job's font line

  for (int16_t page : {2, 3}) {
    SCOPED_TRACE(page);
    w->ShowPage(page);
    ASSERT_EQ(w->Job.Page().TargetPage, page);
    ASSERT_TRUE(w->Job.ShownPageFont().has_value());
    EXPECT_EQ(w->Job.ShownPageFont()->size(), 20);  // the change on page 3 comes after its start
    EXPECT_TRUE(w->Job.ShownPageFont()->bold());
    ASSERT_FALSE(w->Job.ShownPageLines().empty());
    EXPECT_EQ(w->Job.ShownPageLines().front(), "ff");
  }
  w->ShowPage(1);
  EXPECT_FALSE(w->Job.ShownPageFont().has_value());
  EXPECT_EQ(PanelText(), "Seite: 1 von 3");
}

TEST_F(JobTest, RecordedLinesLongerThanAHostLineReplayWhole) {
  ASSERT_EQ(_PRNCOM("begin"), 0);
  const std::string text(255, 'x');
  ASSERT_EQ(_PRNTEXT(20, 100, text.c_str()), 0);  // its transcript line is 264 bytes
  ASSERT_EQ(_PRNCOM("end"), 0);
  TPrn* w = Window();
  EXPECT_EQ(w->Job.LastText(), text);  // set again by the replay of page 1
  EXPECT_NE(std::find(w->Job.ShownPageLines().begin(), w->Job.ShownPageLines().end(), "T;20;100;" + text), w->Job.ShownPageLines().end());
}

TEST_F(JobTest, WepWithAJobOpenRemovesItsTranscript) {
  ASSERT_EQ(_PRNCOM("begin"), 0);
  Send({"T;10;10;offen", "lf"});
  ASSERT_FALSE(Transcript().empty());  // written through to the file
  ASSERT_TRUE(ReachableFromAnyDescriptor("T;10;10;offen"));
  EXPECT_EQ(WEP(0), 1);
  EXPECT_FALSE(ReachableFromAnyDescriptor("T;10;10;offen"));
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(Gauge(), nullptr);
  EXPECT_EQ(_GETPRN("seite"), -1);
  ASSERT_EQ(_PRNCOM("begin"), 0);  // the library goes on
  EXPECT_EQ(_GETPRN("seite"), 1);
}

}  // namespace
}  // namespace lifecycle_test
