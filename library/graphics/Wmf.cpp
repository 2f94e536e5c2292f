/*
 * Checks a Windows metafile and draws it through a QPainter, fitted into a target rectangle. Parse
 * reads the headers and runs a Player over the records without a painter; from what that run notes
 * it picks the frame, the logical area to show. Play then runs a new Player over the same bytes
 * with a painter. Both runs share the record code, so the same bounds checks apply, and Map either
 * notes a logical point or converts it to the target. Nothing is drawn unless Parse has succeeded.
 */
#include "graphics/Wmf.h"

#include "platform/App.h"

#include "platform/TextDecoding.h"

#include <QImage>
#include <QImageReader>
#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <queue>
#include <vector>

namespace peldo {

namespace {

// Record functions.
enum : uint16_t {
  // A function word is matched in full; one that is not listed falls to the default of the switch
  // in Record, and Run steps over it by its size.
  META_EOF = 0x0000,
  META_SAVEDC = 0x001E,
  META_CREATEPALETTE = 0x00F7,
  META_SETBKMODE = 0x0102,
  META_SETMAPMODE = 0x0103,
  META_SETPOLYFILLMODE = 0x0106,
  META_RESTOREDC = 0x0127,
  META_SETTEXTALIGN = 0x012E,
  META_SELECTOBJECT = 0x012D,
  META_DIBCREATEPATTERNBRUSH = 0x0142,
  META_DELETEOBJECT = 0x01F0,
  META_CREATEPATTERNBRUSH = 0x01F9,
  META_SETBKCOLOR = 0x0201,
  META_SETTEXTCOLOR = 0x0209,
  META_SETWINDOWORG = 0x020B,
  META_SETWINDOWEXT = 0x020C,
  META_OFFSETWINDOWORG = 0x020F,
  META_LINETO = 0x0213,
  META_MOVETO = 0x0214,
  META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB,
  META_CREATEBRUSHINDIRECT = 0x02FC,
  META_POLYGON = 0x0324,
  META_POLYLINE = 0x0325,
  META_SCALEWINDOWEXT = 0x0410,
  META_INTERSECTCLIPRECT = 0x0416,
  META_ELLIPSE = 0x0418,
  META_RECTANGLE = 0x041B,
  META_TEXTOUT = 0x0521,
  META_POLYPOLYGON = 0x0538,
  META_ROUNDRECT = 0x061C,
  META_CREATEREGION = 0x06FF,
  META_ARC = 0x0817,
  META_PIE = 0x081A,
  META_CHORD = 0x0830,
  META_DIBBITBLT = 0x0940,
  META_EXTTEXTOUT = 0x0A32,
  META_DIBSTRETCHBLT = 0x0B41,
  META_STRETCHDIB = 0x0F43,
};

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// Caps the table both for the count that the header claims and for growth in Create.
constexpr int kMaxObjects = 4096;
// A save beyond this depth is ignored for the state and the painter alike, so both stacks stay
// equally deep.
constexpr int kMaxSavedStates = 1024;
// Bitmaps inside a metafile: the same kind of limit as for bitmap files.
constexpr int kMaxDibSide = 16384;
// A square bitmap reaches this at 4096 a side, one of the full 16384 width at 1024 rows.
constexpr qint64 kMaxDibPixels = 16 * 1024 * 1024;
// All bitmaps of one playing together: compressed bitmaps can claim many
// pixels in few bytes.
constexpr qint64 kMaxDibPixelsPerPlay = 64 * 1024 * 1024;
constexpr int kMaxFontPx = 20000;

// Win32 values, compared with the raw words of the records.
constexpr int MM_ISOTROPIC = 7;
constexpr int TRANSPARENT = 1;
constexpr int ALTERNATE = 1;
constexpr int TA_UPDATECP = 1;
constexpr int ETO_OPAQUE = 2;
constexpr int ETO_CLIPPED = 4;

// Put together byte by byte, so neither the host's byte order nor the alignment of p matters. The
// caller makes sure that the bytes are there.
uint16_t U16(const uchar* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uchar* p) { return U16(p) | (static_cast<uint32_t>(U16(p + 2)) << 16); }

// The parameters of one record. A read past their end yields 0 and marks
// the record bad, which refuses the file.
class Params {
 public:
  Params(const uchar* p, qsizetype n) : p_(p), n_(n) {}
  qsizetype bytes() const { return n_; }
  bool bad() const { return bad_; }
  void fail() { bad_ = true; }

  // 'word' counts 16-bit words from the start of the parameters, behind the record's size and
  // function. With 6 bytes, words 0 to 2 can be read, and word 3 fails because 2 * 3 + 2 is more
  // than 6.
  uint16_t u16(qsizetype word) {
    if (word < 0 || 2 * word + 2 > n_) {
      bad_ = true;
      return 0;
    }
    return U16(p_ + 2 * word);
  }
  int16_t s16(qsizetype word) { return static_cast<int16_t>(u16(word)); }
  uint32_t u32(qsizetype word) {
    const uint32_t lo = u16(word);
    return lo | (static_cast<uint32_t>(u16(word + 1)) << 16);
  }
  // 'count' bytes from 'offset', or null (and bad) when they are not there.
  const uchar* span(qsizetype offset, qsizetype count) {
    // Comparing with n_ - offset instead of adding the two keeps a huge count from overflowing.
    if (offset < 0 || count < 0 || offset > n_ || count > n_ - offset) {
      bad_ = true;
      return nullptr;
    }
    return p_ + offset;
  }

