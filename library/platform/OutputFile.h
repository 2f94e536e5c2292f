// A file that gets its name only once it is complete.
//
// The bytes go to a file without a name in the folder of the final name
// (O_TMPFILE); where the file system cannot make one, to a hidden
// ".peldo16-XXXXXX.part" beside it. Every write is checked, and the first
// failure is kept with a one-line reason. Publishing flushes the file to
// disk and then names it; a file that failed is never published, so a
// killed process or a full disk leaves the name as it was: absent, or the
// older file untouched.
//
// What may stand at the name: nothing, or a regular file that is replaced
// in one step. A device, FIFO, socket or directory is refused. So is a
// symbolic link: following it would let whoever can write the folder
// redirect the output over any file the printing user may write, and
// replacing it would silently break the link; the reason names it, so the
// user can give the link's target instead.
//
// The hidden name is removed on every way out the process sees: a failure,
// Discard, the object's end, and the process's normal exit with the file
// still open. One left by a killed run is swept by the next Open in the
// same folder: a hidden file that no live writer holds (each keeps a lock
// on its own) and that was last written long enough ago.
//
// After a fork the child shares the parent's descriptor: it never names,
// removes or writes the parent's file; CloseInherited closes its copies.
//
// Writers that produce the bytes themselves use Write() (or the descriptor,
// for calls that take one); Qt writers use Device().
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class QIODevice;

namespace peldo {

class OutputFile {
 public:
  // What publishing does when the name is taken.
  enum class Replace {
    Never,        // fails with EEXIST (the caller may try another name)
    RegularFile,  // a regular file is replaced; anything else refused
  };

  OutputFile();
  ~OutputFile();  // discards whatever was not published
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts a new, empty file that will be published as 'path' (or another
  // name in the same folder). Makes the folder when it is missing. With
  // RegularFile what stands at 'path' is checked now, so that a name that
  // will be refused fails before anything is written.
  bool Open(const std::string& path, Replace replace = Replace::RegularFile);
  bool IsOpen() const { return fd_ >= 0; }

  // Appends bytes; false (and nothing more is written) once a write failed.
  bool Write(const void* data, size_t size);
  bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
  // The open descriptor, -1 when none. Whoever writes to it directly calls
  // Fail() on an error, so that the file is not published.
  int Descriptor() const { return fd_; }
  // A Qt device, open for writing, whose writes go through Write().
  QIODevice& Device();
  // Bytes written so far.
  long long Size() const { return size_; }

  // Flushes the file to disk and names it 'path'. False, with the reason
  // kept, when anything failed before or now.
  bool Publish(const std::string& path, Replace replace);
  // The same in two steps, for a set of files that must appear together:
  // Stage makes everything that can fail (with Never the file already has
  // its name, else a hidden one beside it) and closes the descriptor;
  // Commit moves it into place.
  bool Stage(const std::string& path, Replace replace);
  bool Commit();
  // Drops the file: unnamed, staged, or published by Stage with Never and
  // not yet committed. A committed file stays.
  void Discard();

  // Marks the file as failed ('error' is an errno value).
  void Fail(int error, const std::string& what = {});
  bool Failed() const { return errno_ != 0; }
  int ErrorNumber() const { return errno_; }
  // One line: "cannot write '<name>': <cause>"; empty when nothing failed.
  const std::string& Error() const { return error_; }
  // The name the file was published under.
  const std::string& PublishedPath() const { return published_; }

 private:
  bool CheckTarget(const std::string& path, Replace replace);
  bool LinkTo(const std::string& path);
  bool Staging(const std::string& path, Replace replace);
  void SetError(int error, const std::string& path, const std::string& cause = {});
  void CloseDescriptor();
  bool SyncFolderOf(const std::string& path);
  bool Inherited() const;

  class DeviceAdapter;
 public:
  // Makes Open use the hidden named file, as on a file system without
  // unnamed files (for tests of that path).
  static void UseNamedFilesForTests(bool on);
  // In a process forked from the one that opened them: closes the
  // descriptors of every output file, leaving the files to their owner.
  static void CloseInherited();
  // Removes the hidden names of this process's unpublished files (at exit).
  static void RemoveHiddenFiles();
  // How long a hidden file must have been left alone before Open sweeps it.
  static constexpr int kSweepAfterSeconds = 600;

 private:

  int fd_ = -1;
  int owner_ = 0;           // the process that opened it
  std::string target_;      // the name given to Open, for the reasons
  std::string tempPath_;    // the hidden name, when the file has one
  std::string staged_;      // the name Stage gave it
  std::string commitTo_;    // where Commit moves a hidden file
  bool stagedFinal_ = false;
  bool committed_ = false;
  long long size_ = 0;
  int errno_ = 0;
  std::string error_;
  std::string published_;
  std::unique_ptr<DeviceAdapter> device_;
};

}  // namespace peldo
