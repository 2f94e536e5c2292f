// Closing the preview while its print button's print runs, in every way a
// user, a window manager or the host can, and a host that quits or unloads
// meanwhile: the host lives on, and the job is either printed whole or
// aborted with nothing published.
#include "preview_fixture.h"
#include "case_name.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

namespace preview_test {
namespace {

// A job long enough that the print lets events through many times.
constexpr int kPages = 40;

std::vector<std::string> LongJob() {
  std::vector<std::string> body;
  for (int page = 1; page <= kPages; ++page) {
    if (page > 1)
      body.push_back("ff");
    body.push_back("T;20;100;Seite " + std::to_string(page));
  }
  return body;
}

// Runs 'act' once, from inside the print, as soon as the third page is
// being printed (the progress window lets the timer through).
class DuringPrint {
 public:
  DuringPrint(TPrn* window, std::function<void()> act) : window_(window), act_(std::move(act)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (!done_ && window_ && window_->Job.Printing() && window_->Job.Page().CurPage >= 3) {
        done_ = true;
        act_();
      }
    });
    timer_.start(0);
  }
  bool done() const { return done_; }

 private:
  QPointer<TPrn> window_;
  std::function<void()> act_;
  QTimer timer_;
  bool done_ = false;
};

enum class CloseBy { Close, HostCloseEvent, WindowSystemClose, AltF4, Escape, CloseButton };

void PrintTo(CloseBy c, std::ostream* os) {
  static const char* names[] = {"Close", "HostCloseEvent", "WindowSystemClose", "AltF4", "Escape",
                                "CloseButton"};
  *os << names[static_cast<int>(c)];
}

class CloseWhilePrintingTest : public PreviewTest, public ::testing::WithParamInterface<CloseBy> {};

// Every close is refused while the print runs: all pages are printed, then
// the window closes as after any print.
TEST_P(CloseWhilePrintingTest, IsIgnoredAndTheWholeJobPrints) {
  TPrn* w = Preview(LongJob());
  ASSERT_NE(w, nullptr);
  QPointer<TPrn> window(w);
  const std::string transcript = peldo::Lib().JobFileName;
  bool stillVisible = false;

  DuringPrint during(w, [&] {
    switch (GetParam()) {
      case CloseBy::Close:
        window->close();
        break;
      case CloseBy::HostCloseEvent: {
        QCloseEvent event;
        QCoreApplication::sendEvent(window, &event);
        break;
      }
      case CloseBy::WindowSystemClose:
        // What the title-bar button and a window manager's close come as.
        window->windowHandle()->close();
        break;
      case CloseBy::AltF4:
        QTest::keyClick(window, Qt::Key_F4, Qt::AltModifier);
        window->windowHandle()->close();
        break;
      case CloseBy::Escape:
        QTest::keyClick(window, Qt::Key_Escape);
        break;
      case CloseBy::CloseButton:
        QTest::mouseClick(window->btClose, Qt::LeftButton);
        break;
    }
    stillVisible = window && window->isVisible();
  });

  Click(w, "btPrint");

  ASSERT_TRUE(during.done()) << "the print let no event through";
  EXPECT_TRUE(stillVisible);
  EXPECT_EQ(peldo::Printer::Global().LastOutputFiles().size(), static_cast<size_t>(kPages));
  EXPECT_FALSE(window && window->isVisible());
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(transcript)));
  EXPECT_EQ(JobState(), 1);
  peldo::ProcessPendingEvents();
  EXPECT_FALSE(window);

  // The library goes on as before.
  TPrn* next = ThreePages();
  EXPECT_EQ(Status(next), "Seite: 1 von 3");
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseWhilePrintingTest,
                         ::testing::Values(CloseBy::Close, CloseBy::HostCloseEvent,
                                           CloseBy::WindowSystemClose, CloseBy::AltF4,
                                           CloseBy::Escape, CloseBy::CloseButton), peldo_test::PrintedName());

// The progress window's cancel stays the way to stop the print, by a click
// or by Esc after the preview was activated (as by Alt+Tab); the preview
// stays open with its job, and prints it whole afterwards.
enum class CancelBy { Click, EscAfterActivatingThePreview };

class CancelPrintTest : public PreviewTest, public ::testing::WithParamInterface<CancelBy> {};

