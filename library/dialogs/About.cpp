// The about box "Info".
#include "dialogs/About.h"

#include "dialogs/DialogLook.h"
#include "util/util.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

namespace peldo {

// A guarded pointer: it turns null by itself when the box is destroyed, so nothing has to reset
// it.
QPointer<TAboutBox> AboutBox;

const char* const kAboutCaption = "PELDO\nSoftware";
const char* const kAboutAddress[4] = {
    "PELDO Software",
    "Druckerweg 16",
    "00000 Musterstadt",
    "info@peldo.example",
};
const char* const kAboutOwnership =
    "Druck- und Dialogbibliothek PELDO16 \u00A9 PELDO Software. Alle Rechte vorbehalten.";
const char* const kAboutNotice =
    "Dieses Programm ist urheberrechtlich geschützt. Vervielfältigung und Weitergabe, "
    "auch in Teilen, nur mit schriftlicher Genehmigung von PELDO Software.";

namespace {

const QColor kLogoBlue(0x1F, 0x3C, 0x78);
const QColor kLogoRed(0xC0, 0x1E, 0x1E);

}  // namespace

QPixmap AboutLogo(int sizePx) {
  // A printed sheet with a folded corner, the letter P and two text lines,
  // on a blue tile.
  QPixmap pm(sizePx, sizePx);
  // A new pixmap's pixels are undefined; without the fill the corners outside the rounded tile
  // would show garbage.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // All coordinates below are on a 64 by 64 grid. At sizePx 128 the factor is 2, so the tile from
  // 2 to 62 covers pixels 4 to 124.
  p.scale(sizePx / 64.0, sizePx / 64.0);
  p.setPen(Qt::NoPen);
  p.setBrush(kLogoBlue);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 9, 9);

  QPainterPath sheet;
  sheet.moveTo(16, 9);
  sheet.lineTo(40, 9);
  sheet.lineTo(50, 19);
  sheet.lineTo(50, 55);
  sheet.lineTo(16, 55);
  sheet.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(sheet);
  // The triangle fills the inner side of the sheet's cut corner: it shares the slanted edge from
  // (40, 9) to (50, 19).
  QPainterPath fold;
  fold.moveTo(40, 9);
  fold.lineTo(40, 19);
  fold.lineTo(50, 19);
  fold.closeSubpath();
  p.setBrush(QColor(0xC8, 0xD2, 0xE6));
  p.drawPath(fold);

  QFont f(QStringLiteral("Liberation Sans"));
  f.setStyleHint(QFont::SansSerif);
  f.setBold(true);
  // Grid units like the rest, since the painter's scale applies to text too: 26 becomes 52 pixels
  // in a 128 pixel logo.
  f.setPixelSize(26);
  p.setFont(f);
  p.setPen(kLogoRed);
  p.drawText(QRectF(16, 12, 28, 28), Qt::AlignCenter, QStringLiteral("P"));
  p.setPen(QPen(kLogoBlue, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(22, 42), QPointF(44, 42));
  p.drawLine(QPointF(22, 49), QPointF(38, 49));
  return pm;
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  UseGermanQtTexts();
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("Info"));
  const QFont plain = QApplication::font();
  QFont bold = plain;
  bold.setBold(true);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setLineWidth(1);
  Panel1->setMidLineWidth(1);

  Prog = new QLabel(Panel1);
  Prog->setObjectName(QStringLiteral("Prog"));
  Prog->setAlignment(Qt::AlignCenter);
  Prog->setFont(bold);
  Nr = new QLabel(Panel1);
  Nr->setObjectName(QStringLiteral("Nr"));
  Nr->setAlignment(Qt::AlignCenter);
  Nr->setFont(bold);
  // Name and number come from the caller: as plain text, markup in them is shown literally.
  // Wrapping makes their height depend on the width, which FormShow has to allow for.
  for (QLabel* l : {Prog, Nr}) {
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
  }

