#include "platform/Picture.h"

#include "platform/Canvas.h"
#include "platform/Wmf.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace peldo {

namespace {

enum class Kind { None, Bitmap, Icon, Metafile };

// Larger pictures are of no use on a page; a header that claims more is
// taken for a broken or hostile file.
constexpr int64_t kMaxPixels = 64LL * 1024 * 1024;
constexpr int kMaxSide = 32767;  // device coordinates are 16-bit
constexpr int kAllocationLimitMb = 512;

bool SaneSize(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         width * height <= kMaxPixels;
}

constexpr qint64 kMaxFileBytes = kMaxPixels * 4 + 64 * 1024;

uint32_t U32(const uchar* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t U16(const uchar* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A bitmap file whose uncompressed rows are not all there is cut short; the
// image reader would paint the missing rows in some colour of its own.
bool BitmapComplete(const QByteArray& bytes) {
  const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
  const qint64 size = bytes.size();
  if (size < 26 || d[0] != 'B' || d[1] != 'M')
    return false;
  const uint64_t offBits = U32(d + 10);
  const uint32_t headerSize = U32(d + 14);
  int64_t w = 0, h = 0;
  uint32_t bits = 0, compression = 0;
  if (headerSize == 12) {
    w = U16(d + 18);
    h = static_cast<int16_t>(U16(d + 20));
    bits = U16(d + 24);
  } else {
    if (size < 54 || headerSize < 40)
      return false;
    w = static_cast<int32_t>(U32(d + 18));
    h = static_cast<int32_t>(U32(d + 22));
    bits = U16(d + 28);
    compression = U32(d + 30);
  }
  const int64_t absH = h < 0 ? -h : h;
  if (!SaneSize(w, absH) || bits == 0 || bits > 32)
    return false;
  if (compression == 0 || compression == 3 || compression == 6) {
    const uint64_t stride = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
    return offBits + stride * static_cast<uint64_t>(absH) <= static_cast<uint64_t>(size);
  }
  return offBits < static_cast<uint64_t>(size);  // run-length data, checked by the reader
}

// The whole of a regular file of at most maxBytes. Devices and pipes are
// refused: they could block or never end.
bool ReadFile(const QString& path, qint64 maxBytes, QByteArray& bytes) {
  if (!QFileInfo(path).isFile())
    return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes)
    return false;
  bytes.clear();
  char chunk[65536];
  qint64 n;
  while ((n = file.read(chunk, sizeof chunk)) > 0) {
    if (bytes.size() + n > maxBytes)
      return false;  // grew while read
    bytes.append(chunk, n);
  }
  return n == 0;
}

// Whether an image of this size could be had now: a decoder that gives up
// on a sane header lacked the memory, not the data.
bool MemoryFor(const QSize& size) {
  try {
    return !QImage(size, QImage::Format_ARGB32).isNull();
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Reads an image in exactly the given format: the header is checked before
// any pixel memory is taken. 'lackedMemory' tells a sound file that could
// not be decoded for want of memory from one that is damaged.
QImage ReadImage(const QString& path, const char* format, bool& lackedMemory) {
  QByteArray bytes;
  if (!ReadFile(path, kMaxFileBytes, bytes))
    return {};
  if (std::strcmp(format, "bmp") == 0 && !BitmapComplete(bytes))
    return {};
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer, format);
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  reader.setAllocationLimit(kAllocationLimitMb);
  if (!reader.canRead())
    return {};
  const QSize size = reader.size();
  if (size.isValid() && !SaneSize(size.width(), size.height()))
    return {};
  QImage image = reader.read();
  if (image.isNull()) {
    lackedMemory = size.isValid() && !MemoryFor(size);
    return {};
  }
  if (!SaneSize(image.width(), image.height()))
    return {};
  return image;
}

}  // namespace

struct Picture::Impl {
  Kind kind = Kind::None;
  QImage image;      // bitmap or icon
  Metafile metafile;
  int widthPx = 0;   // the size given by SetSize; 0 before
  int heightPx = 0;
  bool lackedMemory = false;  // the last Load failed for want of memory
};

Picture::Picture() : d(std::make_unique<Impl>()) {}
Picture::~Picture() = default;

bool Picture::Load(const std::string& path) {
  Clear();
  try {
    return LoadFile(path);
  } catch (const std::bad_alloc&) {
    Clear();
    d->lackedMemory = true;
    return false;
  }
}

bool Picture::LackedMemory() const { return d->lackedMemory; }

bool Picture::LoadFile(const std::string& path) {
  const QString file = QString::fromStdString(path);
  const QString ext = QFileInfo(file).suffix().toLower();
  if (ext == QLatin1String("bmp") || ext == QLatin1String("ico")) {
    const bool icon = ext == QLatin1String("ico");
    QImage image = ReadImage(file, icon ? "ico" : "bmp", d->lackedMemory);
    if (image.isNull())
      return false;
    d->image = std::move(image);
    d->kind = icon ? Kind::Icon : Kind::Bitmap;
    return true;
  }
  if (ext == QLatin1String("wmf")) {
    QByteArray bytes;
    if (!ReadFile(file, Metafile::kMaxFileBytes, bytes) || !d->metafile.Parse(bytes))
      return false;
    d->kind = Kind::Metafile;
    return true;
  }
  return false;
}

void Picture::Clear() {
  d->kind = Kind::None;
  d->image = QImage();
  d->metafile = Metafile();
  d->widthPx = d->heightPx = 0;
  d->lackedMemory = false;
}

bool Picture::Empty() const { return d->kind == Kind::None; }

bool Picture::SetSize(int widthPx, int heightPx) {
  if (d->kind == Kind::None || d->kind == Kind::Icon)
    return false;  // an icon keeps its own size
  if (!SaneSize(widthPx, heightPx))
    return false;
  d->widthPx = widthPx;
  d->heightPx = heightPx;
  return true;
}

void Picture::Draw(Canvas& canvas, int x, int y) {
  if (!canvas.drawsSomething())
    return;
  switch (d->kind) {
    case Kind::None:
      return;
    case Kind::Icon:
      canvas.drawImage(x, y, d->image);
      return;
    case Kind::Bitmap: {
      if (d->widthPx == 0) {
        canvas.drawImage(x, y, d->image);
        return;
      }
      // Cut or extended, never scaled: one bitmap pixel per device pixel,
      // white where the bitmap does not reach.
      const int w = std::min(d->widthPx, d->image.width());
      const int h = std::min(d->heightPx, d->image.height());
      canvas.fillRect(x, y, x + d->widthPx, y + d->heightPx);
      if (w == d->image.width() && h == d->image.height())
        canvas.drawImage(x, y, d->image);
      else
        canvas.drawImage(x, y, d->image.copy(0, 0, w, h));
      return;
    }
    case Kind::Metafile: {
      // A metafile has no size in pixels of its own: it plays once given one.
      QPainter* p = d->widthPx > 0 ? canvas.painter() : nullptr;
      if (p)
        d->metafile.Play(*p, QRectF(QPointF(x, y), QSizeF(d->widthPx, d->heightPx)));
      return;
    }
  }
}

}  // namespace peldo
