// The library's failure reasons: what went wrong last, as a number and one
// line of text naming the file, printer or command concerned. The command
// language answers with results; this is where a host learns why.
//
// With PELDO16_DEBUG set (to anything but 0) every failure and every
// refused command line is also written to standard error.
#pragma once

#include <cstdint>
#include <string>

namespace peldo {

// The numbers are part of the interface (include/peldo16.h lists them).
enum class FailureCode : int32_t {
  None = 0,
  OutputFile = 1,       // an output file could not be written or published
  PrinterNotFound = 2,  // the printer named (LPDEST, PRINTER, a queue) does not exist
  Spooler = 3,          // the print spooler did not take the job
  PrinterStart = 4,     // the printer document could not be begun
  Cancelled = 5,        // the user cancelled the print
  Transcript = 6,       // the job's transcript could not be created or written
  WrongThread = 7,      // called from a thread that does not own the windows
  NoJob = 8,            // a line or query that needs an open job came without one
  JobNotOpened = 9,     // "begin" could not open the job
  Reentered = 10,       // called while another call of the library runs on the same thread
  ForkedProcess = 11,   // called in a process forked from the one that opened the job
  PictureMemory = 12,   // a picture could not be decoded for lack of memory
  NoDisplay = 13,       // a recorded job ended where no preview can be shown
  NoFont = 14,          // fontconfig finds no face at all for the job's font
  LineFinding = 15,     // with PELDO16_DEBUG: a line does other than it seems
};

struct Failure {
  FailureCode code = FailureCode::None;
  std::string reason;
};

// Keeps a failure as the last one. A failure of the job's output (codes 1 to
// 6) also marks the job as failed. A call refused for its thread is also
// kept for that thread alone: what it asks is its own refusal, however the
// thread that owns the library goes on.
void ReportFailure(FailureCode code, const std::string& reason);
// The same, saying whether the job's output failed with it.
void ReportFailure(FailureCode code, const std::string& reason, bool failsJob);

// A call that can fail begins: "fehler" tells of this call alone, except
// that the failure of an unfinished job's output stays until its "end".
void StartCall();
// The job's "end": true when the job's output failed, and then "fehler"
// says why again; from the next call on the failure no longer outlives it.
bool EndOfJob();

// A call refused because it came while another call ran on the same thread
// (a signal handler, a callback). Safe in a signal handler: it takes no lock
// and allocates nothing; 'what' must be a literal. The reason is made when
// "fehler" is asked. It stays until the next call on the same thread enters
// the library, and is that thread's alone.
void ReportReentered(const char* what);
void ForgetReentered();

// The last failure since the last ClearFailures (code None when none).
Failure LastFailure();

// A reason as it fits a host's answer of 'most' bytes: a longer one has the
// file names quoted in it shortened in their middle ("/tmp/…/out-1.pdf"),
// longest first, so that what failed, the file's own name and the cause
// stay readable; only what is still too long then is cut at the end.
std::string FittedReason(std::string reason, size_t most);

// True when a failure of this kind was reported since the last ClearFailures.
bool FailedSince(FailureCode code);

// Forgets every failure: a new job starts clean.
void ClearFailures();

// With PELDO16_DEBUG: writes a refused or ignored command line and why.
void DebugLine(const std::string& line, const std::string& why);
bool DebugEnabled();
// The same for what asks for every command line, under the library's lock:
// the variable is looked up again only when the environment has changed
// since the last look, so that a host may still set it while a job runs.
bool DebugEnabledWatched();

}  // namespace peldo