 private:
  const uchar* p_;
  qsizetype n_;
  bool bad_ = false;
};

// Red is in the lowest byte, so 0x000000FF is pure red; the top byte is dropped.
QColor ColorRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The width is in logical units and is scaled when the pen is used, so a window change after the
// selection still takes effect.
struct PenSpec {
  int style = 0;  // PS_SOLID
  int width = 0;
  QColor color = Qt::black;
};

struct BrushSpec {
  int style = 0;  // BS_SOLID
  QColor color = Qt::white;
  int hatch = 0;
};

// The height is in logical units: positive for the whole cell, negative for the em size, 0 for a
// default of 12. The escapement is in tenths of a degree.
struct FontSpec {
  int height = 0;
  int escapement = 0;
  int weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  QString face;
};

// One place of the object table; only the member that matches kind has a meaning. A place is Free
// exactly while its index is in free_.
struct Object {
  enum Kind { Free, Pen, Brush, Font, Other } kind = Free;
  PenSpec pen;
  BrushSpec brush;
  std::shared_ptr<const FontSpec> font;
};

// The state that SAVEDC copies whole. Pen and brush are copies and the font is shared, so deleting
// an object does not disturb a tool already selected. The font is never null: it starts as a
// default one, and Select replaces it only with fonts built by CREATEFONTINDIRECT.
struct DcState {
  PenSpec pen;
  BrushSpec brush;
  std::shared_ptr<const FontSpec> font = std::make_shared<FontSpec>();
  QColor textColor = Qt::black;
  QColor bkColor = Qt::white;
  int bkMode = 2;  // OPAQUE
  int polyFill = ALTERNATE;
  int textAlign = 0;
  int mapMode = 1;  // MM_TEXT
  double winOrgX = 0, winOrgY = 0, winExtX = 1, winExtY = 1;
  double curX = 0, curY = 0;
};

// One run over the records: either a scan (no painter) that checks the
// file and learns its frame, or the playing itself.
class Player {
 public:
  // Keeps a pointer into 'bytes', so the array must outlive the player.
  Player(const QByteArray& bytes, qsizetype firstRecord, int objectCount)
      : data_(reinterpret_cast<const uchar*>(bytes.constData())),
        size_(bytes.size()),
        first_(firstRecord),
        objects_(static_cast<size_t>(std::clamp(objectCount, 0, kMaxObjects))) {
    for (int i = 0; i < static_cast<int>(objects_.size()); ++i)
      free_.push(i);
  }

  // The scan: true when every record holds together up to the end record.
  bool Scan() {
    painter_ = nullptr;
    return Run();
  }

  // Begins with the frame as the window, so the frame's corners land on those of the target until
  // a window record changes it. With a frame 1000 wide from 0 and a target 200 wide, x = 500 lands
  // 100 from the target's left edge. It needs a player that has not run yet, since state and
  // objects carry over from an earlier run.
  void Play(QPainter& painter, const QRectF& target, const QRectF& frame) {
    painter_ = &painter;
    target_ = target;
    dc_.winOrgX = frame.left();
    dc_.winOrgY = frame.top();
    dc_.winExtX = frame.width();
    dc_.winExtY = frame.height();
    painter.save();
    // Intersecting, not replacing, keeps a clip that the caller has set.
    painter.setClipRect(target, Qt::IntersectClip);
    Run();
    // Saves that the file never matched with a restore are undone here, so the caller gets the
    // painter back at the depth it had.
    for (; painterDepth_ > 0; --painterDepth_)
      painter.restore();
    painter.restore();
  }

  // What the scan learnt for the frame.
  bool sawWindowExt = false;
  // The origin follows each SETWINDOWORG up to the first extent without a zero side; from then on
  // both pairs stay fixed.
  double firstOrgX = 0, firstOrgY = 0, firstExtX = 0, firstExtY = 0;
  bool sawPoint = false;
  // The bounding box of the logical points that passed through Map during the scan.
  double minX = 0, minY = 0, maxX = 0, maxY = 0;

 private:
  bool Run() {
    qsizetype pos = first_;
    while (true) {
      if (size_ - pos < 6)
        return false;  // no end record: the file is cut short
      const uint32_t words = U32(data_ + pos);
      const uint16_t function = U16(data_ + pos + 4);
      // The size counts 16-bit words and includes the six bytes of size and function, hence at
      // least 3, which also makes the loop move on each time. With 20 bytes left, 10 words pass
      // and 11 are refused.
      if (words < 3 || words > static_cast<uint64_t>(size_ - pos) / 2)
        return false;  // a record that lies about its size
      if (function == META_EOF)
        return true;
      Params p(data_ + pos + 6, static_cast<qsizetype>(words) * 2 - 6);
      Record(function, p);
      // This is tested only after the record has run, so a case that draws or creates an object
      // from what it read has to ask bad() itself first.
      if (p.bad())
        return false;
      pos += static_cast<qsizetype>(words) * 2;
    }
  }

  // ---- coordinates ----

