// The library's filter of Qt's notices never takes a host's message
// handler away.
#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <QtGlobal>

namespace {

int hostMessages = 0;

void hostHandler(QtMsgType, const QMessageLogContext&, const QString&) { ++hostMessages; }

// Qt has one message handler per process, so each test starts from Qt's default and puts back what
// it found.
class QuietMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = qInstallMessageHandler(nullptr); }
  void TearDown() override {
    // The filter goes first, so that the handler restored next is the last one set.
    peldo::RemoveQuietMessages();
    qInstallMessageHandler(previous_);
  }
  QtMessageHandler previous_ = nullptr;
};

TEST_F(QuietMessagesTest, AHostsOwnHandlerIsKept) {
  qInstallMessageHandler(hostHandler);
  peldo::InstallQuietMessages();
  EXPECT_FALSE(peldo::QuietMessagesInstalled());
  // The count is shared by the tests, so it starts afresh just before the one warning.
  hostMessages = 0;
  qWarning("a notice for the host");
  EXPECT_EQ(hostMessages, 1);
}

TEST_F(QuietMessagesTest, AHandlerTheHostInstallsLaterStaysAfterTheFilterGoes) {
  peldo::InstallQuietMessages();
  EXPECT_TRUE(peldo::QuietMessagesInstalled());
  // This displaces the filter; its removal must then leave the current handler alone, or the count
  // below stays 0.
  qInstallMessageHandler(hostHandler);
  peldo::RemoveQuietMessages();
  EXPECT_FALSE(peldo::QuietMessagesInstalled());
  hostMessages = 0;
  qWarning("a notice for the host");
  EXPECT_EQ(hostMessages, 1);
}

}  // namespace
