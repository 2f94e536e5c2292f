// Handing a finished document to a CUPS queue, with the spooler's answer
// checked: a job counts as printed only once the spooler has taken all of it.
#pragma once

#include <cups/http.h>

#include <string>
#include <utility>
#include <vector>

namespace peldo {

struct SpoolResult {
  bool accepted = false;
  int jobId = 0;       // the spooler's number of the job, when accepted
  std::string reason;  // one line naming the queue, when not
};

// Sends the bytes of 'fd' (read from its start) to 'queue' as one job named
// 'title', with the given job options. Never waits for ever: each step of
// the conversation with the server has a time limit.
SpoolResult SubmitToQueue(int fd, const std::string& queue, const std::string& title,
                          const std::vector<std::pair<std::string, std::string>>& options);

// How long the print server may take for each answer: PELDO16_CUPS_TIMEOUT
// seconds (a number above 0, default 30); connecting takes at most 10 s of
// it. A server that has gone quiet must not hang the host.
double PrintServerTimeoutSeconds();

// A connection to the print server with the library's time limits, closed
// with Cups()->httpClose; null when the server does not answer (or the
// spooler's library is not installed).
http_t* ConnectPrintServer();

// Why the last request on 'http' (null: the connection could not be made)
// failed, in one line: the spooler's own words where it answered; that it
// does not answer in time, or broke off the connection, where it did not
// (never the text of an unrelated system error).
std::string PrintServerFailure(http_t* http);

// Whether this machine is told to print through a print server: CUPS_SERVER,
// a ServerName in CUPS' client.conf, or the socket of a local scheduler
// (also one started on demand, or one that crashed). A CUPS package that was
// installed but never started, as in a container, is none.
bool PrintServerConfigured();

}  // namespace peldo
