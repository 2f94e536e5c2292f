#include "printers/PrinterSpool.h"

#include "printers/CupsLibrary.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace peldo {

namespace {

// A server that has gone quiet must not hang the host.
constexpr int kConnectTimeoutMs = 10000;
constexpr double kRequestTimeoutSeconds = 30.0;

// The server as a person would name it: a socket path, or host and port.
std::string ServerName(const CupsLibrary* cups) {
  const char* s = cups->cupsServer();
  const std::string name = s ? s : "";
  if (name.empty() || name[0] == '/')
    return name;
  return name + ":" + std::to_string(cups->ippPort());
}

http_t* Connect(const CupsLibrary* cups) {
  http_t* http = cups->httpConnect2(cups->cupsServer(), cups->ippPort(), nullptr, AF_UNSPEC, cups->cupsEncryption(), 1,
                              kConnectTimeoutMs, nullptr);
  if (http)
    cups->httpSetTimeout(http, kRequestTimeoutSeconds, nullptr, nullptr);
  return http;
}

}  // namespace

namespace {

// A "ServerName" line in a client.conf.
bool NamesAServer(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 10, "ServerName") != 0)
      continue;
    if (line.find_first_not_of(" \t\r", start + 10) != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

bool PrintServerConfigured() {
  if (const char* server = std::getenv("CUPS_SERVER"); server && *server)
    return true;
  const char* root = std::getenv("CUPS_SERVERROOT");
  if (NamesAServer(std::string(root && *root ? root : "/etc/cups") + "/client.conf"))
    return true;
  if (const char* home = std::getenv("HOME"); home && *home &&
                                              NamesAServer(std::string(home) + "/.cups/client.conf"))
    return true;
  struct stat st;
  for (const char* socket : {"/run/cups/cups.sock", "/var/run/cups/cups.sock"})
    if (::stat(socket, &st) == 0 && S_ISSOCK(st.st_mode))
      return true;
  return false;
}

std::string PrintServerProblem() {
  const CupsLibrary* cups = Cups();
  if (!cups)
    return "the print spooler's client library (libcups.so.2) is not installed";
  http_t* http = Connect(cups);
  if (!http)
    return "the print server '" + ServerName(cups) + "' does not answer";
  cups->httpClose(http);
  return {};
}

SpoolResult SubmitToQueue(int fd, const std::string& queue, const std::string& title,
                          const std::vector<std::pair<std::string, std::string>>& options) {
  SpoolResult result;
  const std::string who = "printer '" + queue + "'";
  const CupsLibrary* cups = Cups();
  if (!cups) {
    result.reason = who + ": the print spooler's client library (libcups.so.2) is not installed";
    return result;
  }
  http_t* http = Connect(cups);
  if (!http) {
    result.reason = who + ": the print server '" + ServerName(cups) + "' does not answer";
    return result;
  }
  int count = 0;
  cups_option_t* cupsOptions = nullptr;
  for (const auto& [name, value] : options)
    count = cups->cupsAddOption(name.c_str(), value.c_str(), count, &cupsOptions);
  // The host's own job options, in lp's "-o" form ("copies=2
  // sides=two-sided-long-edge"); they win over ours. The queue's defaults
  // hold for everything neither names.
  if (const char* hostOptions = std::getenv("PELDO16_CUPS_OPTIONS"))
    count = cups->cupsParseOptions(hostOptions, count, &cupsOptions);
  const std::string jobName = title.empty() ? "PELDO16" : title;
  const int job = cups->cupsCreateJob(http, queue.c_str(), jobName.c_str(), count, cupsOptions);
  cups->cupsFreeOptions(count, cupsOptions);
  if (job <= 0) {
    result.reason = who + " did not take the job: " + cups->cupsLastErrorString();
    cups->httpClose(http);
    return result;
  }

  std::string failed;
  if (cups->cupsStartDocument(http, queue.c_str(), job, jobName.c_str(), CUPS_FORMAT_AUTO, 1) !=
      HTTP_STATUS_CONTINUE) {
    failed = cups->cupsLastErrorString();
  } else {
    std::vector<char> buffer(1 << 16);
    off_t at = 0;
    for (;;) {
      const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0) {
        failed = std::string("the document cannot be read back: ") + std::strerror(errno);
        break;
      }
      if (n == 0)
        break;
      if (cups->cupsWriteRequestData(http, buffer.data(), static_cast<size_t>(n)) != HTTP_STATUS_CONTINUE) {
        failed = cups->cupsLastErrorString();
        break;
      }
      at += n;
    }
    // Finishing is also where the spooler's verdict on the whole job comes.
    const ipp_status_t status = cups->cupsFinishDocument(http, queue.c_str());
    if (failed.empty() && status > IPP_STATUS_OK_CONFLICTING)
      failed = cups->cupsLastErrorString();
  }
  if (!failed.empty()) {
    cups->cupsCancelJob2(http, queue.c_str(), job, 0);
    result.reason = who + " did not take the job: " + failed;
  } else {
    result.accepted = true;
    result.jobId = job;
  }
  cups->httpClose(http);
  return result;
}

}  // namespace peldo
