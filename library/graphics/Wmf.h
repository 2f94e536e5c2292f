// A small player of Windows metafiles (WMF) onto a QPainter.
//
// It knows the records that drawings made by ordinary programs use: the
// placeable header, the window (origin, extent, offset, scale), the
// isotropic map mode, lines, polygons, rectangles, ellipses, arcs, pens,
// brushes, fonts, text, clipping rectangles, saved states and
// device-independent bitmaps. The picture's frame (the placeable header's
// box, else the first window, else the extent of what it draws) is mapped
// onto the target rectangle; viewport records are passed over, the target
// being the viewport. Every record's size and every count is checked against
// the file before anything is drawn, and a file that lies about them is
// refused whole; an unknown record, or an object index that names nothing,
// is passed over. The object table and the saved states are bounded.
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
