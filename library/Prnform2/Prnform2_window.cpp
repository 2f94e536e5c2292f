// The job window as a window: its controls, the page buttons, go to page,
// printing from the preview, the keys and closing.
#include "Prnform2/Prnform2.h"

#include "dialogs/Accessible.h"
#include "dialogs/DialogLook.h"
#include "engine/CommandTable.h"
#include "engine/QuitDuringPrint.h"
#include "dialogs/Gauge.h"
#include "Prnform2/Prnform2_browse.h"
#include "Prnform2/Prnform2_pageview.h"
#include "platform/App.h"
#include "platform/Settings.h"
#include "util/util.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Grey around the sheet, red = green = blue = 127.
const QColor kGround(127, 127, 127);

constexpr int kZoomSteps = 26;

const QKeySequence kPrintKey(Qt::CTRL | Qt::Key_P);
const QKeySequence kGoToKey(Qt::CTRL | Qt::Key_G);
const QKeySequence kFitWidthKey(Qt::CTRL | Qt::Key_1);
const QKeySequence kFitPageKey(Qt::CTRL | Qt::Key_2);
const QKeySequence kSearchKey(Qt::CTRL | Qt::Key_F);
const QKeySequence kSearchOnKey(Qt::Key_F3);
const QKeySequence kSearchBackKey(Qt::SHIFT | Qt::Key_F3);
constexpr int kZoomIndex100 = 15;

// Runs a handler of a control. Nothing may leave a Qt event handler: the
// host's event loop would end in std::terminate.
template <typename F>
void Guarded(F&& handler) {
  try {
    handler();
  } catch (...) {
  }
}

// The tool bar's glyphs are drawn in the palette's button text colour on
// whatever the button's ground is, so that they stay legible in light,
// dark and high-contrast palettes alike; the sheets are paper, white with
// an outline in that colour.
QPixmap Canvas16(int size, QPainter& p, QPixmap& pm) {
  pm = QPixmap(size, size);
  pm.fill(Qt::transparent);
  p.begin(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.scale(size / 16.0, size / 16.0);
  return pm;
}

// A triangle pointing left or right, with a bar before it for the first
// and the last page.
QPixmap DrawStepPixmap(int size, const QPalette& pal, bool right, bool bar) {
  QPixmap pm;
  QPainter p;
  Canvas16(size, p, pm);
  const QColor ink = pal.color(QPalette::Active, QPalette::ButtonText);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  QPolygonF head;
  const double x0 = bar ? 5.5 : 4.5, x1 = bar ? 12.5 : 11.5;
  if (right)
    head << QPointF(x0, 3) << QPointF(x1, 8) << QPointF(x0, 13);
  else
    head << QPointF(x1, 3) << QPointF(x0, 8) << QPointF(x1, 13);
  p.drawPolygon(head);
  if (bar)
    p.drawRect(QRectF(right ? 12.5 : 2.5, 3, 1.8, 10));
  p.end();
  return pm;
}

// A cross: close the window.
QPixmap DrawClosePixmap(int size, const QPalette& pal) {
  QPixmap pm;
  QPainter p;
  Canvas16(size, p, pm);
  p.setPen(QPen(pal.color(QPalette::Active, QPalette::ButtonText), 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(4, 4), QPointF(12, 12));
  p.drawLine(QPointF(12, 4), QPointF(4, 12));
  p.end();
  return pm;
}

// A printer: paper on top, the body, and the sheet coming out at the front.
QPixmap DrawPrinterPixmap(int size, const QPalette& pal) {
  QPixmap pm;
  QPainter p;
  Canvas16(size, p, pm);
  const QColor ink = pal.color(QPalette::Active, QPalette::ButtonText);
  p.setPen(QPen(ink, 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(4.5, 1.5, 7, 5));              // paper going in
  p.setBrush(pal.color(QPalette::Active, QPalette::Button));
  p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.5, 1.5);  // body
  p.setBrush(Qt::white);
  p.drawRect(QRectF(4.5, 9.5, 7, 5));              // printed sheet
  p.setPen(QPen(QColor(90, 90, 90), 0.8));
  p.drawLine(QPointF(6, 11.5), QPointF(10, 11.5));
  p.drawLine(QPointF(6, 13), QPointF(9, 13));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 170, 60));
  p.drawEllipse(QPointF(12.5, 7.5), 0.9, 0.9);     // power light
  p.end();
  return pm;
}