  double ScaleX() const {
    // Target units per logical unit; a negative extent gives a negative scale, which mirrors the
    // picture. Isotropic mode takes the smaller size of the two scales but keeps each axis's own
    // sign: extents of 100 and -100 on a target of 300 by 200 give 2 across and -2 down.
    double s = dc_.winExtX != 0 ? target_.width() / dc_.winExtX : 1.0;
    if (dc_.mapMode == MM_ISOTROPIC && dc_.winExtY != 0) {
      const double sy = target_.height() / dc_.winExtY;
      s = std::copysign(std::min(std::abs(s), std::abs(sy)), s);
    }
    return s;
  }
  double ScaleY() const {
    double s = dc_.winExtY != 0 ? target_.height() / dc_.winExtY : 1.0;
    if (dc_.mapMode == MM_ISOTROPIC && dc_.winExtX != 0) {
      const double sx = target_.width() / dc_.winExtX;
      s = std::copysign(std::min(std::abs(s), std::abs(sx)), s);
    }
    return s;
  }
  // Without a painter the point is only noted and the result is (0, 0). Shapes therefore call Map
  // before they test painter_: the scan needs their points for the frame. When playing with origin
  // 10, scale 2 and a target starting at 50, x = 30 becomes 50 + 20 * 2 = 90.
  QPointF Map(double x, double y) {
    if (!painter_) {
      Note(x, y);
      return {};
    }
    return {target_.left() + (x - dc_.winOrgX) * ScaleX(),
            target_.top() + (y - dc_.winOrgY) * ScaleY()};
  }
  // Normalized because a mirrored window or swapped corners would otherwise give a negative size.
  QRectF MapRect(double l, double t, double r, double b) {
    return QRectF(Map(l, t), Map(r, b)).normalized();
  }
  void Note(double x, double y) {
    // The first point sets all four bounds; starting from their zeros would always pull (0, 0)
    // into the box.
    if (!sawPoint) {
      minX = maxX = x;
      minY = maxY = y;
      sawPoint = true;
      return;
    }
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }

  // ---- drawing tools ----

  QPen Pen() const {
    const PenSpec& s = dc_.pen;
    if (s.style == 5)  // PS_NULL
      return Qt::NoPen;
    QPen pen(s.color);
    // Only the horizontal scale counts, without the sign it has in a mirrored window. A width of
    // 10 at a scale of 0.05 is 0.5, so it becomes Qt's cosmetic width 0.
    const double w = s.width * std::abs(ScaleX());
    pen.setWidthF(w >= 1.0 ? w : 0.0);  // thinner than a pixel: one pixel
    switch (s.style) {
      case 1: pen.setStyle(Qt::DashLine); break;
      case 2: pen.setStyle(Qt::DotLine); break;
      case 3: pen.setStyle(Qt::DashDotLine); break;
      case 4: pen.setStyle(Qt::DashDotDotLine); break;
      default: pen.setStyle(Qt::SolidLine); break;
    }
    return pen;
  }
  QBrush Brush() const {
    const BrushSpec& s = dc_.brush;
    switch (s.style) {
      case 1:  // BS_NULL
        return Qt::NoBrush;
      case 2: {  // BS_HATCHED
        // The hatch numbers 0 to 5 index this array, so its order matters; any other number gives
        // a solid brush.
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern,
                                                 Qt::FDiagPattern, Qt::BDiagPattern,
                                                 Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(s.color, s.hatch >= 0 && s.hatch < 6 ? hatches[s.hatch] : Qt::SolidPattern);
      }
      default:
        return QBrush(s.color, Qt::SolidPattern);
    }
  }
  // Called before each shape, because selection, colours and scale may have changed since the last
  // one. In opaque mode the background colour fills the gaps of dashed lines and hatches.
  void UseTools() {
    painter_->setPen(Pen());
    painter_->setBrush(Brush());
    painter_->setBackground(dc_.bkColor);
    painter_->setBackgroundMode(dc_.bkMode == TRANSPARENT ? Qt::TransparentMode : Qt::OpaqueMode);
  }

  // ---- objects ----

  // A new object takes the lowest free place; a full table refuses it, as
  // the device would.
  void Create(Object o) {
    // Later records name an object by its index alone, so this order decides which tool they get.
    // After deleting 2 and then 1 from a full table, the next two objects take 1 and then 2.
    if (!free_.empty()) {
      objects_[static_cast<size_t>(free_.top())] = std::move(o);
      free_.pop();
    } else if (objects_.size() < static_cast<size_t>(kMaxObjects)) {
      // More objects than the header announced: the new one's index is the old size of the table.
      objects_.push_back(std::move(o));
    }
  }
  void Delete(uint16_t index) {
    // Pushing the index of a free place a second time would later give one place to two objects.
    if (index >= objects_.size() || objects_[index].kind == Object::Free)
      return;
    objects_[index] = Object();
    free_.push(index);
  }
  void Select(uint16_t index) {
    // An index out of range, a free place or an object of kind Other leaves the current tool as it
    // is.
    if (index >= objects_.size())
      return;
    const Object& o = objects_[index];
    switch (o.kind) {
      case Object::Pen: dc_.pen = o.pen; break;
      case Object::Brush: dc_.brush = o.brush; break;
      case Object::Font: dc_.font = o.font; break;
      default: break;
    }
  }

