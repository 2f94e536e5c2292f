// The drawing surface every pass draws on: the printer, the hidden recording
// surface and the preview image. It keeps its own current point, a font with
// a resolution of its own, a black one-pixel pen and a white solid brush that
// no command changes, and draws through a backend: the PDF printer's pages,
// or an image of the graphics part (platform/Graphics.h).
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QImage;
class QPainter;

namespace peldo {

class FontMetrics;

enum FontStyle : int {
  fsBold = 1,
  fsItalic = 2,
  fsUnderline = 4,
  fsStrikeOut = 8,
};

// a * b / c rounded to the nearest integer, a half away from zero.
int MulDiv(int a, int b, int c);

// A font as the engine sees it: face, styles, colour, and a height in pixels
// tied to a size in points through its pixels per inch.
//   height = -(size * ppi / 72), size = -(height * 72 / ppi)
// A negative height is the character height without internal leading.
class Font {
 public:
  Font();  // Arial, 10 points at 96 pixels per inch, no style, black.

  const std::string& name() const { return name_; }
  void setName(const std::string& name);  // at most 31 bytes are kept

  int styles() const { return styles_; }
  void setStyles(int styles) { styles_ = styles; }
  bool bold() const { return styles_ & fsBold; }
  bool italic() const { return styles_ & fsItalic; }
  bool underline() const { return styles_ & fsUnderline; }
  bool strikeOut() const { return styles_ & fsStrikeOut; }

  // 0xRRGGBB.
  uint32_t color() const { return color_; }
  void setColor(uint32_t rgb) { color_ = rgb; }

  int pixelsPerInch() const { return pixelsPerInch_; }
  // Changes the resolution; the height in pixels stays.
  void setPixelsPerInch(int ppi) { pixelsPerInch_ = ppi > 0 ? ppi : 1; }

  int height() const { return height_; }
  void setHeight(int h) { height_ = h; }

  int size() const;           // points, from the height
  void setSize(int points);   // sets the height

  // Copies face, styles, colour and size; keeps this font's resolution.
  void assign(const Font& other);

  // The em size in device pixels that the font is drawn and measured at:
  // a negative height leaves out the internal leading.
  int pixelSize() const;

  bool operator==(const Font& o) const = default;

 private:
  std::string name_;
  int styles_ = 0;
  uint32_t color_ = 0x000000;
  int pixelsPerInch_ = 96;
  int height_ = -13;
};

// A text as a canvas hands it to a backend, in device pixels with the
// canvas's origin applied.
struct TextRun {
  const FontMetrics* metrics = nullptr;  // the font at the layout resolution
  const Font* font = nullptr;            // the same font
  // From the layout resolution to the device's (1 but in the preview),
  // the ascent at the device (rounded) and the baseline below the cell's
  // top (unrounded).
  double scale = 1.0;
  int ascent = 0;
  double baseline = 0;
  uint32_t color = 0;
  bool underline = false;
  bool strikeOut = false;
  int x = 0;        // left edge of the text
  int y = 0;        // top of its cell; the baseline lies metrics' ascent below
  int widthPx = 0;  // its advance width
  std::string_view text;
  // The ground painted white first (right and bottom outside it), and
  // whether the text is cut to it.
  bool ground = false;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool clip = false;
};

// What a canvas draws on: the pages of the PDF writer, or an image painted by
// Qt. Coordinates are device pixels with the canvas's origin applied; the pen
// is black and one pixel wide, grounds and fills are white.
class CanvasBackend {
 public:
  virtual ~CanvasBackend() = default;
  // The canvas's origin, for a backend that draws relative to it.
  virtual void SetOrigin(int /*x*/, int /*y*/) {}
  // Ends what the backend keeps open so that its result can be read.
  virtual void Flush() {}
  virtual void Line(int x0, int y0, int x1, int y1) = 0;
  // Outlined with the pen and filled white: the rectangle or the ellipse
  // inscribed in it (right and bottom outside it).
  virtual void Shape(int left, int top, int right, int bottom, bool ellipse) = 0;
  virtual void FillWhite(int left, int top, int right, int bottom) = 0;
  virtual void Text(const TextRun& run) = 0;
  virtual void Image(int x, int y, const QImage& image) = 0;
  // A painter for pictures that paint themselves (metafiles), device pixels
  // from the page's corner; null when there is none.
  virtual QPainter* Painter() = 0;
};

class Canvas {
 public:
  // A canvas that measures but draws nothing until it is given a backend
  // (the hidden recording surface draws nothing ever).
  Canvas(int pixPerInchX, int pixPerInchY);
  // Draws through 'backend' (someone else's, the printer switches it per
  // document); null draws nothing.
  void setBackend(CanvasBackend* backend);
  CanvasBackend* backend() const { return backend_; }
  virtual ~Canvas();

  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // The device's logical pixels per inch (what the device context answers).
  int pixPerInchX() const { return ppiX_; }
  int pixPerInchY() const { return ppiY_; }
  void setPixPerInch(int x, int y) { ppiX_ = x; ppiY_ = y; }