// A sheet with an arrow pointing at it: go to a page.
QPixmap DrawGoToPixmap(int size, const QPalette& pal) {
  QPixmap pm;
  QPainter p;
  Canvas16(size, p, pm);
  const QColor ink = pal.color(QPalette::Active, QPalette::ButtonText);
  p.setPen(QPen(ink, 1));
  p.setBrush(Qt::white);
  QPainterPath sheet;
  sheet.moveTo(7.5, 1.5);
  sheet.lineTo(12.5, 1.5);
  sheet.lineTo(14.5, 3.5);
  sheet.lineTo(14.5, 14.5);
  sheet.lineTo(7.5, 14.5);
  sheet.closeSubpath();
  p.drawPath(sheet);
  p.setPen(QPen(QColor(110, 110, 110), 0.8));
  for (double y : {5.0, 7.0, 9.0, 11.0})
    p.drawLine(QPointF(9, y), QPointF(13, y));
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  QPainterPath arrow;
  arrow.moveTo(1, 6.5);
  arrow.lineTo(5, 6.5);
  arrow.lineTo(5, 4);
  arrow.lineTo(9, 8);
  arrow.lineTo(5, 12);
  arrow.lineTo(5, 9.5);
  arrow.lineTo(1, 9.5);
  arrow.closeSubpath();
  p.drawPath(arrow);
  p.end();
  return pm;
}

// The glyph faded towards the ground: how a button looks while it cannot
// be used.
QPixmap DisabledPixmap(const QPixmap& normal) {
  QImage img = normal.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const int g = qGray(row[x]) / 2 + 64;
      row[x] = qRgba(g, g, g, qAlpha(row[x]) * 2 / 5);
    }
  }
  return QPixmap::fromImage(img);
}

template <typename Draw>
QIcon DrawnIcon(Draw draw) {
  QIcon icon;
  for (int size : {16, 24, 32}) {
    const QPixmap normal = draw(size);
    icon.addPixmap(normal, QIcon::Normal);
    icon.addPixmap(DisabledPixmap(normal), QIcon::Disabled);
  }
  return icon;
}

// The window's icons, made once per process: a window made for every job
// would otherwise draw and keep new pixmaps for every job. Made anew only
// for a new application object, style or palette; those made before are
// left alone, as pixmaps cannot be freed once their application is gone.
struct PreviewIcons {
  QIcon first, prior, next, last, goTo, print, close, window;
};

const PreviewIcons& Icons(QStyle* st, const QPalette& pal) {
  static PreviewIcons* icons = nullptr;
  static const QCoreApplication* madeFor = nullptr;
  static const QStyle* madeWith = nullptr;
  static QRgb ink = 0, ground = 0;
  const QRgb inkNow = pal.color(QPalette::Active, QPalette::ButtonText).rgba();
  const QRgb groundNow = pal.color(QPalette::Active, QPalette::Button).rgba();
  if (!icons || madeFor != QCoreApplication::instance() || madeWith != st || ink != inkNow ||
      ground != groundNow) {
    icons = new PreviewIcons;
    madeFor = QCoreApplication::instance();
    madeWith = st;
    ink = inkNow;
    ground = groundNow;
    icons->first = DrawnIcon([&](int size) { return DrawStepPixmap(size, pal, false, true); });
    icons->prior = DrawnIcon([&](int size) { return DrawStepPixmap(size, pal, false, false); });
    icons->next = DrawnIcon([&](int size) { return DrawStepPixmap(size, pal, true, false); });
    icons->last = DrawnIcon([&](int size) { return DrawStepPixmap(size, pal, true, true); });
    icons->goTo = DrawnIcon([&](int size) { return DrawGoToPixmap(size, pal); });
    icons->print = DrawnIcon([&](int size) { return DrawPrinterPixmap(size, pal); });
    icons->close = DrawnIcon([&](int size) { return DrawClosePixmap(size, pal); });
    const QIcon themed = QIcon::fromTheme(QStringLiteral("document-print-preview"));
    icons->window = themed.isNull() ? icons->print : themed;
  }
  return *icons;
}

