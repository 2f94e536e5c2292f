#include "platform/FontMetrics.h"

#include "platform/FontMatchCache.h"

#include "platform/Canvas.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_FONT_FORMATS_H

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

namespace peldo {

namespace {

// Larger em sizes are of no use on a page (and Qt's metrics overflow past
// 16384 pixels).
constexpr int kMaxPixelSize = 16000;

// Recursive: a face's fallback is found, and loaded, while the metrics of
// the face that lacks the character are being built.
std::recursive_mutex& Lock() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

using Hold = std::lock_guard<std::recursive_mutex>;

FT_Library Library() {
  // Never destroyed: faces live until the process ends.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0)
      l = nullptr;
    return l;
  }();
  return lib;
}

// Whether the family fontconfig matched is the one asked for, or one its
// configuration binds strongly to it (the metric-compatible twins); a
// default it fell back on is bound weakly.
bool BoundStrongly(FcPattern* asked, FcPattern* match) {
  FcChar8* matched = nullptr;
  if (FcPatternGetString(match, FC_FAMILY, 0, &matched) != FcResultMatch || !matched)
    return false;
  FcValue value;
  FcValueBinding binding;
  for (int i = 0; FcPatternGetWithBinding(asked, FC_FAMILY, i, &value, &binding) == FcResultMatch;
       ++i) {
    if (value.type == FcTypeString && binding != FcValueBindingWeak &&
        FcStrCmpIgnoreCase(value.u.s, matched) == 0)
      return true;
  }
  return false;
}

// The file fontconfig chooses for a family and style, as Qt chooses it; a
// choice of an earlier process while nothing fontconfig reads has changed
// (platform/FontMatchCache.h), so that a small job need not load its
// configuration at all.
bool MatchFile(const std::string& family, bool bold, bool italic, std::string& path, int& index,
               bool* sameFamily = nullptr) {
  FontMatchCache& cache = FontMatchCache::Global();
  const std::string environment = FontMatchCache::Environment(FcGetVersion());
  FontMatch kept;
  if (cache.Find(family, bold, italic, environment, kept)) {
    path = kept.path;
    index = kept.index;
    if (sameFamily)
      *sameFamily = kept.sameFamily;
    return true;
  }
  FcPattern* pattern = FcPatternCreate();
  if (!pattern)
    return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  const bool same = match && BoundStrongly(pattern, match);
  FcPatternDestroy(pattern);
  if (!match)
    return false;
  FcChar8* file = nullptr;
  int idx = 0;
  const bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &idx) != FcResultMatch)
      idx = 0;
    index = idx;
    if (sameFamily)
      *sameFamily = same;
    std::vector<std::string> watched = FontMatchCache::WatchedByFontconfig();
    watched.push_back(path);
    cache.Remember(family, bold, italic, environment, watched, FontMatch{path, index, same});
  }
  FcPatternDestroy(match);
  return ok;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

// ---- FontFace ------------------------------------------------------------------

FontFace::~FontFace() {
  if (face_)
    FT_Done_Face(static_cast<FT_Face>(face_));
}

