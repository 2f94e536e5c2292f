// The library frame: library-wide state, unload, and the exports of the
// dialogs and data services. The print exports are in PELDO16_print.cpp.
#include "PELDO16.h"

#include "peldo16.h"
#include "platform/App.h"
#include "platform/Failure.h"
#include "platform/OutputFile.h"
#include "platform/ProcessId.h"
#include "util/util.h"
#include "windows/WindowPart.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace peldo {

LibraryState& Lib() {
  // Never freed: the state must still be there when the process ends and the
  // unload handler removes a transcript left open.
  static LibraryState* state = new LibraryState;
  return *state;
}

namespace {

bool InheritedJob() {
  const LibraryState& lib = Lib();
  return lib.JobOwner != 0 && lib.JobOwner != ThisProcess();
}

// The child's copies of the job's descriptors are closed, its files left to
// the process that owns them.
void ReleaseInheritedJob() {
  LibraryState& lib = Lib();
  if (lib.Job)
    lib.Job->DropTranscriptBuffer(true);
  lib.JobFileName.clear();
  OutputFile::CloseInherited();
}

// Right after a fork, in the child: the transcript's buffered lines are the
// parent's too; written by the child's exit they would land twice in the
// one file.
void ForgetBufferedTranscript() {
  LibraryState& lib = Lib();
  if (lib.JobOwner != 0 && lib.Job)
    lib.Job->DropTranscriptBuffer(false);
}

__attribute__((constructor)) void WatchForks() {
  ::pthread_atfork(nullptr, nullptr, ForgetBufferedTranscript);
}

}  // namespace

bool RefuseInheritedJob(const char* what) {
  if (!InheritedJob())
    return false;
  ReleaseInheritedJob();
  ReportFailure(FailureCode::ForkedProcess,
                std::string(what) + ": the job was opened by process " +
                    std::to_string(Lib().JobOwner) +
                    "; a process forked from it cannot go on with it (fork before \"begin\", or "
                    "start a program of its own in the child)");
  return true;
}

void ShutdownLibrary() {
  LibraryState& lib = Lib();
  // A forked child shares the parent's display connection and files: it
  // lets go of its copies and touches nothing else.
  if (InheritedJob()) {
    ReleaseInheritedJob();
    return;
  }
  // Called from inside a pass (a host's timer while the progress window lets
  // events through): the pass is stopped, and the job and its windows stay
  // until it has returned; the next "begin" or shutdown frees them.
  if (lib.Job && lib.Job->Busy()) {
    lib.Job->Abort();
    return;
  }
  if (lib.Job)
    lib.Job->DeleteTranscript();
  WindowPart* windows = LoadedWindows();
  if (windows && QCoreApplication::instance())
    windows->DestroyJobWindows();
  lib.JobHasWindow = false;
  // The window is gone before its job: it refers to it to the end.
  lib.Job.reset();
  if (!lib.JobFileName.empty()) {
    ::unlink(lib.JobFileName.c_str());
    lib.JobFileName.clear();
  }
  if (lib.JobState == JobState::Open)
    lib.JobState = JobState::Released;
  lib.JobOwner = 0;
  // Nothing of the library stays on a host's application.
  RemoveQuitFilter();
  if (windows)
    windows->LeaveApplication();
  ReleaseOwnApplication();
}

namespace {

// At unload or process end: a job still open must not leave its transcript
// behind. Nothing of Qt is touched here, since the host's application object
// may already be gone.
__attribute__((destructor)) void unloadLibrary() {
  LibraryState& lib = Lib();
  if (!lib.JobFileName.empty() && !InheritedJob())
    ::unlink(lib.JobFileName.c_str());
}

// A file name from the host, decoded but never cut: a cut name would be
// another file, and saving there could overwrite it.
std::string HostPath(const char* s) {
  if (!s)
    return {};
  return DecodeText(std::string_view(s, strnlen(s, 4096)));
}

// A modal dialog needs somebody to answer it. In an application of our own
// without a display nobody can, so the dialog answers "cancelled" at once
// instead of hanging the host.
bool NobodyCanAnswer() { return OwnsApplication() && !HasDisplay(); }

}  // namespace

}  // namespace peldo

using namespace peldo;

PELDO_EXPORT int16_t PELDO_ENTRY(WEP)(int16_t) {
  ExportLock lock("WEP");
  if (!lock.Allowed())
    return 1;
  try {
    ShutdownLibrary();
  } catch (...) {
  }
  return 1;
}

PELDO_EXPORT int32_t PELDO_ENTRY(_KALDATEXEC)(const char* startDate) {
  ExportLock lock("_KALDATEXEC");
  if (!lock.Allowed())
    return 0;
  StartCall();
  try {
    if (!EnsureApplication() || NobodyCanAnswer())
      return 0;
    return Windows()->CalendarExec(HostString(startDate));
  } catch (...) {
    return 0;
  }
}

// The data utilities (_PLAUSI, _READSTRINI, _CHARCHG) keep no state and
// touch no window: any thread may call them, also while another holds the
// library, so they take no lock.
PELDO_EXPORT int16_t PELDO_ENTRY(_PLAUSI)(char* fieldText, int16_t typeCode) {
  if (!fieldText) {
    char empty[1] = {0};
    return Plausi(empty, typeCode);
  }
  return Plausi(fieldText, typeCode);
}

PELDO_EXPORT int16_t PELDO_ENTRY(_TEXTLISTE)(const char* caption, const char* fileName, int16_t maxLength) {
  ExportLock lock("_TEXTLISTE");
  if (!lock.Allowed())
    return 0;
  StartCall();
  try {
    if (!EnsureApplication() || NobodyCanAnswer())
      return 0;
    return Windows()->TextListExec(HostString(caption), HostPath(fileName), maxLength);
  } catch (...) {
    return 0;
  }
}

PELDO_EXPORT void PELDO_ENTRY(_ABOUTBOX)(const char* programName, const char* numberText) {
  ExportLock lock("_ABOUTBOX");
  if (!lock.Allowed())
    return;
  StartCall();
  try {
    if (!EnsureApplication() || NobodyCanAnswer())
      return;
    Windows()->AboutBoxExec(HostString(programName), HostString(numberText));
  } catch (...) {
  }
}

PELDO_EXPORT void PELDO_ENTRY(_READSTRINI)(const char* section, const char* key, char value[256],
                              const char* iniFileName) {
  if (!value)
    return;
  try {
    // A host may fill the value buffer to its last byte without a NUL: the
    // default is read from the buffer's 256 bytes only.
    const std::string result =
        ReadStrIni(HostString(section), HostString(key), HostString(value, kHostBufferBytes),
                   HostPath(iniFileName));
    CopyToHost(value, result);
  } catch (...) {
  }
}

PELDO_EXPORT void PELDO_ENTRY(_CHARCHG)(char* text, const char* from, const char* to) {
  if (!text)
    return;
  // Each argument is a text of its own, UTF-8 or Windows-1252; its first
  // character counts. An empty 'to' is the NUL that cuts the text.
  ReplaceChar(text, FirstCharacter(HostString(from)), FirstCharacter(HostString(to)));
}