QFrame* ToolSeparator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setFixedSize(8, 20);
  return line;
}

// A ring around a control while it has the keyboard focus, drawn in the
// palette's highlight colour. The style draws none on a scroll bar or on a
// frameless scroll area, so Tab seemed to do nothing there.
class FocusRing : public QWidget {
 public:
  explicit FocusRing(QWidget* target) : QWidget(target) {
    setObjectName(QStringLiteral("FocusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    target->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* target = static_cast<QWidget*>(watched);
    switch (event->type()) {
      case QEvent::FocusIn:
        setGeometry(target->rect());
        raise();
        show();
        break;
      case QEvent::FocusOut:
        hide();
        break;
      case QEvent::Resize:
        setGeometry(target->rect());
        break;
      case QEvent::ChildAdded:
        // A child added later would cover the ring.
        if (isVisible())
          raise();
        break;
      default:
        break;
    }
    return false;
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QPen pen(palette().color(QPalette::Active, QPalette::Highlight), kWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(kWidth / 2.0, kWidth / 2.0, -kWidth / 2.0, -kWidth / 2.0));
  }

 private:
  static constexpr int kWidth = 2;
};

QLabel* StatusPanel(QWidget* parent, const char* name) {
  auto* panel = new QLabel(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setAlignment(Qt::AlignCenter);
  panel->setFixedWidth(160);
  return panel;
}

}  // namespace

namespace peldo {

QString PageText(const std::vector<std::string>& lines, char separator) {
  QString text;
  for (const std::string& line : lines) {
    const Command command = ParseCommand(line, separator);
    if (!command.desc || (command.desc->id != CommandId::Text && command.desc->id != CommandId::TextOut))
      continue;
    // The text is the last argument of both.
    const std::string_view words = command.args[command.desc->argCount - 1].s;
    if (words.empty())
      continue;
    if (!text.isEmpty())
      text += QLatin1Char('\n');
    text += QString::fromUtf8(words.data(), static_cast<qsizetype>(words.size()));
  }
  return text;
}

namespace {

// The shown page for screen readers: an image named by its page number,
// whose text is the text on the page, read from the page's lines.
class PageImage : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit PageImage(PageView* view) : QAccessibleWidget(view, QAccessible::Graphic) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface)
      return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    TPrn* w = owner();
    if (!w)
      return QAccessibleWidget::text(t);
    switch (t) {
      case QAccessible::Name:
        return QStringLiteral("Seite %1 von %2").arg(w->Job.ShownPage()).arg(w->Job.PageCount());
      case QAccessible::Description:
        return QStringLiteral("Seitenansicht");
      default:
        return QAccessibleWidget::text(t);
    }
  }

  // The text interface: the page's text, read only, nothing selected.
  QString text(int start, int end) const override { return Text().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(Text().size()); }
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  TPrn* owner() const { return static_cast<PageView*>(widget())->Owner(); }
  QString Text() const {
    TPrn* w = owner();
    return w ? PageText(w->Job.ShownPageLines(), w->Job.Separator()) : QString();
  }
};

}  // namespace

PageView::PageView(TPrn* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setProperty("peldoAccessible", QStringLiteral("page"));
}

void PageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  if (!owner_)
    return;
  p.drawImage(QPoint(0, 0), owner_->Job.ShownPageImage());
  // Multiplied, the mark tints the paper and leaves the print as dark as
  // it is.
  if (!owner_->SearchMarks().empty()) {
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    const QColor mark = SearchMarkColour(palette());
    for (const QRect& r : owner_->SearchMarks())
      p.fillRect(r, mark);
  }
}

QAccessibleInterface* PageImageAccessible(QWidget* pageView) {
  return new PageImage(static_cast<PageView*>(pageView));
}

}  // namespace peldo

TPrn::TPrn(peldo::PrintJob& job, QWidget* parent) : QWidget(parent), Job(job) { FormCreate(); }

TPrn::~TPrn() {
  if (Job.View() == this)
    Job.SetView(nullptr);
}