bool FontFace::Load(const std::string& path, int index) {
  FT_Library lib = Library();
  FT_Face face = nullptr;
  if (!lib || FT_New_Face(lib, path.c_str(), index, &face) != 0)
    return false;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    FT_Done_Face(face);
    return false;
  }
  face_ = face;
  path_ = path;
  faceIndex_ = index;
  unitsPerEm_ = face->units_per_EM;
  ascender_ = face->ascender;
  descender_ = face->descender;
  if (const char* ps = FT_Get_Postscript_Name(face))
    psName_ = ps;
  if (face->family_name)
    family_ = face->family_name;
  bold_ = face->style_flags & FT_STYLE_FLAG_BOLD;
  italic_ = face->style_flags & FT_STYLE_FLAG_ITALIC;
  if (psName_.empty())
    psName_ = "Font";
  bbox_ = {static_cast<int>(face->bbox.xMin), static_cast<int>(face->bbox.yMin),
           static_cast<int>(face->bbox.xMax), static_cast<int>(face->bbox.yMax)};
  fixedPitch_ = FT_IS_FIXED_WIDTH(face);
  if (const char* format = FT_Get_Font_Format(face))
    cff_ = std::string(format) == "CFF";
  underlinePosition_ = face->underline_position;
  underlineThickness_ = face->underline_thickness;
  capHeight_ = ascender_;
  strikeoutPosition_ = unitsPerEm_ / 4;
  strikeoutSize_ = underlineThickness_;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    if (os2->version >= 2 && os2->sCapHeight > 0)
      capHeight_ = os2->sCapHeight;
    strikeoutPosition_ = os2->yStrikeoutPosition;
    strikeoutSize_ = os2->yStrikeoutSize;
    // IBM family class 1 to 7 are the serif classes.
    const int cls = os2->sFamilyClass >> 8;
    serif_ = cls >= 1 && cls <= 7;
  }
  if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST)))
    italicAngle_ = post->italicAngle / 65536.0;

  const FT_Long count = face->num_glyphs;
  advances_.assign(static_cast<size_t>(std::max<FT_Long>(count, 1)), 0);
  std::vector<FT_Fixed> adv(advances_.size());
  if (FT_Get_Advances(face, 0, static_cast<FT_UInt>(adv.size()), FT_LOAD_NO_SCALE, adv.data()) == 0)
    for (size_t i = 0; i < adv.size(); ++i)
      advances_[i] = static_cast<uint16_t>(std::clamp<FT_Fixed>(adv[i], 0, 65535));
  for (char32_t c = 0; c < kDirect; ++c)
    direct_[c] = static_cast<uint16_t>(FT_Get_Char_Index(face, c));
  bearings_ = std::vector<std::atomic<uint64_t>>(advances_.size());
  return true;
}

uint16_t FontFace::glyphSlow(char32_t c) const {
  Hold hold(Lock());
  auto it = glyphs_.find(c);
  if (it != glyphs_.end())
    return it->second;
  const uint16_t g = static_cast<uint16_t>(FT_Get_Char_Index(static_cast<FT_Face>(face_), c));
  if (glyphs_.size() < 65536)
    glyphs_.emplace(c, g);
  return g;
}

void FontFace::bearings(uint16_t glyph, int& left, int& right) const {
  constexpr uint64_t kKnown = uint64_t{1} << 32;
  const bool cached = glyph < bearings_.size();
  uint64_t v = cached ? bearings_[glyph].load(std::memory_order_relaxed) : 0;
  if (!(v & kKnown)) {
    Hold hold(Lock());
    int16_t l = 0, r = 0;
    FT_Face face = static_cast<FT_Face>(face_);
    if (face && FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
      const FT_Glyph_Metrics& m = face->glyph->metrics;
      if (m.width > 0) {
        l = static_cast<int16_t>(std::clamp<FT_Pos>(m.horiBearingX, -32768, 32767));
        r = static_cast<int16_t>(
            std::clamp<FT_Pos>(m.horiAdvance - m.horiBearingX - m.width, -32768, 32767));
      }
    }
    v = kKnown | (uint64_t{static_cast<uint16_t>(l)} << 16) | static_cast<uint16_t>(r);
    if (cached)
      bearings_[glyph].store(v, std::memory_order_relaxed);
  }
  left = static_cast<int16_t>(static_cast<uint16_t>(v >> 16));
  right = static_cast<int16_t>(static_cast<uint16_t>(v));
}

void FontFace::ReadInk(unsigned char ascii) const {
  int left = 0, right = 0;
  bearings(glyph(ascii & 127), left, right);
  const uint64_t bit = uint64_t{1} << (ascii & 63);
  const size_t word = (ascii >> 6) & 1;
  if (left >= 0)
    inkStarts_[word].fetch_or(bit, std::memory_order_relaxed);
  if (right >= 0)
    inkEnds_[word].fetch_or(bit, std::memory_order_relaxed);
  inkRead_[word].fetch_or(bit, std::memory_order_release);
}

long FontFace::scaleFor(int pixelSize) const {
  return FT_DivFix(static_cast<FT_Long>(pixelSize) << 6, unitsPerEm_);
}

namespace {

// The faces by file, loaded once: families that resolve to the same file,
// and the fallbacks of every face, share one.
std::map<std::pair<std::string, int>, const FontFace*>& FacesByFile() {
  static auto& byFile = *new std::map<std::pair<std::string, int>, const FontFace*>();
  return byFile;
}

}  // namespace

