// The widget behind Viewer: it shows the job window's preview image, which
// the engine draws into through ViewerCanvas.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class TPrn;

namespace peldo {

// The text on a page, from its recorded lines: the texts of its text
// commands, one a line, in the order they were drawn.
QString PageText(const std::vector<std::string>& lines, char separator);

// The colour the search marks a found word with: the palette's highlight,
// made lighter or darker where needed so that black print on it stays
// legible (4.5:1) and the mark still shows on the white sheet.
QColor SearchMarkColour(const QPalette& palette);

class PageView : public QWidget {
 public:
  PageView(TPrn* owner, QWidget* parent);
  TPrn* Owner() const { return owner_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TPrn* owner_;
};

}  // namespace peldo