// Builds the controls and gives the engine its initial values.
void TPrn::FormCreate() {
  // Before any control asks for its description.
  peldo::UseAccessibility();
  peldo::UseGermanQtTexts();
  setObjectName(QStringLiteral("Prn"));
  setProperty("peldoAccessible", QStringLiteral("window"));
  setWindowTitle(QStringLiteral("Seitenansicht"));
  // The preview belongs to the host's program: closing it, even as the last
  // window on the screen, must not end that program.
  setAttribute(Qt::WA_QuitOnClose, false);
  {
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
  }
  setAutoFillBackground(true);

  QStyle* st = style();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Tool bar. Its panels keep the desktop's colours; only the ground is grey.
  TopPanel = new QWidget(this);
  TopPanel->setObjectName(QStringLiteral("TopPanel"));
  TopPanel->setAutoFillBackground(true);
  TopPanel->setFixedHeight(26);
  auto* bar = new QHBoxLayout(TopPanel);
  bar->setContentsMargins(2, 1, 2, 1);
  bar->setSpacing(1);

  // The buttons are reached by Tab (a click leaves the focus where it is);
  // the hint names the key that does the same from anywhere in the window.
  auto button = [&](QToolButton*& field, const char* name, const QIcon& icon, const QString& hint,
                    const QKeySequence& key = {}) {
    field = new QToolButton(TopPanel);
    field->setObjectName(QString::fromLatin1(name));
    field->setIcon(icon);
    field->setIconSize(QSize(16, 16));
    field->setFixedSize(24, 24);
    field->setAutoRaise(true);
    field->setFocusPolicy(Qt::TabFocus);
    const QString tip =
        key.isEmpty() ? hint : hint + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')');
    field->setToolTip(tip);
    field->setAccessibleName(hint);
    field->setAccessibleDescription(tip);
    bar->addWidget(field);
    new FocusRing(field);
  };
  const PreviewIcons& icons = Icons(st, palette());
  button(btFirst, "btFirst", icons.first, QStringLiteral("erste Seite"));
  button(btPrior, "btPrior", icons.prior, QStringLiteral("vorherige Seite"));
  button(btNext, "btNext", icons.next, QStringLiteral("nächste Seite"));
  button(btLast, "btLast", icons.last, QStringLiteral("letzte Seite"));
  bar->addWidget(ToolSeparator(TopPanel));
  button(btGoTo, "btGoTo", icons.goTo, QStringLiteral("gehe zu Seite..."), kGoToKey);
  bar->addWidget(ToolSeparator(TopPanel));
  button(btPrint, "btPrint", icons.print, QStringLiteral("Drucken"), kPrintKey);
  button(btClose, "btClose", icons.close, QStringLiteral("Schliessen"));
  bar->addWidget(ToolSeparator(TopPanel));

  lbZoom = new QLabel(QStringLiteral("&Zoom:"), TopPanel);
  lbZoom->setObjectName(QStringLiteral("lbZoom"));
  bar->addSpacing(4);
  bar->addWidget(lbZoom);
  bar->addSpacing(4);

  Zoomlist = new QComboBox(TopPanel);
  Zoomlist->setProperty("peldoAccessible", QStringLiteral("list"));
  Zoomlist->setObjectName(QStringLiteral("Zoomlist"));
  Zoomlist->setAccessibleName(QStringLiteral("Zoom"));
  Zoomlist->setAccessibleDescription(QStringLiteral("Zoom der Seite (Alt+Z)"));
  Zoomlist->setEditable(false);
  Zoomlist->setFocusPolicy(Qt::ClickFocus);  // not a tab stop; Alt+Z reaches it
  for (int i = 0; i < kZoomSteps; ++i)
    Zoomlist->addItem(QStringLiteral("%1%").arg(25 + 5 * i));
  Zoomlist->setCurrentIndex(kZoomIndex100);
  Zoomlist->setMaxVisibleItems(kZoomSteps);
  Zoomlist->setFixedWidth(Zoomlist->sizeHint().width());
  lbZoom->setBuddy(Zoomlist);
  bar->addWidget(Zoomlist);
  bar->addSpacing(4);

  ZoomScroll = new QScrollBar(Qt::Horizontal, TopPanel);
  ZoomScroll->setObjectName(QStringLiteral("ZoomScroll"));
  ZoomScroll->setAccessibleName(QStringLiteral("Zoomstufe"));
  ZoomScroll->setAccessibleDescription(QStringLiteral("Zoom in Stufen von 5 Prozent"));
  ZoomScroll->setRange(0, kZoomSteps - 1);
  ZoomScroll->setValue(kZoomIndex100);
  ZoomScroll->setPageStep(4);
  ZoomScroll->setSingleStep(1);
  ZoomScroll->setFocusPolicy(Qt::StrongFocus);
  ZoomScroll->setFixedWidth(140);
  new FocusRing(ZoomScroll);
  bar->addWidget(ZoomScroll);
  bar->addStretch(1);
  outer->addWidget(TopPanel);

  // The grey ground with the sheet and its shadow; it scrolls when the sheet
  // is larger than the window.
  ScrollBox2 = new QScrollArea(this);
  ScrollBox2->setObjectName(QStringLiteral("ScrollBox2"));
  ScrollBox2->setAccessibleName(QStringLiteral("Blatt"));
  ScrollBox2->setAccessibleDescription(QStringLiteral("Bild-auf/Bild-ab blättern, Strg+Bild-ab nächste Seite"));
  ScrollBox2->setFrameShape(QFrame::NoFrame);
  ScrollBox2->setWidgetResizable(false);
  ScrollBox2->setFocusPolicy(Qt::NoFocus);
  ScrollBox2->setBackgroundRole(QPalette::Window);
  // The grey goes on the ground alone. The style keeps the pixmaps it draws
  // keyed by the palette, and a palette set on the window would be a new one
  // for the buttons and bars of every window: job by job, copies of the
  // same pixmaps would fill the cache. With the application's palette they
  // are drawn once.
  {
    QPalette ground = ScrollBox2->viewport()->palette();
    ground.setColor(QPalette::Window, kGround);
    ScrollBox2->viewport()->setPalette(ground);
  }
  ScrollBox2->viewport()->setAutoFillBackground(true);
  auto* sheetGround = new QWidget;
  sheetGround->setObjectName(QStringLiteral("SheetGround"));
  sheetGround->setAutoFillBackground(true);
  Shadow = new QFrame(sheetGround);
  Shadow->setObjectName(QStringLiteral("Shadow"));
  Shadow->setFrameShape(QFrame::NoFrame);
  {
    QPalette black = Shadow->palette();
    black.setColor(QPalette::Window, Qt::black);
    Shadow->setPalette(black);
  }
  Shadow->setAutoFillBackground(true);
  ScrollBox1 = new QWidget(sheetGround);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  {
    QPalette white = ScrollBox1->palette();
    white.setColor(QPalette::Window, Qt::white);
    ScrollBox1->setPalette(white);
  }
  ScrollBox1->setAutoFillBackground(true);
  Viewer = new peldo::PageView(this, ScrollBox1);
  Viewer->setObjectName(QStringLiteral("Viewer"));
  ScrollBox2->setWidget(sheetGround);
  outer->addWidget(ScrollBox2, 1);
  BuildSearchBar(this);
  outer->addWidget(SearchBar);
  new FocusRing(ScrollBox2);
  ScrollBox2->verticalScrollBar()->setAccessibleName(QStringLiteral("Blatt senkrecht"));
  ScrollBox2->horizontalScrollBar()->setAccessibleName(QStringLiteral("Blatt waagerecht"));

  // Status bar: the page on the left, today's date on the right.
  BottomPanel = new QWidget(this);
  BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
  BottomPanel->setAutoFillBackground(true);
  BottomPanel->setFixedHeight(19);
  auto* status = new QHBoxLayout(BottomPanel);
  status->setContentsMargins(0, 0, 0, 0);
  status->setSpacing(0);
  SeitenPanel = StatusPanel(BottomPanel, "SeitenPanel");
  DatumPanel = StatusPanel(BottomPanel, "DatumPanel");
  SeitenPanel->setAccessibleDescription(QStringLiteral("Seite"));
  DatumPanel->setAccessibleDescription(QStringLiteral("Datum"));
  status->addWidget(SeitenPanel);
  status->addStretch(1);
  status->addWidget(DatumPanel);
  outer->addWidget(BottomPanel);

  setWindowIcon(icons.window);

  connect(btFirst, &QToolButton::clicked, this, [this] { Guarded([this] { btFirstClick(); }); });
  connect(btPrior, &QToolButton::clicked, this, [this] { Guarded([this] { btPriorClick(); }); });
  connect(btNext, &QToolButton::clicked, this, [this] { Guarded([this] { btNextClick(); }); });
  connect(btLast, &QToolButton::clicked, this, [this] { Guarded([this] { btLastClick(); }); });
  connect(btGoTo, &QToolButton::clicked, this, [this] { Guarded([this] { btGoToClick(); }); });
  connect(btPrint, &QToolButton::clicked, this, [this] { Guarded([this] { btPrintClick(); }); });
  connect(btClose, &QToolButton::clicked, this, [this] { Guarded([this] { btCloseClick(); }); });
  connect(Zoomlist, &QComboBox::currentIndexChanged, this,
          [this](int) { Guarded([this] { ZoomlistChange(Zoomlist); }); });
  connect(ZoomScroll, &QScrollBar::valueChanged, this,
          [this](int) { Guarded([this] { ZoomlistChange(ZoomScroll); }); });
  Zoomlist->installEventFilter(this);
  ZoomScroll->installEventFilter(this);
  ZoomScroll->setFocus();

  // The print and go-to buttons from the keyboard, whichever control has the
  // focus. The window is shut while it prints, and so are its keys.
  auto key = [this](const QKeySequence& sequence, void (TPrn::*handler)()) {
    auto* shortcut = new QShortcut(sequence, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
  };
  key(kPrintKey, &TPrn::btPrintClick);
  key(kGoToKey, &TPrn::btGoToClick);
  key(kFitWidthKey, &TPrn::FitWidth);
  key(kFitPageKey, &TPrn::FitPage);
  key(kSearchKey, &TPrn::OpenSearch);
  auto searchOn = [this](const QKeySequence& sequence, bool forward) {
    auto* shortcut = new QShortcut(sequence, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, forward] { Guarded([this, forward] { FindNext(forward); }); });
  };
  searchOn(kSearchOnKey, true);
  searchOn(kSearchBackKey, false);

  // Tab goes along the tool bar, then to the zoom bar and the sheet. The
  // zoom list is no tab stop: Alt+Z reaches it.
  QWidget* chain[] = {btFirst, btPrior, btNext, btLast, btGoTo, btPrint, btClose, ZoomScroll, ScrollBox2, edSuchen};
  for (size_t i = 1; i < std::size(chain); ++i)
    setTabOrder(chain[i - 1], chain[i]);

  // Sized like the maximised window already, so that the centring done
  // before the window first shows matches what the user then sees.
  setWindowState(Qt::WindowMaximized);
  if (QScreen* s = screen())
    resize(s->availableGeometry().size());

  SeitenPanel->setText(QString());
  DatumPanel->setText(QString::fromStdString(peldo::TodayShortDate()));
  // The job's preview surface follows this window's screen.
  Job.UseScreen(logicalDpiX(), logicalDpiY());
  Job.SetView(this);
  Viewer->resize(Job.ViewerSize());
  ScrollBox1->resize(Job.ViewerSize());

  // Page keys, the wheel and the sheet's context menu, on every control.
  new peldo::PreviewBrowsing(this);
}

