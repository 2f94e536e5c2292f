// The calendar date picker "Kalender".
#include "dialogs/Kal.h"

#include "dialogs/Accessible.h"
#include "dialogs/DialogLook.h"

#include "platform/Settings.h"
#include "util/util.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace peldo {

// Shows the modal date picker and turns a start text into the chosen day number. KalDateExec
// creates the form, and RunCalendar sets the start date, runs the dialog and reads SelectedDate,
// which OKBtnClick fills. The date being picked lives in Kal1; the step buttons, Heute and the
// paging keys change it there and then call ShowMonthHeading, because the heading does not follow
// the grid by itself. Clicks and arrow keys inside the grid stay within the month, so they need no
// new heading. KalForm points to the running form and turns null when that form is destroyed.
QPointer<TKalForm> KalForm;

namespace {

// A glyph of one (month) or two (year) arrow heads pointing left or right.
// Drawn in the palette's button text colour, legible on any ground.
QIcon arrowGlyph(bool right, int heads, const QPalette& pal) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pal.color(QPalette::Active, QPalette::ButtonText));
  const int w = 6, total = heads * w;
  // Centres the heads in the 16 pixels: one head starts at 5, two start at 2 and meet at 8.
  int x = (16 - total) / 2;
  for (int i = 0; i < heads; ++i, x += w) {
    QPolygonF head;
    if (right)
      head << QPointF(x, 3) << QPointF(x + w, 8) << QPointF(x, 13);
    else
      head << QPointF(x + w, 3) << QPointF(x, 8) << QPointF(x + w, 13);
    p.drawPolygon(head);
  }
  return QIcon(pm);
}

// A small calendar sheet for the today button.
QIcon todayGlyph(const QPalette& pal) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(pal.color(QPalette::Active, QPalette::ButtonText));
  p.setBrush(Qt::white);
  p.drawRect(1, 2, 13, 12);
  // The strip stays inside the outline, which covers x 1 to 14 with its one pixel pen, so the fill
  // runs from 2 to 13.
  p.fillRect(2, 3, 12, 3, QColor(0xB0, 0x20, 0x20));
  p.fillRect(6, 8, 4, 4, QColor(0x20, 0x30, 0x60));
  return QIcon(pm);
}

// The button has no caption, so the tip also serves as the name a screen reader speaks. Without
// focus of its own, a click leaves the focus in the grid and the arrow keys go on working.
QToolButton* speedButton(QWidget* parent, const char* name, const QIcon& glyph,
                         const QString& tip) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setIcon(glyph);
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  b->setAccessibleDescription(tip);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// Qt makes push buttons in a dialog auto-default; switching that off leaves Enter to the button
// set as default, OKBtn. NoFocus keeps the keyboard in the grid.
QPushButton* barButton(QWidget* parent, const char* name, const QString& caption,
                       const QIcon& glyph) {
  auto* b = new QPushButton(glyph, caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TKalForm::TKalForm(QWidget* parent)
    : QDialog(parent, TitleOnlyDialogFlags()) {
  UseAccessibility();
  UseGermanQtTexts();
  setObjectName(QStringLiteral("KalForm"));
  setWindowTitle(QStringLiteral("Kalender"));
  QFont bold = QApplication::font();
  bold.setBold(true);
  setFont(bold);

  QStyle* st = style();
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::StyledPanel);
  Panel1->setFrameShadow(QFrame::Raised);
  OKBtn = barButton(Panel1, "OKBtn", QStringLiteral("&Ok"), st->standardIcon(QStyle::SP_DialogOkButton));
  OKBtn->setDefault(true);
  HeuteBtn = barButton(Panel1, "HeuteBtn", QStringLiteral("&Heute"), todayGlyph(palette()));
  CancelBtn = barButton(Panel1, "CancelBtn", QStringLiteral("&Abbruch"),
                        st->standardIcon(QStyle::SP_DialogCancelButton));
  auto* bar = new QHBoxLayout(Panel1);
  bar->setContentsMargins(3, 3, 3, 3);
  bar->setSpacing(4);
  bar->addWidget(OKBtn);
  bar->addStretch();
  bar->addWidget(HeuteBtn);
  bar->addStretch();
  bar->addWidget(CancelBtn);

  btPriorPg = speedButton(this, "btPriorPg", arrowGlyph(false, 2, palette()), QStringLiteral("Ein Jahr zurück"));
  btPrior = speedButton(this, "btPrior", arrowGlyph(false, 1, palette()), QStringLiteral("Einen Monat zurück"));
  btNext = speedButton(this, "btNext", arrowGlyph(true, 1, palette()), QStringLiteral("Einen Monat vor"));
  btNextPg = speedButton(this, "btNextPg", arrowGlyph(true, 2, palette()), QStringLiteral("Ein Jahr vor"));
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignCenter);
  QFont headingFont = bold;
  headingFont.setPointSizeF(bold.pointSizeF() * 1.25);
  Label1->setFont(headingFont);
  // Wide enough for the longest heading, so the arrows never move.
  Label1->setFixedWidth(QFontMetrics(headingFont).horizontalAdvance(QStringLiteral("September, 9999")) + 12);
  auto* heading = new QHBoxLayout;
  heading->setContentsMargins(4, 2, 4, 2);
  heading->setSpacing(0);
  heading->addWidget(btPriorPg);
  heading->addWidget(btPrior);
  heading->addStretch();
  heading->addWidget(Label1);
  heading->addStretch();
  heading->addWidget(btNext);
  heading->addWidget(btNextPg);

  Kal1 = new TCalendarGrid(this);
  Kal1->setObjectName(QStringLiteral("Kal1"));

  // A dialog border without system menu or close box, of a fixed size;
  // where the window manager shows a close button anyway, it cancels.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addLayout(heading);
  layout->addWidget(Kal1, 1);
  // The dialog takes the layout's size hint and cannot be resized, so the grid's own sizeHint
  // decides how large the days appear.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  KeepUnminimised(this);

  connect(OKBtn, &QPushButton::clicked, this, &TKalForm::OKBtnClick);
  connect(HeuteBtn, &QPushButton::clicked, this, &TKalForm::HeuteBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TKalForm::CancelBtnClick);
  connect(btPriorPg, &QToolButton::clicked, this, &TKalForm::btPriorPgClick);
  connect(btPrior, &QToolButton::clicked, this, &TKalForm::btPriorClick);
  connect(btNext, &QToolButton::clicked, this, &TKalForm::btNextClick);
  connect(btNextPg, &QToolButton::clicked, this, &TKalForm::btNextPgClick);
  connect(Kal1, &TCalendarGrid::doubleClicked, this, &TKalForm::Kal1DblClick);

  // The form sees every key before its controls.
  installEventFilter(this);
  // Has to stay behind the creation of the controls: findChildren returns the widgets that exist
  // now, and one added later would keep its keys from the filter.
  for (QWidget* w : findChildren<QWidget*>())
    w->installEventFilter(this);
}