  // ---- records ----

  std::vector<QPointF> Points(Params& p, qsizetype firstWord, int count) {
    std::vector<QPointF> pts;
    // The whole list is checked before memory is reserved, so a count that the record cannot hold
    // costs nothing. Three points from word 1 on need 2 * (1 + 2 * 3) = 14 bytes. Here x comes
    // before y, unlike in the records with a single point.
    if (count < 0 || 2 * (firstWord + 2 * static_cast<qsizetype>(count)) > p.bytes()) {
      p.fail();
      return pts;
    }
    pts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      pts.push_back(Map(p.s16(firstWord + 2 * i), p.s16(firstWord + 2 * i + 1)));
    return pts;
  }

  // The reference point is (x, y), or the current position under TA_UPDATECP. It is mapped before
  // the painter is tested, so that the scan counts it too.
  void Text(double x, double y, const uchar* bytes, int count) {
    if (dc_.textAlign & TA_UPDATECP) {
      x = dc_.curX;
      y = dc_.curY;
    }
    const QPointF at = Map(x, y);
    // Qt's fonts need an application object.
    if (!painter_ || !EnsureApplication())
      return;
    const FontSpec& f = *dc_.font;
    QFont font(f.face.isEmpty() ? QStringLiteral("Arial") : f.face);
    // Glyphs larger than the picture show nothing but cost time.
    const int maxPx = static_cast<int>(std::min<double>(
        kMaxFontPx, 2 * std::max(target_.width(), target_.height()) + 1));
    // A height of -240 at a scale of 0.05 gives 12 pixels. Capping before rounding keeps the value
    // within int, and maxPx is at least 1, so the clamps have valid bounds.
    const double px = std::min<double>((f.height == 0 ? 12.0 : std::abs(f.height)) * std::abs(ScaleY()), maxPx);
    font.setPixelSize(std::clamp(static_cast<int>(std::lround(px)), 1, maxPx));
    if (f.height > 0) {
      // A positive height is the whole cell: find the em size that fills it.
      const QFontMetricsF m(font);
      // If a font set to 20 pixels has a cell of 25, then 20 * 20 / 25 = 16 brings the cell back
      // to about 20.
      if (m.height() > 0)
        font.setPixelSize(std::clamp(static_cast<int>(std::lround(px * px / m.height())), 1, maxPx));
    }
    if (f.weight > 0)
      font.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight, 100, 900)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    const QString text = QString::fromStdString(
        DecodeText(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count))));
    const QFontMetricsF m(font);
    const double width = m.horizontalAdvance(text);
    double dx = 0;
    // Centre (6) contains the bit of right (2), so both bits are compared as one value.
    switch (dc_.textAlign & 6) {
      case 2: dx = -width; break;      // TA_RIGHT
      case 6: dx = -width / 2; break;  // TA_CENTER
      default: break;
    }
    // The distance from the reference point down to the baseline: the ascent puts the cell's top
    // at the point, minus the descent its bottom. The value 24 contains the bit 8, so it has to be
    // tested first.
    double baseline = m.ascent();  // TA_TOP
    if ((dc_.textAlign & 24) == 24)
      baseline = 0;  // TA_BASELINE
    else if (dc_.textAlign & 8)
      baseline = -m.descent();  // TA_BOTTOM
    painter_->save();
    // With the origin moved to the reference point first, the text turns about that point.
    // Escapement runs counter-clockwise and QPainter clockwise, so 900 becomes -90 degrees.
    painter_->translate(at);
    if (f.escapement != 0)
      painter_->rotate(-f.escapement / 10.0);
    if (dc_.bkMode != TRANSPARENT)
      painter_->fillRect(QRectF(dx, baseline - m.ascent(), width, m.height()), dc_.bkColor);
    painter_->setFont(font);
    painter_->setPen(dc_.textColor);
    painter_->setBackgroundMode(Qt::TransparentMode);  // the cell is filled above
    painter_->drawText(QPointF(dx, baseline), text);
    painter_->restore();
    // The width is in target units and the current position in logical ones: 60 at a scale of 0.5
    // moves it on by 120.
    if (dc_.textAlign & TA_UPDATECP)
      dc_.curX += width / (ScaleX() != 0 ? ScaleX() : 1.0);
  }

  // Arc, pie and chord: the ellipse of the box, from the start radial to the
  // end radial, counter-clockwise.
  void ArcShape(Params& p, uint16_t function) {
    // The parameters come last to first: the end point before the start point, y before x, and the
    // box from word 4 on as bottom, right, top, left.
    const double yEnd = p.s16(0), xEnd = p.s16(1), yStart = p.s16(2), xStart = p.s16(3);
    const QRectF box = MapRect(p.s16(7), p.s16(6), p.s16(5), p.s16(4));
    const QPointF s = Map(xStart, yStart), e = Map(xEnd, yEnd);
    if (!painter_ || p.bad() || box.isEmpty())
      return;
    const QPointF c = box.center();
    // The minus turns y upwards, since target y grows downwards while Qt's arc angles run
    // counter-clockwise.
    const double a1 = std::atan2(-(s.y() - c.y()), s.x() - c.x()) * 180.0 / M_PI;
    const double a2 = std::atan2(-(e.y() - c.y()), e.x() - c.x()) * 180.0 / M_PI;
    double span = a2 - a1;
    // Brings the span above 0 and up to 360: from 90 to 0 degrees is -90 and becomes 270, and
    // equal radials give the whole ellipse.
    while (span <= 0)
      span += 360.0;
    // Qt counts these angles in sixteenths of a degree: 90 degrees are 1440.
    const int start16 = static_cast<int>(std::lround(a1 * 16)), span16 = static_cast<int>(std::lround(span * 16));
    UseTools();
    if (function == META_ARC)
      painter_->drawArc(box, start16, span16);
    else if (function == META_PIE)
      painter_->drawPie(box, start16, span16);
    else
      painter_->drawChord(box, start16, span16);
  }

  static bool colorsUsedTooMany(uint32_t used) { return used > 65536; }

  // A device-independent bitmap inside a record, from 'offset' on.
  void Dib(Params& p, qsizetype offset, double xDest, double yDest, double wDest, double hDest,
           double xSrc, double ySrc, double wSrc, double hSrc) {
    // These checks run in the scan as well, so a header that does not hold refuses the file before
    // anything is drawn. Pixels are decoded only when playing.
    const uchar* head = p.span(offset, 16);
    if (!head)
      return;
    const uint32_t headerSize = U32(head);
    const qsizetype dibBytes = p.bytes() - offset;
    if (headerSize < 12 || headerSize > static_cast<uint64_t>(dibBytes)) {
      p.fail();
      return;
    }
    int64_t w = 0, h = 0;
    int bits = 0;
    uint32_t compression = 0, used = 0;
    if (headerSize == 12) {  // the old core header
      w = U16(head + 4);
      h = static_cast<int16_t>(U16(head + 6));
      bits = U16(head + 10);
    } else {
      // The two spans below lie within these 36 bytes and so cannot be null.
      if (!p.span(offset, 36))
        return;
      w = static_cast<int32_t>(U32(head + 4));
      h = static_cast<int32_t>(U32(head + 8));
      bits = U16(head + 14);
      compression = U32(p.span(offset + 16, 4));
      used = U32(p.span(offset + 32, 4));
    }
    // A negative height marks a top-down bitmap. In 64 bits even the lowest 32-bit value can be
    // negated.
    const int64_t absH = h < 0 ? -h : h;
    if (w <= 0 || absH == 0 || w > kMaxDibSide || absH > kMaxDibSide || w * absH > kMaxDibPixels) {
      p.fail();
      return;
    }
    if (bits > 32 || colorsUsedTooMany(used))
      return p.fail();
    const uint32_t entrySize = headerSize == 12 ? 3 : 4;
    // Without a stated count, up to 8 bits per pixel mean a full palette (4 bits give 16 colours)
    // and more bits mean none.
    const uint64_t colors = used != 0 ? used : (bits <= 8 ? (1u << bits) : 0);
    // Where the pixels start in a bitmap file. A 40-byte header with 8 bits and no stated count
    // gives 14 + 40 + 256 * 4 = 1078.
    uint64_t offBits = 14 + headerSize + colors * entrySize;
    if (headerSize == 40 && (compression == 3 || compression == 6))
      offBits += compression == 3 ? 12 : 16;  // the colour masks
    if (compression == 0 || compression == 3) {
      // Uncompressed rows must all be in the record.
      const uint64_t stride = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
      // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, so the stride is 32. The
      // record has no file header, so its 14 bytes come off again.
      if (bits == 0 || offBits - 14 + stride * static_cast<uint64_t>(absH) > static_cast<uint64_t>(dibBytes))
        return p.fail();
    }
    // These calls are for the scan, which returns before the MapRect below.
    Map(xDest, yDest);
    Map(xDest + wDest, yDest + hDest);
    if (!painter_)
      return;
    // Counted from the header before decoding. Four bitmaps of the largest size fit; the next is
    // left out, while the other records are still drawn.
    dibPixels_ += w * absH;
    if (dibPixels_ > kMaxDibPixelsPerPlay)
      return;
    // A bitmap file is the DIB behind a file header: let the image reader,
    // which checks what it reads, do the decoding.
    QByteArray file;
    file.reserve(14 + dibBytes);
    const uint32_t fileSize = static_cast<uint32_t>(14 + dibBytes);
    const uchar fh[14] = {'B', 'M',
                          uchar(fileSize), uchar(fileSize >> 8), uchar(fileSize >> 16), uchar(fileSize >> 24),
                          0, 0, 0, 0,
                          uchar(offBits), uchar(offBits >> 8), uchar(offBits >> 16), uchar(offBits >> 24)};
    file.append(reinterpret_cast<const char*>(fh), 14);
    file.append(reinterpret_cast<const char*>(head), dibBytes);
    QBuffer buffer(&file);
    QImageReader reader(&buffer, "bmp");
    // Only the BMP decoder gets to see the bytes. The allocation limit is in megabytes and static
    // in Qt 6, so it holds for other readers in the process too.
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(128);
    const QImage image = reader.read();
    if (image.isNull())
      return;
    // Source rows count from the bottom of a bottom-up bitmap.
    const double top = h > 0 ? image.height() - ySrc - hSrc : ySrc;
    // With 100 rows stored bottom-up, ySrc = 0 and hSrc = 30, the source begins at row 70 of the
    // decoded image.
    painter_->drawImage(MapRect(xDest, yDest, xDest + wDest, yDest + hDest), image,
                        QRectF(xSrc, top, wSrc, hSrc));
  }

  // Applies one record to dc_, the object table or the painter. State and objects are kept up
  // during the scan too; only the painting depends on painter_. Many records store their
  // parameters in the reverse order of the drawing call, so y is often read before x.
  void Record(uint16_t function, Params& p) {
    switch (function) {
      case META_SAVEDC:
        if (saved_.size() < static_cast<size_t>(kMaxSavedStates)) {
          saved_.push_back(dc_);
          // The clip lives only in the painter, so the painter has to be saved and restored in
          // step with dc_.
          if (painter_) {
            painter_->save();
            ++painterDepth_;
          }
        }
        break;
      case META_RESTOREDC: {
        const int n = p.s16(0);
        // Negative: that many states back; positive: the n-th state saved.
        size_t keep = saved_.size();
        // With three states saved, -1 keeps two of them, and 2 keeps one and so brings back the
        // second state saved. Zero or a number beyond the stack changes nothing.
        if (n < 0 && static_cast<size_t>(-n) <= saved_.size())
          keep = saved_.size() - static_cast<size_t>(-n);
        else if (n > 0 && static_cast<size_t>(n) <= saved_.size())
          keep = static_cast<size_t>(n) - 1;
        while (saved_.size() > keep) {
          dc_ = saved_.back();
          saved_.pop_back();
          if (painter_ && painterDepth_ > 0) {
            painter_->restore();
            --painterDepth_;
          }
        }
        break;
      }
      case META_SETBKMODE: dc_.bkMode = p.u16(0); break;
      case META_SETMAPMODE: dc_.mapMode = p.u16(0); break;
      case META_SETPOLYFILLMODE: dc_.polyFill = p.u16(0); break;
      case META_SETTEXTALIGN: dc_.textAlign = p.u16(0); break;
      case META_SETBKCOLOR: dc_.bkColor = ColorRef(p.u32(0)); break;
      case META_SETTEXTCOLOR: dc_.textColor = ColorRef(p.u32(0)); break;
      case META_SETWINDOWORG:
        dc_.winOrgY = p.s16(0);
        dc_.winOrgX = p.s16(1);
        if (!sawWindowExt) {
          firstOrgX = dc_.winOrgX;
          firstOrgY = dc_.winOrgY;
        }
        break;
      case META_SETWINDOWEXT:
        dc_.winExtY = p.s16(0);
        dc_.winExtX = p.s16(1);
        if (!sawWindowExt && dc_.winExtX != 0 && dc_.winExtY != 0) {
          sawWindowExt = true;
          firstExtX = dc_.winExtX;
          firstExtY = dc_.winExtY;
        }
        break;
      case META_OFFSETWINDOWORG:
        dc_.winOrgY += p.s16(0);
        dc_.winOrgX += p.s16(1);
        break;
      case META_SCALEWINDOWEXT: {
        // Each denominator comes before its numerator: an extent of 1000 with xNum 1 and xDen 2
        // becomes 500. If either denominator is 0, both axes stay as they are.
        const int yDen = p.s16(0), yNum = p.s16(1), xDen = p.s16(2), xNum = p.s16(3);
        if (xDen != 0 && yDen != 0) {
          dc_.winExtX = dc_.winExtX * xNum / xDen;
          dc_.winExtY = dc_.winExtY * yNum / yDen;
        }
        break;
      }
      case META_MOVETO:
        dc_.curY = p.s16(0);
        dc_.curX = p.s16(1);
        break;
      case META_LINETO: {
        const double y = p.s16(0), x = p.s16(1);
        // The start is mapped as well, since MOVETO only stores it and the scan would otherwise
        // miss it.
        const QPointF from = Map(dc_.curX, dc_.curY), to = Map(x, y);
        if (painter_ && !p.bad()) {
          UseTools();
          painter_->drawLine(from, to);
        }
        dc_.curX = x;
        dc_.curY = y;
        break;
      }
      case META_POLYLINE:
      case META_POLYGON: {
        const auto pts = Points(p, 1, p.s16(0));
        if (painter_ && !p.bad() && !pts.empty()) {
          UseTools();
          if (function == META_POLYLINE)
            painter_->drawPolyline(pts.data(), static_cast<int>(pts.size()));
          else
            painter_->drawPolygon(pts.data(), static_cast<int>(pts.size()),
                                  dc_.polyFill == ALTERNATE ? Qt::OddEvenFill : Qt::WindingFill);
        }
        break;
      }
      case META_POLYPOLYGON: {
        // After the number of polygons come all their point counts and then all the points. Two
        // polygons of 3 and 4 points have their lists at words 3 and 9.
        const int polygons = p.s16(0);
        if (polygons < 0 || 2 + 2 * static_cast<qsizetype>(polygons) > p.bytes()) {
          p.fail();
          break;
        }
        QPainterPath path;
        // The fill rule works across everything in one path, so an inner polygon can cut a hole in
        // an outer one; drawn one by one, it would be filled.
        path.setFillRule(dc_.polyFill == ALTERNATE ? Qt::OddEvenFill : Qt::WindingFill);
        qsizetype word = 1 + polygons;
        for (int i = 0; i < polygons && !p.bad(); ++i) {
          const int count = p.s16(1 + i);
          const auto pts = Points(p, word, count);
          word += 2 * static_cast<qsizetype>(std::max(count, 0));
          if (painter_ && !pts.empty())
            path.addPolygon(QPolygonF(QList<QPointF>(pts.begin(), pts.end())));
          path.closeSubpath();
        }
        if (painter_ && !p.bad()) {
          UseTools();
          painter_->drawPath(path);
        }
        break;
      }
      case META_RECTANGLE:
      case META_ELLIPSE:
      case META_INTERSECTCLIPRECT: {
        const QRectF r = MapRect(p.s16(3), p.s16(2), p.s16(1), p.s16(0));
        if (!painter_ || p.bad())
          break;
        if (function == META_INTERSECTCLIPRECT) {
          painter_->setClipRect(r, Qt::IntersectClip);
          break;
        }
        UseTools();
        if (function == META_RECTANGLE)
          painter_->drawRect(r);
        else
          painter_->drawEllipse(r);
        break;
      }
      case META_ROUNDRECT: {
        // These are the full axes of the corner ellipse in logical units, while Qt takes radii in
        // target units: 20 at a scale of 3 gives 30.
        const double h = p.s16(0), w = p.s16(1);
        const QRectF r = MapRect(p.s16(5), p.s16(4), p.s16(3), p.s16(2));
        if (painter_ && !p.bad()) {
          UseTools();
          painter_->drawRoundedRect(r, std::abs(w * ScaleX()) / 2, std::abs(h * ScaleY()) / 2);
        }
        break;
      }
      case META_ARC:
      case META_PIE:
      case META_CHORD:
        ArcShape(p, function);
        break;
      case META_CREATEPENINDIRECT: {
        Object o;
        o.kind = Object::Pen;
        o.pen.style = p.u16(0) & 0x0F;
        o.pen.width = std::max<int>(0, p.s16(1));
        // The width is stored as a point whose y, word 2, is not used, so the colour starts at
        // word 3.
        o.pen.color = ColorRef(p.u32(3));
        if (!p.bad())
          Create(std::move(o));
        break;
      }
      case META_CREATEBRUSHINDIRECT: {
        Object o;
        o.kind = Object::Brush;
        o.brush.style = p.u16(0);
        o.brush.color = ColorRef(p.u32(1));
        o.brush.hatch = p.u16(3);
        if (!p.bad())
          Create(std::move(o));
        break;
      }
      case META_CREATEFONTINDIRECT: {
        auto f = std::make_shared<FontSpec>();
        f->height = p.s16(0);
        f->escapement = p.s16(2);
        f->weight = p.s16(4);
        // Without these flags the record is bad and no object is created. The words for width and
        // orientation, 1 and 3, are not read.
        const uchar* flags = p.span(10, 3);
        if (!flags)
          break;
        f->italic = flags[0] != 0;
        f->underline = flags[1] != 0;
        f->strikeOut = flags[2] != 0;
        // The face name: up to 32 bytes, ended by a zero (or the record).
        const qsizetype avail = std::clamp<qsizetype>(p.bytes() - 18, 0, 32);
        if (const uchar* face = avail > 0 ? p.span(18, avail) : nullptr) {
          qsizetype len = 0;
          while (len < avail && face[len] != 0)
            ++len;
          f->face = QString::fromStdString(
              DecodeText(std::string_view(reinterpret_cast<const char*>(face), static_cast<size_t>(len))));
        }
        Object o;
        o.kind = Object::Font;
        o.font = std::move(f);
        Create(std::move(o));
        break;
      }
      case META_CREATEPALETTE:
      case META_CREATEPATTERNBRUSH:
      case META_DIBCREATEPATTERNBRUSH:
      case META_CREATEREGION: {
        // Not drawn with, but each takes its place in the object table.
        Object o;
        // Leaving one out would shift the indices of objects created later, and the file would
        // select the wrong tools.
        o.kind = Object::Other;
        Create(std::move(o));
        break;
      }
      case META_SELECTOBJECT:
        Select(p.u16(0));
        break;
      case META_DELETEOBJECT:
        Delete(p.u16(0));
        break;
      case META_TEXTOUT: {
        const int count = p.s16(0);
        const uchar* s = p.span(2, count);
        if (!s)
          break;
        // The string is padded to whole words: 5 bytes fill words 1 to 3, so y is word 4 and x
        // word 5.
        const qsizetype after = 1 + (static_cast<qsizetype>(count) + 1) / 2;
        const double y = p.s16(after), x = p.s16(after + 1);
        if (!p.bad())
          Text(x, y, s, count);
        break;
      }
      case META_EXTTEXTOUT: {
        const double y = p.s16(0), x = p.s16(1);
        const int count = p.s16(2);
        const int options = p.u16(3);
        qsizetype offset = 8;
        std::optional<QRectF> rect;
        // The rectangle is in the record only with one of these options, and it moves the string
        // from byte 8 to byte 16. Its corners are stored left and top first.
        if (options & (ETO_OPAQUE | ETO_CLIPPED)) {
          rect = MapRect(p.s16(4), p.s16(5), p.s16(6), p.s16(7));
          offset += 8;
        }
        const uchar* s = p.span(offset, count);
        if (!s || p.bad())
          break;
        if (painter_ && rect) {
          // The save confines the clip to this one text.
          painter_->save();
          if (options & ETO_OPAQUE)
            painter_->fillRect(*rect, dc_.bkColor);
          if (options & ETO_CLIPPED)
            painter_->setClipRect(*rect, Qt::IntersectClip);
        }
        Text(x, y, s, count);
        if (painter_ && rect)
          painter_->restore();
        break;
      }
      case META_STRETCHDIB: {
        // Words 0 to 2, the raster operation and the colour usage, are not read; the bitmap
        // follows the last coordinate at byte 22.
        const double hSrc = p.s16(3), wSrc = p.s16(4), ySrc = p.s16(5), xSrc = p.s16(6);
        const double hDest = p.s16(7), wDest = p.s16(8), yDest = p.s16(9), xDest = p.s16(10);
        if (!p.bad())
          Dib(p, 22, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc);
        break;
      }
      case META_DIBSTRETCHBLT: {
        if (p.bytes() <= 22)
          break;  // the form without a bitmap only fills with a raster operation
        const double hSrc = p.s16(2), wSrc = p.s16(3), ySrc = p.s16(4), xSrc = p.s16(5);
        const double hDest = p.s16(6), wDest = p.s16(7), yDest = p.s16(8), xDest = p.s16(9);
        if (!p.bad())
          Dib(p, 20, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc);
        break;
      }
      case META_DIBBITBLT: {
        if (p.bytes() <= 18)
          break;
        // Source and destination share one size, but Dib takes it in bitmap pixels for the one and
        // in logical units for the other.
        const double ySrc = p.s16(2), xSrc = p.s16(3), h = p.s16(4), w = p.s16(5);
        const double yDest = p.s16(6), xDest = p.s16(7);
        if (!p.bad())
          Dib(p, 16, xDest, yDest, w, h, xSrc, ySrc, w, h);
        break;
      }
      default:
        break;  // records that change nothing we draw
    }
  }

  const uchar* data_;
  qsizetype size_;
  qsizetype first_;
  QPainter* painter_ = nullptr;
  QRectF target_;
  DcState dc_;
  std::vector<DcState> saved_;
  // Counts the open saves made by SAVEDC; the one that Play makes for itself is not included.
  int painterDepth_ = 0;
  std::vector<Object> objects_;
  // std::greater puts the smallest index on top, where the queue's default would give the largest.
  std::priority_queue<int, std::vector<int>, std::greater<int>> free_;
  qint64 dibPixels_ = 0;
};

}  // namespace