int TPrn::ScreenPixPerInchX() const { return logicalDpiX(); }

int TPrn::ScreenPixPerInchY() const { return logicalDpiY(); }

// The preview starts at the zoom the controls show; the shown-page list is
// still empty, so there is nothing to redraw. Without any display the preview
// runs invisibly for a host that has no event loop; a Qt host gets its
// modeless window as always.
void TPrn::PreviewStarting() {
  const double zoom = ChosenZoom();
  if (zoom > 0) {
    ApplyZoom(zoom, false);
  }
  if (!(peldo::OwnsApplication() && !peldo::HasDisplay())) {
    // Un-maximised, the window comes back inside the screen's free area: at
    // the whole area's size, its title bar pushed the status bar with the
    // page number below the screen's edge. The sheet keeps the place the
    // zoom gave it for the maximised window.
    if (!isVisible())
      if (QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, area.size() * 3 / 4, area));
      }
    showMaximized();
  }
}

void TPrn::SetPageStatus(const std::string& text) {
  if (SeitenPanel)
    SeitenPanel->setText(QString::fromStdString(text));
}

void TPrn::ShownPageChanged() {
  if (!Viewer)
    return;
  MarkFoundWords(markedWords_);
  Viewer->update();
  if (QAccessible::isActive()) {
    QAccessibleEvent name(Viewer, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
    QAccessibleTextUpdateEvent text(Viewer, 0, QString(), peldo::PageText(Job.ShownPageLines(), Job.Separator()));
    QAccessible::updateAccessibility(&text);
  }
}

void TPrn::FormShow() { setEnabled(true); }

// Whoever closes the window: the transcript goes, the job ends. A direct
// print still running is given up without publishing anything.
void TPrn::FormClose() {
  Job.AbandonPrint();
  Job.DeleteTranscript();
  if (OnClose)
    OnClose();
}

// Esc closes the window, from the form, the zoom list and the scroll bar.
bool TPrn::FormKeyDown(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier)
    return false;
  event->accept();
  btCloseClick();
  return true;
}

