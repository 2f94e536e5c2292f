// A small player of Windows metafiles (WMF) onto a QPainter.
//
// It knows the records that drawings made by ordinary programs use: the
// placeable header, window and viewport setup, map modes, lines, polygons,
// rectangles, ellipses, arcs, pens, brushes, fonts, text, saved states and
// device-independent bitmaps. Every record's size, every count and every
// object index is checked against the file before anything is drawn: a file
// that lies about them is refused whole, and an unknown record is passed over.
#pragma once

#include <QByteArray>
#include <QRectF>

class QPainter;

namespace peldo {

class Metafile {
 public:
  // Takes the file's bytes. False when they are no metafile or do not hold
  // together (a record past the end, a count larger than its record, ...).
  bool Parse(const QByteArray& bytes);
  bool Valid() const { return valid_; }

  // Plays the metafile scaled into 'target' (device coordinates of the
  // painter), clipped to it. The painter's state is restored afterwards.
  void Play(QPainter& painter, const QRectF& target) const;

  // The largest file taken at all.
  static constexpr qsizetype kMaxFileBytes = 64 * 1024 * 1024;

 private:
  QByteArray bytes_;
  bool valid_ = false;
  bool placeable_ = false;
  QRectF frame_;     // logical frame of the picture (placeable header or scan)
  qsizetype firstRecord_ = 0;
  int objectCount_ = 0;
};

}  // namespace peldo