  Bevel1 = new QFrame(Panel1);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);

  Panel3 = new QFrame(Panel1);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  Panel3->setFrameShape(QFrame::NoFrame);
  // A child widget does not fill its background by default; without this the white of the palette
  // would not be painted.
  Panel3->setAutoFillBackground(true);
  QPalette white = Panel3->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  Panel3->setPalette(white);

  Image1 = new QLabel(Panel3);
  Image1->setObjectName(QStringLiteral("Image1"));
  // The logo is drawn at 128 pixels and scaled into a 64 pixel label, which leaves spare detail
  // for high-density screens.
  Image1->setFixedSize(64, 64);
  Image1->setScaledContents(true);
  Image1->setPixmap(AboutLogo(128));
  Image1->setAccessibleName(QStringLiteral("Logo"));

  Label1 = new QLabel(QString::fromUtf8(kAboutCaption), Panel3);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont captionFont(QStringLiteral("Liberation Sans"));
  captionFont.setStyleHint(QFont::SansSerif);
  captionFont.setBold(true);
  captionFont.setPointSizeF(plain.pointSizeF() * 1.9);
  Label1->setFont(captionFont);
  QPalette blueText = white;
  blueText.setColor(QPalette::WindowText, kLogoBlue);
  Label1->setPalette(blueText);

  Panel2 = new QFrame(Panel3);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFixedHeight(6);
  Panel2->setAutoFillBackground(true);
  QPalette red = Panel2->palette();
  red.setColor(QPalette::Window, kLogoRed);
  Panel2->setPalette(red);

  adr2 = new QLabel(Panel3);
  adr3 = new QLabel(Panel3);
  adr4 = new QLabel(Panel3);
  adr5 = new QLabel(Panel3);
  // Both arrays run in the same order: the index pairs each object name with its label.
  const char* names[4] = {"adr2", "adr3", "adr4", "adr5"};
  QLabel* address[4] = {adr2, adr3, adr4, adr5};
  for (int i = 0; i < 4; ++i) {
    address[i]->setObjectName(QString::fromLatin1(names[i]));
    address[i]->setFont(plain);
  }
  // Has to follow the loop, which gives all four labels the plain font.
  adr2->setFont(bold);

  auto* top = new QHBoxLayout;
  top->addWidget(Image1);
  top->addStretch();
  top->addWidget(Label1);
  auto* panel3Layout = new QVBoxLayout(Panel3);
  panel3Layout->setContentsMargins(10, 10, 10, 10);
  panel3Layout->setSpacing(2);
  panel3Layout->addLayout(top);
  panel3Layout->addSpacing(6);
  panel3Layout->addWidget(Panel2);
  panel3Layout->addSpacing(6);
  for (QLabel* l : address)
    panel3Layout->addWidget(l);

  Copyright = new QLabel(Panel1);
  Copyright->setObjectName(QStringLiteral("Copyright"));
  Copyright->setAlignment(Qt::AlignCenter);
  Copyright->setWordWrap(true);

  Memo = new QTextEdit(Panel1);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setReadOnly(true);
  Memo->setFrameShape(QFrame::NoFrame);
  Memo->setFocusPolicy(Qt::NoFocus);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette memoPalette = Memo->palette();
  // A text edit fills itself with Base, not Window; taking the dialog's window colour makes the
  // notice look like a label.
  memoPalette.setColor(QPalette::Base, palette().color(QPalette::Window));
  Memo->setPalette(memoPalette);
  Memo->setPlainText(QString::fromUtf8(kAboutNotice));
  Memo->setAccessibleName(QStringLiteral("Hinweis"));
  {
    // Alignment belongs to the text blocks, not to the widget, so it is merged into the whole
    // document. This comes after setPlainText, which replaces the document's content.
    QTextCursor all(Memo->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    all.mergeBlockFormat(centred);
  }
  // Room for four lines and 8 pixels for margins: a line spacing of 16 gives 72. The scroll bars
  // are off, so a longer notice needs a larger factor here.
  Memo->setFixedHeight(QFontMetrics(plain).lineSpacing() * 4 + 8);

  auto* names2 = new QHBoxLayout;
  // Equal stretch factors share the row evenly between name and number.
  names2->addWidget(Prog, 1);
  names2->addWidget(Nr, 1);
  auto* panel1Layout = new QVBoxLayout(Panel1);
  panel1Layout->setContentsMargins(10, 10, 10, 10);
  panel1Layout->addLayout(names2);
  panel1Layout->addWidget(Bevel1);
  panel1Layout->addWidget(Panel3);
  panel1Layout->addWidget(Copyright);
  panel1Layout->addWidget(Memo);

  OKButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setFont(bold);
  OKButton->setDefault(true);
  OKButton->setMinimumWidth(90);
  // accept ends the modal loop that AboutBoxExec waits in.
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Panel1);
  layout->addWidget(OKButton, 0, Qt::AlignHCenter);
  // The width has to be fixed before the box is shown, because FormShow works out the height from
  // it.
  setFixedWidth(380);
}

namespace {

// The texts of the last about box.
std::string aboutName;
// Kept outside the box: AboutBoxExec writes both texts, FormShow reads them, and they can still be
// asked for after the box is gone.
std::string aboutNumber;

}  // namespace

// Both return references to the kept strings, so a caller's reference sees the new text after the
// next AboutBoxExec; copy it to keep the old one.
const std::string& LastAboutName() { return aboutName; }
const std::string& LastAboutNumber() { return aboutNumber; }

// May run more than once for the same box; FormShow only sets everything again, so a repeat does
// no harm.
void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TAboutBox::FormShow() {
  QLabel* address[4] = {adr2, adr3, adr4, adr5};
  for (int i = 0; i < 4; ++i)
    address[i]->setText(QString::fromUtf8(kAboutAddress[i]));
  Copyright->setText(QString::fromUtf8(kAboutOwnership));
  // The number follows the fixed prefix: "123" shows as "Nr. 123", and an empty number leaves the
  // prefix alone.
  Nr->setText(QStringLiteral("Nr. ") + QString::fromStdString(aboutNumber));
  Prog->setText(QString::fromStdString(aboutName));
  // The word-wrapped texts need more height the longer they are; a box only
  // as high as its unwrapped texts squeezed the logo into the red bar. The
  // nested layouts keep the heights they had before the texts changed until
  // they are asked anew.
  for (QLayout* l : findChildren<QLayout*>())
    l->invalidate();
  // Needs the new texts and the invalidated layouts: it asks how high the whole tree is at the
  // fixed width, with every wrapped line counted.
  setFixedHeight(layout()->totalHeightForWidth(width()));
  OKButton->setFocus();
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
  // The box has no cancel button: Esc does nothing.
  if (event->key() == Qt::Key_Escape) {
    // QDialog would reject the box on Esc; returning here keeps the key from it, and accepting the
    // event stops it from travelling on.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Blocks until the box is closed. The box lives only for this call: the unique_ptr destroys it on
// return, which also clears AboutBox.
void AboutBoxExec(const std::string& programName, const std::string& numberText) {
  auto form = std::make_unique<TAboutBox>();
  AboutBox = form.get();
  // Both texts must be in place before exec, because showing the box makes FormShow read them.
  aboutName = CutText(programName);
  aboutNumber = CutText(numberText);
  form->QDialog::exec();
}

}  // namespace peldo
