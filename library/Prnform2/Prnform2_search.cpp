// Search in the preview: the pages' text read from the job's transcript
// through its page index, page by page, without drawing any page passed
// over. Only the page found is shown.
#include "Prnform2/Prnform2.h"

#include "Prnform2/Prnform2_pageview.h"
#include "engine/CommandTable.h"
#include "engine/Transcript.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>

#include <cstdio>

namespace peldo {

namespace {

// The events are let through (a cancel, a repaint) after this many lines.
constexpr int kLinesBetweenEvents = 20000;

bool HoldsEveryWord(const QString& text, const QStringList& words) {
  for (const QString& word : words)
    if (!text.contains(word, Qt::CaseInsensitive))
      return false;
  return true;
}

}  // namespace

int FindPage(PrintJob& job, int from, bool forward, const QStringList& words,
             const std::function<bool()>& cancelled) {
  const int pages = job.PageCount();
  if (words.isEmpty() || pages < 1 || !job.Indexed(pages))
    return 0;
  if (!job.FlushTranscript())
    return 0;
  TranscriptReader reader(job.TranscriptPath());
  if (!reader.IsOpen())
    return 0;
  std::string line;
  QString text;
  int linesRead = 0;
  for (int step = 1; step <= pages; ++step) {
    const int page = forward ? (from - 1 + step) % pages + 1 : (from - 1 - step % pages + pages) % pages + 1;
    const int64_t start = job.PageStarts().Offset(page);
    const int64_t end = page < pages ? job.PageStarts().Offset(page + 1) : -1;
    if (reader.Offset() != start && !reader.Seek(start))
      return 0;
    text.clear();
    while (reader.Offset() != end && reader.Next(line)) {
      if (++linesRead % kLinesBetweenEvents == 0 && cancelled && cancelled())
        return 0;
      const Command command = ParseCommand(line, job.Separator());
      if (!command.desc || (command.desc->id != CommandId::Text && command.desc->id != CommandId::TextOut))
        continue;
      const std::string_view words2 = command.args[command.desc->argCount - 1].s;
      text += QString::fromUtf8(words2.data(), static_cast<qsizetype>(words2.size()));
      text += QLatin1Char('\n');
    }
    if (reader.Failed())
      return 0;
    if (HoldsEveryWord(text, words))
      return page;
  }
  return 0;
}

}  // namespace peldo

void TPrn::BuildSearchBar(QWidget* parent) {
  SearchBar = new QWidget(parent);
  SearchBar->setObjectName(QStringLiteral("SearchBar"));
  auto* row = new QHBoxLayout(SearchBar);
  row->setContentsMargins(4, 2, 4, 2);
  auto* label = new QLabel(QStringLiteral("S&uchen:"), SearchBar);
  edSuchen = new QLineEdit(SearchBar);
  edSuchen->setObjectName(QStringLiteral("edSuchen"));
  edSuchen->setAccessibleName(QStringLiteral("Suchen"));
  edSuchen->setAccessibleDescription(
      QStringLiteral("Enter: nächste Seite mit dem Text, F3 weiter, Umschalt+F3 zurück, Esc schließt"));
  edSuchen->setMaxLength(255);
  edSuchen->setMinimumWidth(240);
  label->setBuddy(edSuchen);
  lbSuche = new QLabel(SearchBar);
  lbSuche->setObjectName(QStringLiteral("lbSuche"));
  row->addWidget(label);
  row->addWidget(edSuchen);
  row->addWidget(lbSuche, 1);
  SearchBar->hide();
  edSuchen->installEventFilter(this);
}

void TPrn::OpenSearch() {
  if (!SearchBar || !isEnabled())
    return;
  SearchBar->show();
  edSuchen->setFocus(Qt::ShortcutFocusReason);
  edSuchen->selectAll();
}

void TPrn::FindNext(bool forward) {
  if (!SearchBar || !isEnabled() || searching_)
    return;
  const QStringList words = edSuchen->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) {
    OpenSearch();
    return;
  }
  QPointer<TPrn> self(this);
  searching_ = true;
  searchCancelled_ = false;
  lbSuche->setText(QStringLiteral("Suche…"));
  const int found = peldo::FindPage(Job, Job.ShownPage(), forward, words, [this, self] {
    // Esc in the search field stops the search.
    QCoreApplication::processEvents();
    return !self || searchCancelled_;
  });
  if (!self)
    return;
  searching_ = false;
  if (searchCancelled_) {
    lbSuche->setText(QStringLiteral("abgebrochen"));
    return;
  }
  if (found == 0) {
    lbSuche->setText(QStringLiteral("nicht gefunden"));
    return;
  }
  lbSuche->setText(QStringLiteral("gefunden auf Seite %1").arg(found));
  ShowPage(static_cast<int16_t>(found));
}

bool TPrn::SearchKey(QKeyEvent* key) {
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      FindNext(mods != Qt::ShiftModifier);
      return true;
    case Qt::Key_Escape:
      // A search running stops; else the field closes, and the window
      // stays open.
      if (searching_) {
        searchCancelled_ = true;
        return true;
      }
      SearchBar->hide();
      FocusSheet();
      return true;
    default:
      return false;
  }
}
