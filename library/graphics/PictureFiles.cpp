#include "graphics/PictureFiles.h"

#include "graphics/RasterCanvas.h"
#include "graphics/Wmf.h"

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

// A picture's file, decoded.
class PictureFile : public PictureImage {
 public:
  bool Load(const std::string& path) override;
  bool LackedMemory() const override { return lackedMemory_; }
  void Clear() override;
  bool Empty() const override { return kind_ == Kind::None; }
  bool SetSize(int widthPx, int heightPx) override;
  void Draw(Canvas& canvas, int x, int y) override;

 private:
  bool LoadFile(const std::string& path);

  Kind kind_ = Kind::None;
  QImage image_;      // bitmap or icon
  Metafile metafile_;
  int widthPx_ = 0;   // the size given by SetSize; 0 before
  int heightPx_ = 0;
  bool lackedMemory_ = false;  // the last Load failed for want of memory
};

bool PictureFile::Load(const std::string& path) {
  Clear();
  try {
    return LoadFile(path);
  } catch (const std::bad_alloc&) {
    Clear();
    lackedMemory_ = true;
    return false;
  }
}

bool PictureFile::LoadFile(const std::string& path) {
  const QString file = QString::fromStdString(path);
  const QString ext = QFileInfo(file).suffix().toLower();
  if (ext == QLatin1String("bmp") || ext == QLatin1String("ico")) {
    const bool icon = ext == QLatin1String("ico");
    QImage image = ReadImage(file, icon ? "ico" : "bmp", lackedMemory_);
    if (image.isNull())
      return false;
    image_ = std::move(image);
    kind_ = icon ? Kind::Icon : Kind::Bitmap;
    return true;
  }
  if (ext == QLatin1String("wmf")) {
    QByteArray bytes;
    if (!ReadFile(file, Metafile::kMaxFileBytes, bytes) || !metafile_.Parse(bytes))
      return false;
    kind_ = Kind::Metafile;
    return true;
  }
  return false;
}

void PictureFile::Clear() {
  kind_ = Kind::None;
  image_ = QImage();
  metafile_ = Metafile();
  widthPx_ = heightPx_ = 0;
  lackedMemory_ = false;
}

bool PictureFile::SetSize(int widthPx, int heightPx) {
  if (kind_ == Kind::None || kind_ == Kind::Icon)
    return false;  // an icon keeps its own size
  if (!SaneSize(widthPx, heightPx))
    return false;
  widthPx_ = widthPx;
  heightPx_ = heightPx;
  return true;
}

void PictureFile::Draw(Canvas& canvas, int x, int y) {
  switch (kind_) {
    case Kind::None:
      return;
    case Kind::Icon:
      canvas.drawImage(x, y, image_);
      return;
    case Kind::Bitmap: {
      if (widthPx_ == 0) {
        canvas.drawImage(x, y, image_);
        return;
      }
      // Cut or extended, never scaled: one bitmap pixel per device pixel,
      // white where the bitmap does not reach.
      const int w = std::min(widthPx_, image_.width());
      const int h = std::min(heightPx_, image_.height());
      canvas.fillRect(x, y, x + widthPx_, y + heightPx_);
      if (w == image_.width() && h == image_.height())
        canvas.drawImage(x, y, image_);
      else
        canvas.drawImage(x, y, image_.copy(0, 0, w, h));
      return;
    }
    case Kind::Metafile: {
      // A metafile has no size in pixels of its own: it plays once given one.
      QPainter* p = widthPx_ > 0 ? PreparedPainter(canvas) : nullptr;
      if (p)
        metafile_.Play(*p, QRectF(QPointF(x, y), QSizeF(widthPx_, heightPx_)));
      return;
    }
  }
}

}  // namespace

std::unique_ptr<PictureImage> NewPictureFile() { return std::make_unique<PictureFile>(); }

}  // namespace peldo
