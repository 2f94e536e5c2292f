/*
 * Starts programs for the tests and reads printed PDFs back as words with their places in
 * millimetres. RunProgram waits for a program and gathers its exit code and output. ReadPdf runs
 * pdftotext itself, parses the word boxes and sorts them into reading order. Page::find and
 * Page::lines build on that order: one returns the earliest match, the other joins neighbouring
 * words into rows.
 */
#include "e2e.h"

#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace e2e {

QString BinaryDir() { return QStringLiteral(PELDO_BINARY_DIR); }

Outcome RunProgram(const QString& program, const QStringList& args, const QStringList& env,
               const QByteArray& input, int timeoutMs) {
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  for (const QString& kv : env) {
    const qsizetype eq = kv.indexOf('=');
    const QString name = kv.left(eq), value = kv.mid(eq + 1);
    // An empty value takes the variable out of the inherited environment instead of setting it to
    // nothing.
    if (value.isEmpty())
      e.remove(name);
    else
      e.insert(name, value);
  }
  QProcess p;
  p.setProcessEnvironment(e);
  p.start(program, args);
  Outcome r;
  if (!p.waitForStarted(30000)) {
    r.err = "cannot start " + program;
    return r;
  }
  p.write(input);
  // Ends the child's standard input; a program reading to the end would otherwise wait until the
  // timeout.
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
  } else {
    // A crash gives -2, apart from normal exit codes. After a timeout exitCode keeps its initial
    // value.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  }
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

std::optional<Word> Page::find(const QString& text) const {
  for (const Word& w : words)
    if (w.text == text)
      return w;
  return std::nullopt;
}

QStringList Page::lines() const {
  QStringList out;
  QString line;
  double top = -1;
  for (const Word& w : words) {
    // The top compared is that of the row's first word: with tops of 10.0, 10.4 and 10.8 mm the
    // third word starts a new line.
    if (!line.isEmpty() && std::fabs(w.top - top) < 0.5) {
      line += ' ' + w.text;
      continue;
    }
    if (!line.isEmpty())
      out << line;
    line = w.text;
    top = w.top;
  }
  if (!line.isEmpty())
    out << line;
  return out;
}

std::vector<Page> ReadPdf(const QString& path) {
  QProcess p;
  p.start("pdftotext", {"-bbox", path, "-"});
  // Also true when pdftotext cannot be started; the caller then gets no pages.
  if (!p.waitForFinished(120000) || p.exitCode() != 0)
    return {};
  const QString xhtml = QString::fromUtf8(p.readAllStandardOutput());
  constexpr double kMmPerPt = 25.4 / 72.0;
  static const QRegularExpression pageRe(R"re(<page width="([\d.]+)" height="([\d.]+)">)re");
  static const QRegularExpression wordRe(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::vector<Page> pages;
  for (const QString& line : xhtml.split('\n')) {
    if (auto m = pageRe.match(line); m.hasMatch()) {
      Page page;
      page.widthMm = m.captured(1).toDouble() * kMmPerPt;
      page.heightMm = m.captured(2).toDouble() * kMmPerPt;
      pages.push_back(page);
    } else if (auto w = wordRe.match(line); w.hasMatch() && !pages.empty()) {
      QString text = w.captured(5);
      text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&apos;", "'");
      // Has to come last: decoded first, "&amp;lt;" would become "&lt;" and then "<".
      text.replace("&amp;", "&");
      pages.back().words.push_back(Word{text, w.captured(1).toDouble() * kMmPerPt,
                                        w.captured(2).toDouble() * kMmPerPt,
                                        w.captured(3).toDouble() * kMmPerPt,
                                        w.captured(4).toDouble() * kMmPerPt});
    }
  }
  // pdftotext lists the words column by column; put them in reading order:
  // rows of words whose tops agree, each row from left to right.
  for (Page& page : pages) {
    auto& w = page.words;
    // Sorted in two passes, because a single comparison with a tolerance would not be a consistent
    // order: a can match b and b match c while a and c differ.
    std::stable_sort(w.begin(), w.end(), [](const Word& a, const Word& b) { return a.top < b.top; });
    for (size_t row = 0; row < w.size();) {
      size_t end = row + 1;
      while (end < w.size() && w[end].top - w[row].top < 0.5)
        ++end;
      std::stable_sort(w.begin() + row, w.begin() + end,
                       [](const Word& a, const Word& b) { return a.left < b.left; });
      row = end;
    }
  }
  return pages;
}

}  // namespace e2e