void TPrn::btFirstClick() {
  if (Job.ShownPage() > 1)
    ShowPage(1);
}

void TPrn::btPriorClick() {
  if (Job.ShownPage() > 1)
    ShowPage(static_cast<int16_t>(Job.ShownPage() - 1));
}

void TPrn::btNextClick() {
  if (Job.ShownPage() < Job.PageCount())
    ShowPage(static_cast<int16_t>(Job.ShownPage() + 1));
}

void TPrn::btLastClick() {
  if (Job.ShownPage() < Job.PageCount())
    ShowPage(Job.PageCount());
}

// Asks for a page number. An answer that is no number, or a cancel, changes
// nothing; a number outside the job goes to its first or last page.
void TPrn::btGoToClick() {
  if (printRunning_ || !isEnabled())
    return;
  QInputDialog dialog(this);
  dialog.setFont(QApplication::font());
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(QStringLiteral("Zu welcher Seite?"));
  dialog.setLabelText(QStringLiteral("Bitte Seitenzahl eingeben"));
  dialog.setTextValue(QString());
  dialog.setOkButtonText(QStringLiteral("OK"));
  dialog.setCancelButtonText(QStringLiteral("Abbruch"));
  const int titleWidth = peldo::TitleFittingWidth(dialog, 280);
  dialog.setMinimumWidth(titleWidth);
  if (auto* edit = dialog.findChild<QLineEdit*>()) {
    edit->setMaxLength(static_cast<int>(peldo::kMaxText));
    edit->setAccessibleName(QStringLiteral("Seitenzahl"));
    // The input dialog's layout puts its own least size on the dialog when
    // it shows, so the field carries the title's width into it.
    const QMargins margins = dialog.layout() ? dialog.layout()->contentsMargins() : QMargins();
    edit->setMinimumWidth(titleWidth - margins.left() - margins.right());
  }
  QPointer<TPrn> self(this);
  const int result = dialog.exec();
  if (!self)
    return;
  FocusSheet();
  if (result != QDialog::Accepted)
    return;
  const std::string answer = peldo::CutText(dialog.textValue().toStdString());
  int32_t page = 0;
  if (!peldo::TryParseInt(answer, page))
    return;
  if (Job.PageCount() < 1)
    return;
  if (page < 1)
    page = 1;
  if (page > Job.PageCount())
    page = Job.PageCount();
  ShowPage(static_cast<int16_t>(page));
}

