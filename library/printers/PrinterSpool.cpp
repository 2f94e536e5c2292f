#include "printers/PrinterSpool.h"

#include "printers/CupsLibrary.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace peldo {

namespace {

constexpr double kDefaultTimeoutSeconds = 30.0;
constexpr double kConnectSeconds = 10.0;

// The server as a person would name it: a socket path, or host and port.
std::string ServerName(const CupsLibrary* cups) {
  const char* s = cups->cupsServer();
  const std::string name = s ? s : "";
  if (name.empty() || name[0] == '/')
    return name;
  return name + ":" + std::to_string(cups->ippPort());
}

// A broken connection leaves libcups' last error at whatever the system
// said last ("Success", a file that was not found), and its own error at
// what the socket said after the break: name the break.
std::string BrokenOff(const CupsLibrary* cups) {
  return "the print server '" + ServerName(cups) + "' broke off the connection";
}

// Whether libcups put a system error's text where the server's words would
// be: it words a connection that broke off by whatever errno was left then
// ("Success", "No such file or directory").
bool IsSystemErrorText(const char* said) {
  if (!said || !*said)
    return true;
  for (int e = 0; e < 200; ++e)
    if (std::strcmp(said, std::strerror(e)) == 0)
      return true;
  return false;
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", s);
  return text;
}

// A request that got no answer: the server went quiet (the time limit ran
// out) or broke off the connection.
std::string Unanswered(const CupsLibrary* cups, http_t* http) {
  if (cups->httpError(http) == ETIMEDOUT)
    return "the print server '" + ServerName(cups) + "' does not answer within " +
           Seconds(PrintServerTimeoutSeconds()) + " s";
  return BrokenOff(cups);
}

http_t* Connect(const CupsLibrary* cups) {
  // Without a callback libcups gives a request up once its answer is
  // overdue (httpError then says ETIMEDOUT).
  const double limit = PrintServerTimeoutSeconds();
  http_t* http = cups->httpConnect2(cups->cupsServer(), cups->ippPort(), nullptr, AF_UNSPEC, cups->cupsEncryption(), 1,
                                    static_cast<int>(std::min(kConnectSeconds, limit) * 1000), nullptr);
  if (http)
    cups->httpSetTimeout(http, limit, nullptr, nullptr);
  return http;
}

// Create-Job on our own connection, under its time limit: libcups' own
// cupsCreateJob first looks the queue up on a connection of its own, which
// waits a minute for each answer of a server that has gone quiet.
int CreateJob(const CupsLibrary* cups, http_t* http, const std::string& queue, const std::string& jobName, int count,
              cups_option_t* options) {
  char uri[HTTP_MAX_URI];
  cups->httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", cups->ippPort(),
                         "/printers/%s", queue.c_str());
  ipp_t* request = cups->ippNewRequest(IPP_OP_CREATE_JOB);
  cups->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  cups->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups->cupsUser());
  cups->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, jobName.c_str());
  cups->cupsEncodeOptions2(request, count, options, IPP_TAG_OPERATION);
  cups->cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
  cups->cupsEncodeOptions2(request, count, options, IPP_TAG_SUBSCRIPTION);
  const std::string resource = std::string("/printers/") + (uri + std::string_view(uri).rfind('/') + 1);
  ipp_t* response = cups->cupsDoRequest(http, request, resource.c_str());  // frees the request
  ipp_attribute_t* id = response && cups->ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING
                            ? cups->ippFindAttribute(response, "job-id", IPP_TAG_INTEGER)
                            : nullptr;
  const int job = id ? cups->ippGetInteger(id, 0) : 0;
  cups->ippDelete(response);
  return job;
}

// What became of a job whose submission failed after the server had given
// it a number.
enum class JobFate {
  Unknown,     // the server does not answer
  NoDocument,  // it has the job but not its document: it would never print
  Whole,       // it has all of it: printed, printing or waiting to print
  Ended,       // cancelled or aborted: it will not print
  Forgotten,   // the server knows no such job: printed and no longer kept, or lost
};

