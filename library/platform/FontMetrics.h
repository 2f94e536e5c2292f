// Text metrics read once from the font files, the one source every surface
// measures with: the recording surface, the preview, the PNG and PDF
// printers and the CUPS queues.
//
// A face is found the way the rest of the system finds it (fontconfig
// resolves "Arial", "Times New Roman", "Courier New" to the metric-compatible
// Liberation faces) and read with FreeType: its character map, its advance
// widths in font units, ascender and descender. A table per face and pixel
// size then gives advances in 1/64 pixel, scaled exactly as FreeType scales
// unhinted outlines, so that a width measured here equals what Qt measures
// for the same unhinted, unkerned font: texts keep the positions they had.
//
// Texts are not shaped: glyphs follow one another at their advances, which
// is how the Liberation faces lay out anyway (they have no ligatures).
//
// A character the face lacks is shown, as Qt shows it, in the first face
// fontconfig offers for it in its order for the face, and measured with
// that face's advance. A character no installed face has is shown as the
// replacement character U+FFFD on every surface (so a text never shows the
// empty glyph .notdef, which every face draws its own way).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace peldo {

class FontFace;

// A glyph of a face.
struct FaceGlyph {
  const FontFace* face = nullptr;
  uint16_t glyph = 0;
};

// One face of one font file.
class FontFace {
 public:
  // The face that stands for a family name and a style; never null (a name
  // the system does not know gives its default face, as it does everywhere).
  // Faces live until the process ends. 'substituted' tells whether the face
  // is another than the one asked for: neither the family itself nor one
  // that fontconfig names as its equal (Arial's metric twin Liberation
  // Sans), but a default that only stands in.
  static const FontFace& Resolve(const std::string& family, bool bold, bool italic,
                                 bool* substituted = nullptr);
  // The empty face that stands in where fontconfig finds no face at all:
  // it has no glyphs, so every text would come out blank.
  bool Missing() const { return path_.empty(); }
  const std::string& family() const { return family_; }

  const std::string& path() const { return path_; }
  int faceIndex() const { return faceIndex_; }
  int unitsPerEm() const { return unitsPerEm_; }
  int ascender() const { return ascender_; }     // font units, positive up
  int descender() const { return descender_; }   // font units, negative
  const std::string& postScriptName() const { return psName_; }
  int bbox(int i) const { return bbox_[i]; }      // xMin, yMin, xMax, yMax
  int capHeight() const { return capHeight_; }
  double italicAngle() const { return italicAngle_; }
  bool fixedPitch() const { return fixedPitch_; }
  bool cffOutlines() const { return cff_; }  // OpenType with CFF outlines
  bool serif() const { return serif_; }
  int underlinePosition() const { return underlinePosition_; }  // font units
  int underlineThickness() const { return underlineThickness_; }
  int strikeoutPosition() const { return strikeoutPosition_; }
  int strikeoutSize() const { return strikeoutSize_; }
  int glyphCount() const { return static_cast<int>(advances_.size()); }
  // FreeType's scale of one face unit to 16.16 pixels at a pixel size.
  long scaleFor(int pixelSize) const;

  // The glyph of a code point, 0 (.notdef) where the face has none.
  uint16_t glyph(char32_t c) const {
    if (c < kDirect)
      return direct_[c];
    return glyphSlow(c);
  }
  // The glyph that shows c: the face's own, else another face's (see
  // above); glyph 0 only for a face that has not even a replacement.
  FaceGlyph Find(char32_t c) const {
    const uint16_t g = glyph(c);
    if (g != 0)
      return {this, g};
    return FindElsewhere(c);
  }
  // True when no installed face has c: it is shown as U+FFFD.
  bool Replaced(char32_t c) const;
  uint16_t advanceUnits(uint16_t glyph) const {
    return glyph < advances_.size() ? advances_[glyph] : 0;
  }
  // The left side bearing and the right side bearing of a glyph's outline, in
  // font units; negative where ink reaches out of the advance.
  void bearings(uint16_t glyph, int& left, int& right) const;
  // Whether the ink of this face's glyph for an ASCII character starts at or
  // right of its origin, and ends at or left of its advance: its bearings
  // are not negative. Kept as bits once read, for the first and the last
  // character of every text a printer draws in a box.
  bool inkStartsWithin(unsigned char ascii) const { return InkBit(ascii, inkStarts_); }
  bool inkEndsWithin(unsigned char ascii) const { return InkBit(ascii, inkEnds_); }

  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;
  ~FontFace();

 private:
  FontFace() = default;
  // The face of a file, loaded at its first use; null when it cannot be.
  static const FontFace* ForFile(const std::string& path, int index);
  bool Load(const std::string& path, int index);
  uint16_t glyphSlow(char32_t c) const;
  FaceGlyph FindElsewhere(char32_t c) const;
  struct Fallback {
    FaceGlyph glyph;
    bool replaced = false;
  };
  Fallback FallbackFor(char32_t c) const;
  using InkBits = std::array<std::atomic<uint64_t>, 2>;
  bool InkBit(unsigned char ascii, const InkBits& bits) const {
    const uint64_t bit = uint64_t{1} << (ascii & 63);
    const size_t word = (ascii >> 6) & 1;
    if (!(inkRead_[word].load(std::memory_order_acquire) & bit))
      ReadInk(ascii);
    return bits[word].load(std::memory_order_relaxed) & bit;
  }
  void ReadInk(unsigned char ascii) const;

  static constexpr char32_t kDirect = 0x180;  // Latin-1 and Latin Extended-A

