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

#include <cmath>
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

// Relative luminance as WCAG defines it, 0 for black to 1 for white; the contrast of two colours
// is (lighter + 0.05) / (darker + 0.05).
double Luminance(QColor c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor Mix(QColor a, QColor b, double towardB) {
  auto mix = [towardB](double x, double y) { return x + (y - x) * towardB; };
  return QColor::fromRgbF(static_cast<float>(mix(a.redF(), b.redF())), static_cast<float>(mix(a.greenF(), b.greenF())),
                          static_cast<float>(mix(a.blueF(), b.blueF())));
}

}  // namespace

QColor SearchMarkColour(const QPalette& palette) {
  const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight).toRgb();
  // Black on the mark at 4.5:1 wants a luminance of at least 0.175; the
  // mark against white at 1.5:1 one of at most 0.65.
  constexpr double kDarkest = 0.18, kLightest = 0.64;
  const double l = Luminance(highlight);
  const QColor toward = l < kDarkest ? QColor(Qt::white) : l > kLightest ? QColor(Qt::black) : highlight;
  QColor mark = highlight;
  // Each step mixes from the original highlight, 5 % further each time, and the loop stops at the
  // first colour within the limits. A black highlight ends at step 10, a middle grey of luminance
  // 0.21.
  for (int step = 1; step <= 20 && (Luminance(mark) < kDarkest || Luminance(mark) > kLightest); ++step)
    mark = Mix(highlight, toward, step / 20.0);
  return mark;
}

// edgesPx[i] is the edge before character i, counted from shown.x. With x 100 and edges 0, 6, 12,
// 18, a two-letter word at index 1 uses edges 1 and 3: left 106, width 12. Marks come out by text,
// then by word, then by position; FindNext() scrolls to the first.
std::vector<QRect> TextMarks(const std::vector<ShownText>& texts, const QStringList& words) {
  std::vector<QRect> marks;
  for (const ShownText& shown : texts)
    for (const QString& word : words) {
      // An empty word is found at every position and would never move the search on, so the loop
      // would not end.
      if (word.isEmpty())
        continue;
      for (qsizetype at = shown.text.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
           at = shown.text.indexOf(word, at + word.size(), Qt::CaseInsensitive)) {
        const auto from = static_cast<size_t>(at);
        const size_t to = from + static_cast<size_t>(word.size());
        if (to >= shown.edgesPx.size())
          break;
        const QRect mark = QRect(shown.x + shown.edgesPx[from], shown.box.top(),
                                 shown.edgesPx[to] - shown.edgesPx[from], shown.box.height()) &
                           shown.box;
        if (!mark.isEmpty())
          marks.push_back(mark);
      }
    }
  return marks;
}

// Returns a page number from 1, or 0 when nothing was found, the search was cancelled or the
// transcript could not be read; the caller has to tell a cancel apart itself.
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
    // The starting page comes last, after one full round. From page 2 of 5: forward 3, 4, 5, 1, 2;
    // backward 1, 5, 4, 3, 2. Adding pages keeps the left side of % from going negative.
    const int page = forward ? (from - 1 + step) % pages + 1 : (from - 1 - step % pages + pages) % pages + 1;
    const int64_t start = job.PageStarts().Offset(page);
    // The last page has no successor; -1 equals no offset, so it is read to the end of the
    // transcript.
    const int64_t end = page < pages ? job.PageStarts().Offset(page + 1) : -1;
    // Going forward, the reader already stands at the next page's start; the seek is for the first
    // page, a wrap and going backward.
    if (reader.Offset() != start && !reader.Seek(start))
      return 0;
    text.clear();
    while (reader.Offset() != end && reader.Next(line)) {
      // The count runs on across pages, so many short pages are interrupted as often as one long
      // one. cancelled() may run events that destroy the window, so job is not touched once it
      // says true.
      if (++linesRead % kLinesBetweenEvents == 0 && cancelled && cancelled())
        return 0;
      const Command command = ParseCommand(line, job.Separator());
      if (!command.desc || (command.desc->id != CommandId::Text && command.desc->id != CommandId::TextOut))
        continue;
      const std::string_view words2 = command.args[command.desc->argCount - 1].s;
      text += QString::fromUtf8(words2.data(), static_cast<qsizetype>(words2.size()));
      // The line break keeps two texts apart: "Rech" and "nung" do not make a hit for "Rechnung".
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
  // Lets SearchKey() see Enter and Esc first; otherwise Esc would go on to the window, which
  // closes on it.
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
  // FindPage() lets events through, so F3 can arrive here again during a search; searching_ turns
  // it away.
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
  // Tested before found, since a cancel also gives 0; marks from the previous search stay.
  if (searchCancelled_) {
    lbSuche->setText(QStringLiteral("abgebrochen"));
    return;
  }
  if (found == 0) {
    lbSuche->setText(QStringLiteral("nicht gefunden"));
    MarkFoundWords({});
    return;
  }
  lbSuche->setText(QStringLiteral("gefunden auf Seite %1").arg(found));
  if (found != Job.ShownPage())
    ShowPage(static_cast<int16_t>(found));
  MarkFoundWords(words);
  // The first word found comes into sight, wherever on the page it stands.
  if (!searchMarks_.empty() && ScrollBox2->widget()) {
    const QRect first = searchMarks_.front();
    const QPoint at = Viewer->mapTo(ScrollBox2->widget(), first.center());
    // The margins count from the centre: a mark 60 wide gives 30 + 40 = 70, so 40 pixels stay free
    // on either side.
    ScrollBox2->ensureVisible(at.x(), at.y(), first.width() / 2 + 40, first.height() / 2 + 40);
  }
}

// An empty list clears the marks. The words are kept because ShownPageChanged() calls this again
// with them, so the marks follow when another page is shown.
void TPrn::MarkFoundWords(const QStringList& words) {
  markedWords_ = words;
  // Only a search that marks words has the texts kept: drawing a page
  // costs nothing more otherwise.
  Job.KeepShownTexts(!words.isEmpty());
  std::vector<QRect> marks = words.isEmpty() ? std::vector<QRect>() : peldo::TextMarks(Job.ShownTexts(), words);
  if (marks == searchMarks_)
    return;
  searchMarks_ = std::move(marks);
  if (Viewer)
    Viewer->update();
}

bool TPrn::SearchKey(QKeyEvent* key) {
  // The keypad's Enter carries KeypadModifier; without masking it, Shift with that key would not
  // equal ShiftModifier and would search forward.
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
        // This only sets a flag: FindPage() stops at its next check, up to 20000 lines later.
        searchCancelled_ = true;
        return true;
      }
      SearchBar->hide();
      MarkFoundWords({});
      FocusSheet();
      return true;
    default:
      return false;
  }
}