// Asks the server on 'http' how far job 'job' came.
JobFate AskJobFate(const CupsLibrary* cups, http_t* http, int job) {
  ipp_t* request = cups->ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
  cups->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  cups->ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups->cupsUser());
  const char* const wanted[] = {"job-state", "number-of-documents", "job-k-octets"};
  cups->ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
  ipp_t* response = cups->cupsDoRequest(http, request, "/");  // frees the request
  if (!response)
    return JobFate::Unknown;
  ipp_attribute_t* state = cups->ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
  // The number of documents is the server's count of the files it has; the
  // size may be that of the job's record, which a restarted server read as
  // it was written before the document came.
  ipp_attribute_t* documents = cups->ippFindAttribute(response, "number-of-documents", IPP_TAG_INTEGER);
  ipp_attribute_t* size = documents ? documents : cups->ippFindAttribute(response, "job-k-octets", IPP_TAG_INTEGER);
  // A server that keeps no history forgets a printed job at once; one that
  // was killed may have lost it: either may be.
  JobFate fate =
      cups->ippGetStatusCode(response) == IPP_STATUS_ERROR_NOT_FOUND ? JobFate::Forgotten : JobFate::Unknown;
  if (state) {
    const int value = cups->ippGetInteger(state, 0);
    if (value == IPP_JSTATE_CANCELED || value == IPP_JSTATE_ABORTED)
      fate = JobFate::Ended;
    else if (value == IPP_JSTATE_PROCESSING || value == IPP_JSTATE_COMPLETED)
      fate = JobFate::Whole;
    else  // pending, held or stopped: whole once its document is there
      fate = size && cups->ippGetInteger(size, 0) > 0 ? JobFate::Whole : JobFate::NoDocument;
  }
  cups->ippDelete(response);
  return fate;
}

// A server that went away in the middle of a job (killed, restarted) may
// still have all of it and print it when it is back: a job reported failed
// that then prints is printed twice by a host that sends it again. So the
// job's fate is asked, on fresh connections while the server is away, for a
// few seconds; a job without its document is cancelled, so it never waits
// on the server for a document that will not come.
constexpr int kSettleMs = 10000;

JobFate SettleJob(const CupsLibrary* cups, http_t* http, const std::string& queue, int job) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMs);
  // The old connection first: a server that said "no" answers on it at once.
  cups->httpSetTimeout(http, kSettleMs / 1000.0, nullptr, nullptr);
  JobFate fate = AskJobFate(cups, http, job);
  while (fate == JobFate::Unknown && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
    http_t* fresh = cups->httpConnect2(cups->cupsServer(), cups->ippPort(), nullptr, AF_UNSPEC,
                                       cups->cupsEncryption(), 1, static_cast<int>(std::max<long>(leftMs, 1)),
                                       nullptr);
    if (!fresh)
      continue;
    cups->httpSetTimeout(fresh, std::max(leftMs, 1L) / 1000.0, nullptr, nullptr);
    fate = AskJobFate(cups, fresh, job);
    if (fate == JobFate::NoDocument && cups->cupsCancelJob2(fresh, queue.c_str(), job, 0) == IPP_STATUS_OK)
      fate = JobFate::Ended;
    cups->httpClose(fresh);
    // A server that took the connection but did not answer yet (still
    // starting, or busy) is asked again while there is time.
    if (fate != JobFate::Unknown)
      return fate;
  }
  if (fate == JobFate::NoDocument && cups->cupsCancelJob2(http, queue.c_str(), job, 0) == IPP_STATUS_OK)
    fate = JobFate::Ended;
  return fate;
}

}  // namespace