void TKalForm::ShowMonthHeading() {
  Label1->setText(QString::fromStdString(MonthHeadingText(Kal1->CalendarDate())));
}

// Runs on each show, after the base class, so the date must be set before exec for the heading to
// match it.
void TKalForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TKalForm::FormShow() {
  ShowMonthHeading();
  Kal1->setFocus();
}

// Returning true consumes the key. Otherwise an unhandled key travels from the control to its
// parents, which carry the same filter, and one press could step more than once.
bool TKalForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (FormKeyDown(key->key(), key->modifiers()))
      return true;
  }
  return QDialog::eventFilter(watched, event);
}

bool TKalForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // Keys of the number pad carry an extra modifier; without masking it, Shift with the pad's
  // PageUp would not count as Shift alone and would step a month instead of a year.
  const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
  const bool shiftAlone = mods == Qt::ShiftModifier;
  switch (key) {
    // Shift by itself selects the year; with Ctrl, or Ctrl and Shift together, the key still steps
    // by a month.
    case Qt::Key_PageUp:
      if (shiftAlone)
        Kal1->PrevYear();
      else
        Kal1->PrevMonth();
      break;
    case Qt::Key_PageDown:
      if (shiftAlone)
        Kal1->NextYear();
      else
        Kal1->NextMonth();
      break;
    case Qt::Key_Home:
      Kal1->PrevYear();
      break;
    case Qt::Key_End:
      Kal1->NextYear();
      break;
    default:
      return false;
  }
  ShowMonthHeading();
  // The key counts as handled even if the date could not move, as at the ends of the year range.
  return true;
}

void TKalForm::OKBtnClick() {
  // Stored before accept, because RunCalendar reads SelectedDate as soon as exec reports Accepted.
  SelectedDate = Kal1->CalendarDate();
  hide();
  accept();
}

void TKalForm::CancelBtnClick() { reject(); }

// Moves the calendar to today but leaves the dialog open; the date still has to be confirmed.
void TKalForm::HeuteBtnClick() {
  Kal1->SetCalendarDate(TodayDayNumber());
  ShowMonthHeading();
}

// Goes through the button so that a double-click takes the same path as Ok. The grid has already
// selected the clicked day when it emits the signal.
void TKalForm::Kal1DblClick() { OKBtn->click(); }

void TKalForm::btPriorPgClick() {
  Kal1->PrevYear();
  ShowMonthHeading();
}

void TKalForm::btPriorClick() {
  Kal1->PrevMonth();
  ShowMonthHeading();
}

void TKalForm::btNextClick() {
  Kal1->NextMonth();
  ShowMonthHeading();
}

void TKalForm::btNextPgClick() {
  Kal1->NextYear();
  ShowMonthHeading();
}

double RunCalendar(const std::string& startDate, TKalForm& form) {
  double result = 0;
  const int32_t today = TodayDayNumber();
  int32_t start = today;
  if (!startDate.empty()) {
    int y, m, d;
    // Only the year of today is used further: it completes a start text of two numbers.
    DecodeDayNumber(today, y, m, d);
    int32_t parsed = 0;
    // A text that is no date leaves the calendar at today.
    if (StrToDayNumber(startDate, Settings(), y, parsed))
      start = parsed;
  }
  // Comes before exec, since showing the form reads the grid's date for the heading.
  form.Kal1->SetCalendarDate(start);
  // The size has to be final before the window is placed by it.
  form.adjustSize();
  PlaceOverOwner(&form, OwnerWindow(&form));
  if (form.exec() == QDialog::Accepted)
    result = form.SelectedDate;
  return result;
}

int32_t KalDateExec(const std::string& startDate) {
  auto form = std::make_unique<TKalForm>();
  KalForm = form.get();
  const double chosen = RunCalendar(CutText(startDate), *form);
  // SelectedDate is filled from a whole day number, so the cast drops no fraction.
  return static_cast<int32_t>(chosen);
}

}  // namespace peldo
