// Helpers of the end-to-end tests: run the real programs, read back the
// PDF files they print.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace e2e {

QString BinaryDir();

struct Outcome {
  int exitCode = -1;  // -1 when it did not finish in time, -2 when it crashed
  QString out;
  QString err;
};

// Runs a program with the test's environment plus the given changes
// ("NAME=value"; "NAME=" removes NAME), feeding it the standard input.
Outcome RunProgram(const QString& program, const QStringList& args, const QStringList& env = {},
               const QByteArray& input = {}, int timeoutMs = 240000);

// One word of a PDF page as pdftotext places it, in millimetres from the
// top-left corner of the sheet.
struct Word {
  QString text;
  double left, top, right, bottom;
  double centre() const { return (left + right) / 2; }
};

struct Page {
  double widthMm = 0, heightMm = 0;
  std::vector<Word> words;
  // The first word with this text, or none.
  std::optional<Word> find(const QString& text) const;
  // The words that follow each other on one line, joined by blanks.
  QStringList lines() const;
};

// The pages of a PDF file; empty when it cannot be read.
std::vector<Page> ReadPdf(const QString& path);

}  // namespace e2e