// A failure at any step leaves the object invalid, even if it held a good file before, and Play
// then draws nothing.
bool Metafile::Parse(const QByteArray& bytes) {
  valid_ = false;
  bytes_.clear();
  if (bytes.size() > kMaxFileBytes)
    return false;
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const qsizetype size = bytes.size();
  qsizetype pos = 0;
  placeable_ = false;
  QRectF placeableFrame;
  if (size >= 22 && U32(d) == kPlaceableKey) {
    placeable_ = true;
    const int16_t left = static_cast<int16_t>(U16(d + 6)), top = static_cast<int16_t>(U16(d + 8));
    const int16_t right = static_cast<int16_t>(U16(d + 10)), bottom = static_cast<int16_t>(U16(d + 12));
    placeableFrame = QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
    pos = 22;
  }
  // The metafile header: type 1 (memory) or 2 (disk), nine words long.
  if (size - pos < 18)
    return false;
  const uint16_t type = U16(d + pos);
  const uint16_t headerWords = U16(d + pos + 2);
  if ((type != 1 && type != 2) || headerWords != 9)
    return false;
  objectCount_ = U16(d + pos + 10);
  firstRecord_ = pos + 18;

  // The scan has to come before the choice of the frame, because it supplies both the first window
  // and the bounding box.
  Player scan(bytes, firstRecord_, objectCount_);
  if (!scan.Scan())
    return false;

  // Each choice has two non-zero sides, so playing starts with a window that can be divided by.
  // The extent of a mirrored window stays negative: with origin 0, extent -100 and a target 200
  // wide, x = -50 lands at 100.
  if (placeable_ && placeableFrame.width() != 0 && placeableFrame.height() != 0)
    frame_ = placeableFrame;
  else if (scan.sawWindowExt)
    frame_ = QRectF(scan.firstOrgX, scan.firstOrgY, scan.firstExtX, scan.firstExtY);
  else if (scan.sawPoint && scan.maxX > scan.minX && scan.maxY > scan.minY)
    frame_ = QRectF(QPointF(scan.minX, scan.minY), QPointF(scan.maxX, scan.maxY));
  else
    frame_ = QRectF(0, 0, 1, 1);
  bytes_ = bytes;
  valid_ = true;
  return true;
}

void Metafile::Play(QPainter& painter, const QRectF& target) const {
  if (!valid_ || target.isEmpty())
    return;
  // A new player each time starts from default tools and an empty object table, so the picture can
  // be played again and again.
  Player player(bytes_, firstRecord_, objectCount_);
  player.Play(painter, target, frame_);
}

}  // namespace peldo