TEST_P(CancelPrintTest, StopsThePrintAndKeepsThePreview) {
  TPrn* w = Preview(LongJob());
  QPointer<TPrn> window(w);
  const std::string transcript = peldo::Lib().JobFileName;
  w->ShowPage(2);
  bool gaugeModal = false;
  DuringPrint during(w, [&] {
    TGaugeForm* gauge = peldo_test::ProgressWindow();
    ASSERT_TRUE(gauge && gauge->isVisible());
    gaugeModal = gauge->isModal() && gauge->parentWidget() == window;
    if (GetParam() == CancelBy::Click) {
      QTest::mouseClick(gauge->button, Qt::LeftButton);
      return;
    }
    window->activateWindow();
    QApplication::processEvents();
    QWidget* keys = QApplication::focusWidget();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->window(), gauge);
    QTest::keyClick(keys, Qt::Key_Escape);
  });

  Click(w, "btPrint");

  ASSERT_TRUE(during.done());
  EXPECT_TRUE(gaugeModal);
  EXPECT_TRUE(peldo::Printer::Global().LastOutputFiles().empty());
  EXPECT_TRUE(QDir(QString::fromStdString(Path(""))).entryList({"page-*.png"}, QDir::Files).isEmpty());
  peldo::ProcessPendingEvents();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible() && window->isEnabled());
  EXPECT_EQ(JobState(), 2);
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(transcript)));
  EXPECT_EQ(window->Job.Page().TargetPage, 2);
  EXPECT_EQ(Status(window), QStringLiteral("Seite: 2 von %1").arg(kPages));
  EXPECT_EQ(QApplication::focusWidget(), window->ScrollBox2);
  // The progress window is its own window again, not the preview's.
  EXPECT_EQ(peldo_test::ProgressWindow()->parentWidget(), nullptr);

  // Printed again, the job is printed whole and the window closes.
  Click(window, "btPrint");
  EXPECT_EQ(peldo::Printer::Global().LastOutputFiles().size(), static_cast<size_t>(kPages));
  EXPECT_EQ(JobState(), 1);
  peldo::ProcessPendingEvents();
  EXPECT_FALSE(window);
}

INSTANTIATE_TEST_SUITE_P(Ways, CancelPrintTest,
                         ::testing::Values(CancelBy::Click, CancelBy::EscAfterActivatingThePreview),
                         [](const auto& info) {
                           return std::string(info.param == CancelBy::Click ? "Click" : "Esc");
                         });

// While the preview prints, the progress window tells the page out of how
// many, and stands over the preview.
TEST_F(PreviewTest, ProgressTellsThePageOfHowManyOverThePreview) {
  TPrn* w = Preview(LongJob());
  QString status;
  QPoint gaugeCentre, previewCentre;
  DuringPrint during(w, [&] {
    TGaugeForm* gauge = peldo_test::ProgressWindow();
    ASSERT_TRUE(gauge && gauge->isVisible());
    status = gauge->lbStatus->text();
    gaugeCentre = gauge->frameGeometry().center();
    previewCentre = w->frameGeometry().center();
  });
  Click(w, "btPrint");
  ASSERT_TRUE(during.done());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Seite [0-9]+ von %1 wird aufbereitet$").arg(kPages))
                  .match(status)
                  .hasMatch())
      << status.toStdString();
  EXPECT_LE((gaugeCentre - previewCentre).manhattanLength(), 2);
}

// A host that quits its application, or lets the library go, during the
// print: the print is aborted, no file is published, and the host's own
// event loop still ends as it asked.
enum class HostEnds { Quit, Unload };

void PrintTo(HostEnds h, std::ostream* os) { *os << (h == HostEnds::Quit ? "Quit" : "Unload"); }

class HostEndsWhilePrintingTest : public PreviewTest,
                                  public ::testing::WithParamInterface<HostEnds> {};

TEST_P(HostEndsWhilePrintingTest, AbortsThePrintAndPublishesNothing) {
  setenv("PRINTER", "PDF", 1);
  peldo::Printer::Global().SetPdfOutput(Path("out-%n.pdf"));
  ASSERT_EQ(_PRNCOM("printer;-1"), 0);
  TPrn* w = Preview(LongJob());
  ASSERT_NE(w, nullptr);
  QPointer<TPrn> window(w);

  DuringPrint during(w, [&] {
    if (GetParam() == HostEnds::Quit)
      QCoreApplication::quit();
    else
      WEP(0);
  });
  // The host's own loop runs, and the click comes from inside it.
  QTimer::singleShot(0, [&] {
    Click(window, "btPrint");
    if (GetParam() == HostEnds::Unload)
      QCoreApplication::quit();
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  watchdog.start(60000);
  const int rc = QCoreApplication::exec();

  EXPECT_EQ(rc, 0) << "the host's loop did not end by its quit";
  ASSERT_TRUE(during.done());
  EXPECT_TRUE(peldo::Printer::Global().LastOutputFiles().empty());
  EXPECT_TRUE(QDir(QString::fromStdString(Path(""))).entryList({"*.pdf"}, QDir::Files).isEmpty());
  EXPECT_EQ(JobState(), 1);
  peldo::ProcessPendingEvents();
  EXPECT_FALSE(window);
}

INSTANTIATE_TEST_SUITE_P(Ways, HostEndsWhilePrintingTest,
                         ::testing::Values(HostEnds::Quit, HostEnds::Unload), peldo_test::PrintedName());

}  // namespace
}  // namespace preview_test