void TPrn::FocusSheet() {
  if (!ScrollBox2 || !isVisible())
    return;
  if (QApplication::activeWindow() != this && !QApplication::activeModalWidget())
    activateWindow();
  ScrollBox2->setFocus(Qt::OtherFocusReason);
}

// Prints every page of the job in one document, then closes the window; a
// print the user cancelled leaves the window open with the job and its
// pages, so that a cancel by mistake loses nothing.
// The progress window lets events through while printing: none may reach
// these buttons, and no close may take the window (its "Abbruch" stops the
// print). A host that quits its application meanwhile has the print aborted;
// its quit is passed on once the print has ended.
void TPrn::btPrintClick() {
  if (printRunning_ || !Job.Previewing() || !isEnabled())
    return;
  QPointer<TPrn> self(this);
  bool keepOpen = false;
  if (Job.PageCount() >= 1 && Job.Indexed(Job.PageCount())) {
    // The pages from the index, as a range print does: the job stays
    // whole until it is known how the print ended.
    const bool printed = PrintPages(1, Job.PageCount());
    keepOpen = !printed && PrintCancelledByUser();
  } else {
    setEnabled(false);
    printRunning_ = true;
    {
      GaugeOverWindow gauge(this);
      peldo::QuitDuringPrint quit(Job);
      try {
        Job.PrintFromPreview();
      } catch (...) {
      }
    }
    if (self)
      printRunning_ = false;
  }
  if (!self)
    return;
  if (keepOpen)
    FocusSheet();
  else
    close();
}