  void* face_ = nullptr;  // FT_Face
  std::string path_;
  int faceIndex_ = 0;
  int unitsPerEm_ = 2048;
  int ascender_ = 0;
  int descender_ = 0;
  std::string psName_;
  std::array<int, 4> bbox_{};
  int capHeight_ = 0;
  double italicAngle_ = 0;
  bool fixedPitch_ = false;
  bool cff_ = false;
  bool serif_ = false;
  int underlinePosition_ = 0;
  int underlineThickness_ = 0;
  int strikeoutPosition_ = 0;
  int strikeoutSize_ = 0;
  std::array<uint16_t, kDirect> direct_{};
  std::vector<uint16_t> advances_;
  mutable std::unordered_map<char32_t, uint16_t> glyphs_;
  // Fallback: fontconfig's faces in its order for this one (an FcFontSet,
  // read once), and what was found for each character the face lacks.
  std::string family_;
  bool bold_ = false;
  bool italic_ = false;
  mutable void* fallbackFaces_ = nullptr;
  mutable std::unordered_map<char32_t, Fallback> fallbacks_;
  // The bearings of each glyph once read: 0 while unknown, else 1 << 32 and
  // the two 16-bit values. Read without the lock: every text a printer
  // clips asks for two of them.
  mutable std::vector<std::atomic<uint64_t>> bearings_;
  // By ASCII character: whether its bearings are read, and which are not
  // negative; a bit of inkRead_ is set after the other two.
  mutable InkBits inkRead_{};
  mutable InkBits inkStarts_{};
  mutable InkBits inkEnds_{};
};

// Decodes UTF-8 as the rest of the system reads it; a sequence that is not
// UTF-8 yields U+FFFD per bad byte, as Qt's decoder does.
template <typename Fn>
void ForEachCodePoint(std::string_view text, Fn&& fn);

// The advances of one face at one pixel size.
class FontMetrics {
 public:
  // The table of a face at a size in pixels (the em, as a font's negative
  // height gives it); shared and kept for the process.
  static const FontMetrics& Get(const FontFace& face, int pixelSize);
  static const FontMetrics& Get(const std::string& family, int styles, int pixelSize);

  const FontFace& face() const { return *face_; }
  int pixelSize() const { return pixelSize_; }

  // Ascent and descent in 1/64 pixel as FreeType scales them, and the cell:
  // each rounded up to whole pixels, their sum the height of every text.
  int64_t ascent64() const { return ascent64_; }
  int64_t descent64() const { return descent64_; }
  int ascentPx() const { return ascentPx_; }
  int descentPx() const { return descentPx_; }
  int heightPx() const { return ascentPx_ + descentPx_; }

  // Advance of a glyph in 1/64 pixel.
  int64_t advance64(uint16_t glyph) const;
  // Advance of a code point in 1/64 pixel, in the face that shows it.
  int64_t charAdvance64(char32_t c) const {
    if (c < kDirect)
      return direct_[c] >= 0 ? direct_[c] : foreignAdvance64(c);
    const uint16_t g = face_->glyph(c);
    if (g != 0)
      return advance64(g);
    return foreignAdvance64(c);
  }
  // Where a character's ink starts and ends from its origin, in 1/64 pixel
  // (a blank's: its advance), in the face that shows it.
  void inkSpan64(char32_t c, int64_t& left, int64_t& right) const;
  // The sum of the advances of a UTF-8 text, in 1/64 pixel.
  int64_t textWidth64(std::string_view text) const;
  // That width rounded to whole pixels, a half up.
  int textWidthPx(std::string_view text) const { return static_cast<int>((textWidth64(text) + 32) >> 6); }

  // Underline and strike-out lines in 1/64 pixel: offset below the baseline
  // (strike-out: above it) and thickness, at least one pixel thick.
  int64_t underlineOffset64() const;
  int64_t strikeoutOffset64() const;
  int64_t lineThickness64() const;

 private:
  FontMetrics(const FontFace& face, int pixelSize);
  int64_t foreignAdvance64(char32_t c) const;
  static constexpr char32_t kDirect = 0x100;

  const FontFace* face_;
  int pixelSize_;
  long scale_;  // 16.16
  int64_t ascent64_ = 0;
  int64_t descent64_ = 0;
  int ascentPx_ = 0;
  int descentPx_ = 0;
  std::array<int32_t, kDirect> direct_{};  // -1: shown by another face
};

// ---- inline ------------------------------------------------------------------

// The code point that starts at byte 'at', which moves past it.
inline char32_t NextCodePoint(std::string_view text, size_t& at) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  const size_t left = text.size() - at;
  const unsigned char b = *p;
  if (b < 0x80) {
    ++at;
    return b;
  }
  size_t len = 0;
  char32_t c = 0;
  char32_t min = 0;
  if ((b & 0xE0) == 0xC0) {
    len = 2, c = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3, c = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4, c = b & 0x07, min = 0x10000;
  }
  bool ok = len > 0 && left >= len;
  for (size_t i = 1; ok && i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80)
      ok = false;
    else
      c = (c << 6) | (p[i] & 0x3F);
  }
  if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
    ok = false;
  if (!ok) {
    ++at;
    return 0xFFFD;
  }
  at += len;
  return c;
}

template <typename Fn>
void ForEachCodePoint(std::string_view text, Fn&& fn) {
  size_t at = 0;
  while (at < text.size())
    fn(NextCodePoint(text, at));
}

}  // namespace peldo
