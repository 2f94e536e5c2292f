// Running the tools a test checks its output with (pdfinfo, pdftotext,
// ldd, ...): every run is bounded in time.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace peldo_test {

// Runs a tool and returns its standard output; empty when it failed to run
// within a minute. exitCode gets -1 for a timeout, -2 for a crash.
std::string RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr);

// One field of pdfinfo's answer for a PDF file ("Pages", "Title", ...), or
// "<no Field>" when pdfinfo gave none.
std::string PdfInfo(const std::string& pdf, const QString& field);

}  // namespace peldo_test