  // True when drawing reaches a device.
  bool drawsSomething() const { return backend_ != nullptr; }

  // The pen's current point, in device pixels.
  void moveTo(int x, int y) { penX_ = x; penY_ = y; }
  int penX() const { return penX_; }
  int penY() const { return penY_; }

  // A line from the current point to (x, y); the current point goes there.
  void lineTo(int x, int y);
  // Text with its top-left corner at (x, y), character cells painted with the
  // brush; the current point moves to (x + width, y).
  void textOut(int x, int y, std::string_view text);
  // Fills the rectangle with the brush, then draws the text at (x, y) clipped
  // to the rectangle. The current point does not move.
  void textRect(int left, int top, int right, int bottom, int x, int y, std::string_view text);
  // The same for a text whose width, as textWidth gives it, is known.
  void textRect(int left, int top, int right, int bottom, int x, int y, std::string_view text,
                int widthPx);
  // Advance width in device pixels; the cell height (ascent + descent, each
  // rounded up) is the same for every text of a font.
  int textWidth(std::string_view text);
  int textHeight(std::string_view text);
  // The text as the canvas reads it (a bad byte of UTF-8 is U+FFFD), and
  // where each of its UTF-16 units begins from the text's left edge, then
  // where it ends: the widths of its prefixes as textWidth measures them.
  void textEdges(std::string_view text, QString& units, std::vector<int>& edgesPx);
  int textAscent();

  // Outlined with the pen and filled with the brush; right and bottom are
  // outside, as with every rectangle here.
  void rectangle(int left, int top, int right, int bottom);
  void ellipse(int left, int top, int right, int bottom);
  void fillRect(int left, int top, int right, int bottom);
  // An image at its own size with its top-left corner at (x, y).
  void drawImage(int x, int y, const QImage& image);

  Font& font() { return font_; }
  const Font& font() const { return font_; }
  void setFont(const Font& f);
  // Call after changing font() in place.
  void fontChanged();

  // The resolution at which texts are laid out: widths, cells and cuts are
  // those of the font at this resolution, scaled to the canvas, so that the
  // preview cuts and aligns texts as the printer does. 0 (the default) lays
  // out at the canvas font's own resolution.
  void setLayoutResolution(int ppi) {
    if (ppi != layoutPpi_) {
      layoutPpi_ = ppi;
      metrics_ = nullptr;
    }
  }
  int layoutResolution() const { return layoutPpi_; }
  // The font at the layout resolution: what texts are measured and drawn in.
  const Font& layoutFont();

  // The device origin of page coordinate (0, 0), in device pixels.
  void setOrigin(int x, int y);
  int originX() const { return originX_; }
  int originY() const { return originY_; }

  // Ends what the backend keeps open, so that its image can be shown.
  void flush();

 private:
  // The cell metrics of one font, shared by every canvas.
  struct FontMetricsEntry;

  const FontMetricsEntry& metrics();
  bool inkWithinAdvances(std::string_view text);
  TextRun Run(int x, int y, std::string_view text, int widthPx);

  CanvasBackend* backend_ = nullptr;
  int ppiX_;
  int ppiY_;
  int penX_ = 0;
  int penY_ = 0;
  int originX_ = 0;
  int originY_ = 0;
  int layoutPpi_ = 0;
  Font font_;
  const FontMetricsEntry* metrics_ = nullptr;  // of font_, from the shared cache
  std::shared_ptr<const FontMetricsEntry> metricsHold_;
};

}  // namespace peldo