namespace {

// A "ServerName" line in a client.conf. Read with stdio: every "printer"
// line asks, and a stream would build the C++ locale of a host that uses
// none, which costs more than reading the file.
bool NamesAServer(const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "re");
  if (!in)
    return false;
  char* buffer = nullptr;
  size_t capacity = 0;
  bool names = false;
  ssize_t length = 0;
  while (!names && (length = ::getline(&buffer, &capacity, in)) >= 0) {
    const std::string_view line(buffer, static_cast<size_t>(length));
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line.compare(start, 10, "ServerName") != 0)
      continue;
    names = line.find_first_not_of(" \t\r\n", start + 10) != std::string_view::npos;
  }
  std::free(buffer);
  std::fclose(in);
  return names;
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

double PrintServerTimeoutSeconds() {
  const char* set = std::getenv("PELDO16_CUPS_TIMEOUT");
  if (!set || !*set)
    return kDefaultTimeoutSeconds;
  char* end = nullptr;
  const double s = std::strtod(set, &end);
  // A value that is no number, or none above 0, leaves the default: no
  // setting may let a host wait for ever.
  return end != set && *end == '\0' && s > 0 && s <= 86400 ? s : kDefaultTimeoutSeconds;
}

std::string PrintServerFailure(http_t* http) {
  const CupsLibrary* cups = Cups();
  if (!cups)
    return "the print spooler's client library (libcups.so.2) is not installed";
  if (!http)
    return "the print server '" + ServerName(cups) + "' does not answer";
  if (cups->httpError(http) != 0)
    return Unanswered(cups, http);
  const char* said = cups->cupsLastErrorString();
  return IsSystemErrorText(said) ? BrokenOff(cups) : said;
}

http_t* ConnectPrintServer() {
  const CupsLibrary* cups = Cups();
  return cups ? Connect(cups) : nullptr;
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
  const int job = CreateJob(cups, http, queue, jobName, count, cupsOptions);
  cups->cupsFreeOptions(count, cupsOptions);
  if (job <= 0) {
    result.reason = who + " did not take the job: " + PrintServerFailure(http);
    cups->httpClose(http);
    return result;
  }

  std::string failed;
  bool broken = false;  // the connection itself failed, not the server's "no"
  if (cups->cupsStartDocument(http, queue.c_str(), job, jobName.c_str(), CUPS_FORMAT_AUTO, 1) !=
      HTTP_STATUS_CONTINUE) {
    failed = cups->cupsLastErrorString();
    broken = cups->httpError(http) != 0;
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
        broken = cups->httpError(http) != 0;
        break;
      }
      at += n;
    }
    // Finishing is also where the spooler's verdict on the whole job comes.
    // A server that closes the connection without a verdict leaves libcups'
    // last status at the job's creation, "successful-ok": only an answer
    // read from the server counts.
    const std::string resource = "/printers/" + queue;
    ipp_t* answer = cups->cupsGetResponse(http, resource.c_str());
    const ipp_status_t status = answer ? cups->ippGetStatusCode(answer) : cups->cupsLastError();
    if (answer)
      cups->ippDelete(answer);
    if (failed.empty() && (!answer || status > IPP_STATUS_OK_CONFLICTING)) {
      failed = cups->cupsLastErrorString();
      broken = cups->httpError(http) != 0 || (!answer && status <= IPP_STATUS_OK_CONFLICTING);
    }
  }
  if (failed.empty()) {
    result.accepted = true;
    result.jobId = job;
    cups->httpClose(http);
    return result;
  }
  if (broken)
    failed = Unanswered(cups, http);
  else if (IsSystemErrorText(failed.c_str()))
    failed = BrokenOff(cups);
  switch (SettleJob(cups, http, queue, job)) {
    case JobFate::Whole:
      result.accepted = true;
      result.jobId = job;
      break;
    case JobFate::Unknown:
      result.reason = who + " did not take the job: " + failed + "; it may still print job " +
                      std::to_string(job) + " once it answers again";
      break;
    case JobFate::Forgotten:
      result.reason = who + " did not take the job: " + failed + "; it no longer knows job " +
                      std::to_string(job) + ", which may have been printed";
      break;
    case JobFate::NoDocument:
    case JobFate::Ended:
      result.reason = who + " did not take the job: " + failed;
      break;
  }
  cups->httpClose(http);
  return result;
}

}  // namespace peldo
