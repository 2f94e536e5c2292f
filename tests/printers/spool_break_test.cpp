// A print server that breaks off in the middle of a job: what the host is
// told must be what the server will do. The server here is a small fake
// that speaks just enough IPP over HTTP for one submission (Create-Job,
// Send-Document, Get-Job-Attributes, Cancel-Job) and breaks off where the
// case says, so each case is exact, not a matter of when a real server is
// killed.
#include "printers/CupsLibrary.h"
#include "printers/PrinterSpool.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kJob = 7;
constexpr int kCreateJob = 0x0005, kSendDocument = 0x0006, kCancelJob = 0x0008, kGetJob = 0x0009,
              kGetPrinter = 0x000b;

enum class Break {
  AfterDocument,  // the whole document was read, the answer never sent
  InDocument,     // the connection closed half-way through the document
};

// What the host must be told.
enum class Told { Printed, FailedAndCancelled, MayStillPrint, MayHavePrinted };

struct Case {
  const char* name;
  Break where;
  int jobState;  // what the server says of the job afterwards; 0: no such job
  int documents;
  bool gone;     // the server does not come back at all
  Told told;
  int quiet = 0;  // how many times it is asked the job's fate and hangs up
};

// The fake server: one connection at a time, on a port of its own.
class BreakingServer {
 public:
  explicit BreakingServer(const Case& c) : case_(c) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(listener_, 4) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~BreakingServer() {
    stop_ = true;
    thread_.join();
    if (listener_ >= 0)
      ::close(listener_);
  }
  int Port() const { return port_; }
  std::vector<int> Operations() {
    std::lock_guard<std::mutex> lock(mutex_);
    return operations_;
  }

 private:
  void Serve() {
    while (!stop_ && listener_ >= 0) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0)
        continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0)
        continue;
      const bool broke = Converse(fd);
      ::close(fd);
      if (broke && case_.gone) {
        ::close(listener_);  // refused from now on
        listener_ = -1;
      }
    }
  }

  // Reads exactly n bytes; false at the end of the connection.
  bool Read(int fd, std::string& into, size_t n) {
    while (n > 0) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0)
        return false;
      char buffer[4096];
      const ssize_t got = ::read(fd, buffer, std::min(n, sizeof buffer));
      if (got <= 0)
        return false;
      into.append(buffer, static_cast<size_t>(got));
      n -= static_cast<size_t>(got);
    }
    return true;
  }
  bool ReadLine(int fd, std::string& line) {
    line.clear();
    std::string c;
    while (line.size() < 8192 && Read(fd, c, 1)) {
      line += c;
      c.clear();
      if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
        return true;
    }
    return false;
  }

  // One connection; true when the server broke it off as the case says.
  bool Converse(int fd) {
    for (;;) {
      std::string line, head;
      do {
        if (!ReadLine(fd, line))
          return false;
        head += line;
      } while (line != "\r\n");
      if (head.find("Expect: 100-continue") != std::string::npos)
        Write(fd, "HTTP/1.1 100 Continue\r\n\r\n");
      const bool chunked = head.find("chunked") != std::string::npos;
      const size_t lengthAt = head.find("Content-Length: ");
      const size_t length = lengthAt == std::string::npos ? 0 : std::stoul(head.substr(lengthAt + 16));
      // The IPP header (version, operation, request id) opens the body.
      std::string body;
      if (chunked) {
        for (;;) {
          if (!ReadLine(fd, line))
            return false;
          const size_t size = std::stoul(line, nullptr, 16);
          if (!Read(fd, body, size) || !ReadLine(fd, line))
            return false;
          if (size == 0)
            break;
          if (body.size() >= 8 && Operation(body) == kSendDocument && case_.where == Break::InDocument)
            return Record(kSendDocument), true;
        }
      } else if (!Read(fd, body, length)) {
        return false;
      }
      if (body.size() < 8)
        return false;
      const int op = Operation(body);
      Record(op);
      if (op == kSendDocument)
        return true;  // Break::AfterDocument: all of it read, never answered
      if (op == kGetJob && quietLeft_ > 0) {
        --quietLeft_;  // back, but not answering yet
        return false;
      }
      const uint32_t requestId = (uint8_t(body[4]) << 24) | (uint8_t(body[5]) << 16) | (uint8_t(body[6]) << 8) |
                                 uint8_t(body[7]);
      const bool unknownJob = op == kGetJob && case_.jobState == 0;
      std::string ipp = {2, 0, char(unknownJob ? 0x04 : 0), char(unknownJob ? 0x06 : 0)};  // client-error-not-found
      for (int shift = 24; shift >= 0; shift -= 8)
        ipp += char((requestId >> shift) & 0xff);
      ipp += '\x01';
      Attribute(ipp, 0x47, "attributes-charset", "utf-8");
      Attribute(ipp, 0x48, "attributes-natural-language", "en");
      if (op == kGetPrinter) {  // the queue, as libcups looks it up before the job
        ipp += '\x04';
        Attribute(ipp, 0x45, "printer-uri-supported",
                  "ipp://127.0.0.1:" + std::to_string(port_) + "/printers/office");
        Attribute(ipp, 0x42, "printer-name", "office");
        Attribute(ipp, 0x23, "printer-state", Integer(3));
        Attribute(ipp, 0x22, "printer-is-accepting-jobs", std::string(1, '\x01'));
      } else if (!unknownJob) {
        ipp += '\x02';
        Attribute(ipp, 0x21, "job-id", Integer(kJob));
        Attribute(ipp, 0x23, "job-state", Integer(op == kCancelJob ? 7 : op == kCreateJob ? 3 : case_.jobState));
        Attribute(ipp, 0x21, "number-of-documents", Integer(op == kCreateJob ? 0 : case_.documents));
        // As a restarted server may tell it: the size of the job's record,
        // written before its document came.
        Attribute(ipp, 0x21, "job-k-octets", Integer(0));
      }
      ipp += '\x03';
      Write(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(ipp.size()) +
                    "\r\n\r\n" + ipp);
    }
  }

  static int Operation(const std::string& body) { return (uint8_t(body[2]) << 8) | uint8_t(body[3]); }
  static std::string Integer(int v) {
    return {char((v >> 24) & 0xff), char((v >> 16) & 0xff), char((v >> 8) & 0xff), char(v & 0xff)};
  }
  static void Attribute(std::string& ipp, char tag, const std::string& name, const std::string& value) {
    ipp += tag;
    ipp += char(name.size() >> 8);
    ipp += char(name.size() & 0xff);
    ipp += name;
    ipp += char(value.size() >> 8);
    ipp += char(value.size() & 0xff);
    ipp += value;
  }
  static void Write(int fd, const std::string& s) {
    for (size_t at = 0; at < s.size();) {
      const ssize_t n = ::write(fd, s.data() + at, s.size() - at);
      if (n <= 0)
        return;
      at += static_cast<size_t>(n);
    }
  }
  void Record(int op) {
    std::lock_guard<std::mutex> lock(mutex_);
    operations_.push_back(op);
  }

  const Case case_;
  int quietLeft_ = case_.quiet;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<int> operations_;
  std::thread thread_;
};

