// A CUPS server of a test's own on the loopback interface, with raw queues
// whose backend keeps each job's document, title, copies and options in a
// folder. It runs as a child of the test (root only: the backend runs as
// "lp") and is stopped when the object goes.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace peldo_test {

class CupsServer {
 public:
  // Starts the server with its files below 'root' (a folder "lp" can pass:
  // SharedTempDir); 'extraConf' goes into cupsd.conf ("MaxJobsPerPrinter 1").
  explicit CupsServer(const QString& root, const QString& extraConf = {});
  ~CupsServer();

  bool running() const { return running_; }
  QString address() const;
  QString outDir() const { return root_ + "/out"; }
  QString errorLog() const;
  // The lines of the server's page log.
  QStringList pageLog() const;

  // This process's environment pointed at this server, without a default
  // printer of its own (PRINTER, LPDEST).
  QProcessEnvironment environment() const;
  // Adds a raw queue whose jobs the capture backend keeps in outDir(), with
  // lpadmin's further arguments ("-o", "media-default=..."); lpadmin's output
  // when it failed, else empty.
  QString AddCaptureQueue(const QString& name, const QStringList& lpadmin = {}) const;
  // The documents the backend has left, once there are 'count' (a job is
  // done when its document is there), or those there are after 30 s.
  QStringList WaitForJobs(int count = 1) const;
  // The job options the backend got with the document 'pdf' of WaitForJobs().
  QString JobOptions(const QString& pdf) const;

  // Runs a CUPS client tool against this server; its output.
  QString Tool(const QString& program, const QStringList& args, int* exitCode = nullptr) const;

  // SIGSTOP and SIGCONT: a server that has gone quiet with its port open.
  void Pause();
  void Resume();

 private:
  QString root_;
  int port_ = 0;
  QProcess server_;
  bool running_ = false;
};

}  // namespace peldo_test