const FontFace* FontFace::ForFile(const std::string& path, int index) {
  Hold hold(Lock());
  auto& byFile = FacesByFile();
  auto file = byFile.find({path, index});
  if (file != byFile.end())
    return file->second;
  auto* face = new FontFace;
  if (!face->Load(path, index)) {
    delete face;
    return nullptr;
  }
  byFile.emplace(std::make_pair(path, index), face);
  return face;
}

const FontFace& FontFace::Resolve(const std::string& family, bool bold, bool italic,
                                  bool* substituted) {
  using Key = std::tuple<std::string, bool, bool>;
  struct Choice {
    const FontFace* face;
    bool substituted;
  };
  static auto& byName = *new std::map<Key, Choice>();
  const Key key{Lower(family), bold, italic};
  {
    Hold hold(Lock());
    auto it = byName.find(key);
    if (it != byName.end()) {
      if (substituted)
        *substituted = it->second.substituted;
      return *it->second.face;
    }
  }
  std::string path;
  int index = 0;
  bool same = false;
  const bool found = MatchFile(family, bold, italic, path, index, &same) ||
                     MatchFile("sans-serif", bold, italic, path, index);
  Hold hold(Lock());
  const FontFace* result = found ? ForFile(path, index) : nullptr;
  if (!result) {
    // No usable file: an empty face with no glyphs measures every text as
    // empty rather than failing the job.
    auto* face = new FontFace;
    face->advances_.assign(1, 0);
    result = face;
  }
  const bool standsIn = !result->path_.empty() && !same;
  if (substituted)
    *substituted = standsIn;
  if (byName.size() < 4096)
    byName.emplace(key, Choice{result, standsIn});
  return *result;
}

// The first face in fontconfig's order for this one that has c, as Qt
// takes it for a character its font lacks; else the replacement
// character's glyph, found the same way; else this face's space.
FontFace::Fallback FontFace::FallbackFor(char32_t c) const {
  if (!fallbackFaces_) {
    FcPattern* pattern = FcPatternCreate();
    FcFontSet* set = nullptr;
    if (pattern) {
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family_.c_str()));
      FcPatternAddInteger(pattern, FC_WEIGHT, bold_ ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
      FcPatternAddInteger(pattern, FC_SLANT, italic_ ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
      FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
      FcPatternDestroy(pattern);
    }
    if (!set)
      set = FcFontSetCreate();
    fallbackFaces_ = set;
  }
  // Control characters are in no face's character map.
  if (c >= 0x20 && !(c >= 0x7F && c < 0xA0)) {
    auto* set = static_cast<FcFontSet*>(fallbackFaces_);
    for (int i = 0; set && i < set->nfont; ++i) {
      FcCharSet* chars = nullptr;
      FcChar8* file = nullptr;
      int index = 0;
      FcBool scalable = FcFalse;
      if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch ||
          !FcCharSetHasChar(chars, c) ||
          FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file)
        continue;
      if (FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable)
        continue;
      if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) != FcResultMatch)
        index = 0;
      const FontFace* other = ForFile(reinterpret_cast<const char*>(file), index);
      if (!other || other == this)
        continue;
      const uint16_t g = other->glyph(c);
      if (g != 0)
        return {{other, g}, false};
    }
  }
  if (c != 0xFFFD) {
    const FaceGlyph r = Find(0xFFFD);
    if (r.glyph != 0)
      return {r, true};
  }
  return {{this, glyph(' ')}, true};
}

FaceGlyph FontFace::FindElsewhere(char32_t c) const {
  Hold hold(Lock());
  auto it = fallbacks_.find(c);
  if (it == fallbacks_.end()) {
    const Fallback f = FallbackFor(c);
    if (fallbacks_.size() >= 65536)
      return f.glyph;
    it = fallbacks_.emplace(c, f).first;
  }
  return it->second.glyph;
}

bool FontFace::Replaced(char32_t c) const {
  if (glyph(c) != 0)
    return false;
  FindElsewhere(c);
  Hold hold(Lock());
  auto it = fallbacks_.find(c);
  return it == fallbacks_.end() || it->second.replaced;
}