// The document: larger than one buffer of the sender, so it goes in pieces.
int Document() {
  const int fd = ::memfd_create("document", 0);
  const std::string page(200000, 'x');
  if (fd >= 0 && ::write(fd, page.data(), page.size()) != static_cast<ssize_t>(page.size())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// libcups' server for this thread, set and put back.
class ServerForThisThread {
 public:
  explicit ServerForThisThread(const std::string& server) {
    void* cups = peldo::Cups() ? ::dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD) : nullptr;
    if (cups)
      set_ = reinterpret_cast<void (*)(const char*)>(::dlsym(cups, "cupsSetServer"));
    if (set_)
      set_(server.c_str());
  }
  ~ServerForThisThread() {
    if (set_)
      set_(nullptr);
  }
  bool Set() const { return set_ != nullptr; }

 private:
  void (*set_)(const char*) = nullptr;
};

class SpoolBreakTest : public ::testing::TestWithParam<Case> {};

TEST_P(SpoolBreakTest, TheHostIsToldWhatTheServerWillDo) {
  const Case& c = GetParam();
  BreakingServer server(c);
  ASSERT_NE(server.Port(), 0);
  const std::string address = "127.0.0.1:" + std::to_string(server.Port());
  ServerForThisThread use(address);
  if (!use.Set())
    GTEST_SKIP() << "the print spooler's client library (libcups.so.2) is not installed";
  const int fd = Document();
  ASSERT_GE(fd, 0);
  const peldo::SpoolResult result = peldo::SubmitToQueue(fd, "office", "Bericht", {});
  ::close(fd);
  const std::vector<int> ops = server.Operations();
  const bool cancelled = std::find(ops.begin(), ops.end(), kCancelJob) != ops.end();
  const std::string brokeOff =
      "printer 'office' did not take the job: the print server '" + address + "' broke off the connection";
  switch (c.told) {
    case Told::Printed:  // the server has all of it and prints it
      EXPECT_TRUE(result.accepted) << result.reason;
      EXPECT_EQ(result.jobId, kJob);
      EXPECT_FALSE(cancelled);
      break;
    case Told::FailedAndCancelled:  // else it would wait for its document for ever
      EXPECT_FALSE(result.accepted);
      EXPECT_EQ(result.reason, brokeOff);
      EXPECT_TRUE(cancelled);
      break;
    case Told::MayStillPrint:
      EXPECT_FALSE(result.accepted);
      EXPECT_EQ(result.reason, brokeOff + "; it may still print job 7 once it answers again");
      break;
    case Told::MayHavePrinted:  // printed and forgotten at once, or lost
      EXPECT_FALSE(result.accepted);
      EXPECT_EQ(result.reason, brokeOff + "; it no longer knows job 7, which may have been printed");
      EXPECT_FALSE(cancelled);
      break;
  }
  EXPECT_NE(std::find(ops.begin(), ops.end(), kCreateJob), ops.end());
  if (!c.gone)
    EXPECT_NE(std::find(ops.begin(), ops.end(), kGetJob), ops.end()) << "the job's fate was not asked";
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, SpoolBreakTest,
    ::testing::Values(
        Case{"AnswerLostAfterTheWholeDocument", Break::AfterDocument, 3, 1, false, Told::Printed},
        Case{"AnswerLostWhilePrinting", Break::AfterDocument, 5, 0, false, Told::Printed},
        Case{"ClosedHalfWayThroughTheDocument", Break::InDocument, 3, 0, false, Told::FailedAndCancelled},
        Case{"ForgottenAfterTheDocument", Break::AfterDocument, 0, 0, false, Told::MayHavePrinted},
        Case{"GoneForGoodAfterTheDocument", Break::AfterDocument, 3, 1, true, Told::MayStillPrint},
        Case{"QuietTwiceThenTellsItHasTheWholeJob", Break::AfterDocument, 3, 1, false, Told::Printed, 2}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
