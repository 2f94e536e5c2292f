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

// A connection to the print server with the library's time limits, closed
// with Cups()->httpClose; null when the server does not answer (or the
// spooler's library is not installed).
http_t* ConnectPrintServer();

// Why a queue of this name cannot be reached: the print server does not
// answer (that reason), or it answers (empty).
std::string PrintServerProblem();

// Whether this machine is told to print through a print server: CUPS_SERVER,
// a ServerName in CUPS' client.conf, or the socket of a local scheduler
// (also one started on demand, or one that crashed). A CUPS package that was
// installed but never started, as in a container, is none.
bool PrintServerConfigured();

}  // namespace peldo