// ---- FontMetrics ----------------------------------------------------------------

FontMetrics::FontMetrics(const FontFace& face, int pixelSize)
    : face_(&face), pixelSize_(pixelSize), scale_(face.scaleFor(pixelSize)) {
  // As FreeType scales the face's ascender and descender; each rounded up
  // to whole pixels so that the cell holds every glyph.
  ascent64_ = FT_MulFix(face.ascender(), scale_);
  descent64_ = FT_MulFix(-face.descender(), scale_);
  ascentPx_ = static_cast<int>((ascent64_ + 63) >> 6);
  descentPx_ = static_cast<int>((descent64_ + 63) >> 6);
  for (char32_t c = 0; c < kDirect; ++c) {
    const uint16_t g = face.glyph(c);
    // Another face's advance only when a text asks for it: finding the face
    // costs a fontconfig search.
    direct_[c] = g != 0 ? static_cast<int32_t>(advance64(g)) : -1;
  }
}

// The advance of a character in the face that shows it for this one, at
// the same pixel size.
int64_t FontMetrics::foreignAdvance64(char32_t c) const {
  const FaceGlyph g = face_->Find(c);
  if (!g.face || g.face == face_)
    return advance64(g.glyph);
  const FT_Long linear = FT_MulDiv(g.face->advanceUnits(g.glyph), g.face->scaleFor(pixelSize_), 64);
  return linear >> 10;
}

int64_t FontMetrics::advance64(uint16_t glyph) const {
  // The linear (unhinted) advance: 16.16 pixels from font units, then cut
  // to 26.6, which is where Qt takes it for unhinted fonts.
  const FT_Long linear = FT_MulDiv(face_->advanceUnits(glyph), scale_, 64);
  return linear >> 10;
}

void FontMetrics::inkSpan64(char32_t c, int64_t& left, int64_t& right) const {
  const FaceGlyph g = face_->Find(c);
  const int64_t advance = charAdvance64(c);
  int l = 0, r = 0;
  if (g.face)
    g.face->bearings(g.glyph, l, r);
  if (l == 0 && r == 0) {
    left = 0, right = advance;  // a blank, or ink within the advance
    return;
  }
  const long scale = g.face->scaleFor(pixelSize_);
  left = FT_MulFix(l, scale);
  right = advance - FT_MulFix(r, scale);
}

int64_t FontMetrics::textWidth64(std::string_view text) const {
  int64_t sum = 0;
  size_t i = 0;
  const size_t n = text.size();
  // Plain ASCII runs straight through the table.
  while (i < n && static_cast<unsigned char>(text[i]) < 0x80) {
    const unsigned char b = static_cast<unsigned char>(text[i++]);
    sum += direct_[b] >= 0 ? direct_[b] : foreignAdvance64(b);
  }
  if (i < n)
    ForEachCodePoint(text.substr(i), [&](char32_t c) { sum += charAdvance64(c); });
  return sum;
}

int64_t FontMetrics::underlineOffset64() const {
  return std::max<int64_t>(FT_MulFix(-face_->underlinePosition(), scale_), 0);
}

int64_t FontMetrics::strikeoutOffset64() const {
  return FT_MulFix(face_->strikeoutPosition(), scale_);
}

int64_t FontMetrics::lineThickness64() const {
  return std::max<int64_t>(FT_MulFix(face_->underlineThickness(), scale_), 64);
}

const FontMetrics& FontMetrics::Get(const FontFace& face, int pixelSize) {
  pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
  static auto& tables = *new std::map<std::pair<const FontFace*, int>, const FontMetrics*>();
  Hold hold(Lock());
  auto it = tables.find({&face, pixelSize});
  if (it != tables.end())
    return *it->second;
  // A job uses a handful of fonts and sizes; tables are a few KB each and
  // bounded by the sizes a page can use.
  const auto* m = new FontMetrics(face, pixelSize);
  tables.emplace(std::make_pair(&face, pixelSize), m);
  return *m;
}

const FontMetrics& FontMetrics::Get(const std::string& family, int styles, int pixelSize) {
  return Get(FontFace::Resolve(family, styles & fsBold, styles & fsItalic), pixelSize);
}

}  // namespace peldo