void TPrn::btCloseClick() { close(); }

bool TPrn::PrintPages(int16_t first, int16_t last) {
  if (printRunning_ || !Job.Previewing())
    return false;
  QPointer<TPrn> self(this);
  setEnabled(false);
  printRunning_ = true;
  bool printed = false;
  {
    GaugeOverWindow gauge(this);
    peldo::QuitDuringPrint quit(Job);
    try {
      printed = Job.PrintPages(first, last);
    } catch (...) {
    }
  }
  if (self) {
    printRunning_ = false;
    setEnabled(true);
    FocusSheet();
  }
  return printed;
}

void TPrn::SetProgressWindow(TGaugeForm* gauge) { progressWindow_ = gauge; }

bool TPrn::PrintCancelledByUser() const {
  return progressWindow_ && progressWindow_->Cancelled;
}

// While the window prints, the progress window is modal to it: the window
// system hands it the keyboard whenever the window is activated (Alt+Tab,
// a click), so Esc always reaches "Abbruch". Afterwards it is a window of
// its own again.
TPrn::GaugeOverWindow::GaugeOverWindow(TPrn* window) : gauge_(window->progressWindow_) {
  if (!gauge_ || gauge_->isVisible() || gauge_->parentWidget())
    return;
  gauge_->setParent(window, gauge_->windowFlags());
  gauge_->setWindowModality(Qt::WindowModal);
  owned_ = true;
}

TPrn::GaugeOverWindow::~GaugeOverWindow() {
  if (!owned_ || !gauge_)
    return;
  const Qt::WindowFlags flags = gauge_->windowFlags();
  gauge_->hide();
  gauge_->setWindowModality(Qt::NonModal);
  gauge_->setParent(nullptr, flags);
}

void TPrn::closeEvent(QCloseEvent* e) {
  if (printRunning_) {
    e->ignore();
    return;
  }
  Guarded([this] { FormClose(); });
  e->accept();
}

// The window activated while it prints (Alt+Tab, a click on it): the
// keyboard goes on to the progress window, where Esc means "Abbruch".
bool TPrn::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate && printRunning_) {
    TGaugeForm* gauge = progressWindow_.data();
    if (gauge && gauge->isVisible()) {
      gauge->activateWindow();
      gauge->button->setFocus(Qt::ActiveWindowFocusReason);
    }
  }
  return QWidget::event(e);
}

void TPrn::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  FormShow();
}

void TPrn::keyPressEvent(QKeyEvent* e) {
  bool consumed = false;
  Guarded([&] { consumed = FormKeyDown(e); });
  if (!consumed)
    QWidget::keyPressEvent(e);
}

bool TPrn::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress && watched == edSuchen) {
    bool consumed = false;
    Guarded([&] { consumed = SearchKey(static_cast<QKeyEvent*>(e)); });
    if (consumed)
      return true;
  }
  if (e->type() == QEvent::KeyPress && (watched == Zoomlist || watched == ZoomScroll)) {
    auto* key = static_cast<QKeyEvent*>(e);
    bool consumed = false;
    Guarded([&] { consumed = FormKeyDown(key); });
    if (consumed)
      return true;
    // Qt's scroll bar ignores the arrow keys; here they step the zoom.
    if (watched == ZoomScroll && key->modifiers() == Qt::NoModifier) {
      switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
          ZoomScroll->triggerAction(QAbstractSlider::SliderSingleStepSub);
          return true;
        case Qt::Key_Right:
        case Qt::Key_Down:
          ZoomScroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
          return true;
        default:
          break;
      }
    }
  }
  return QWidget::eventFilter(watched, e);
}
