/*
 * Runs external programs to their end and hands back their output as text.
 */
#include "processes.h"

#include <QProcess>

namespace peldo_test {

std::string RunTool(const QString& program, const QStringList& args, int* exitCode) {
  QProcess p;
  p.start(program, args);
  // Also false when the program could not be started, so a missing tool gives -1 too.
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    if (exitCode)
      *exitCode = -1;
    return {};
  }
  if (exitCode)
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  return p.readAllStandardOutput().toStdString();
}

std::string PdfInfo(const std::string& pdf, const QString& field) {
  const QString info = QString::fromStdString(RunTool("pdfinfo", {QString::fromStdString(pdf)}));
  // The colon keeps "Page" from matching "Pages:"; a line "Pages:   3" gives "3".
  for (const QString& line : info.split('\n'))
    if (line.startsWith(field + ":"))
      return line.mid(field.size() + 1).trimmed().toStdString();
  return "<no " + field.toStdString() + ">";
}

}  // namespace peldo_test
