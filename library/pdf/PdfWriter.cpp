#include "pdf/PdfWriter.h"

#include "platform/FontMetrics.h"

#include <QByteArrayView>
#include <QString>

#include <hb-subset.h>
#include <hb.h>
#include <libdeflate.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

namespace peldo {

// ---- FdSink -------------------------------------------------------------------

namespace {

// Deflate levels (libdeflate's). A page's content is compressed fast: on
// the article list level 1 costs 17 us a page where 6 costs 43, for 5 %
// more bytes. Fonts, pictures and the document's tables are written once
// and compressed harder.
constexpr int kPageLevel = 1;
constexpr int kLevel = 6;

// Objects gathered into one object stream: a page's dictionary waits for
// at most this many others.
constexpr size_t kObjectsPerStream = 200;

}  // namespace

bool FdSink::Write(const char* data, size_t size) {
  while (size > 0 && ok_) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      ok_ = false;
      break;
    }
    if (n == 0) {
      ok_ = false;
      break;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return ok_;
}

// ---- helpers ------------------------------------------------------------------

char* PdfIntChars(char* to, long long v) { return std::to_chars(to, to + 20, v).ptr; }

void PdfAppendInt(std::string& out, long long v) {
  char buf[24];
  out.append(buf, static_cast<size_t>(PdfIntChars(buf, v) - buf));
}

char* PdfRealChars(char* to, double v, int decimals) {
  // Most coordinates are whole numbers: they skip the fixed-point text. (The
  // cast tells a whole number as floor would, without the call.)
  if (v > -1e15 && v < 1e15 && v == static_cast<double>(static_cast<long long>(v)))
    return PdfIntChars(to, static_cast<long long>(v));
  char buf[48];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  char* end = r.ptr;
  if (std::find(buf, end, '.') != end) {
    while (end > buf && end[-1] == '0')
      --end;
    if (end > buf && end[-1] == '.')
      --end;
  }
  if (end - buf == 2 && buf[0] == '-' && buf[1] == '0') {
    *to = '0';
    return to + 1;
  }
  std::memcpy(to, buf, static_cast<size_t>(end - buf));
  return to + (end - buf);
}

void PdfAppendReal(std::string& out, double v, int decimals) {
  char buf[48];
  out.append(buf, static_cast<size_t>(PdfRealChars(buf, v, decimals) - buf));
}


namespace {

uint64_t Fnv1a(const void* data, size_t size, uint64_t h = 1469598103934665603ULL) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 1099511628211ULL;
  }
  return h;
}

const char kHexDigits[] = "0123456789ABCDEF";

void AppendHex4(std::string& out, unsigned v) {
  out += kHexDigits[(v >> 12) & 15];
  out += kHexDigits[(v >> 8) & 15];
  out += kHexDigits[(v >> 4) & 15];
  out += kHexDigits[v & 15];
}

}  // namespace

namespace {

// The byte of a character in PDFDocEncoding, 0 where it has none.
unsigned PdfDocByte(char32_t c) {
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFF && c != 0xAD))
    return static_cast<unsigned>(c);
  // 0x80 to 0x9E.
  static constexpr char32_t kHigh[] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,
                                       0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,
                                       0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,
                                       0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E};
  for (unsigned i = 0; i < std::size(kHigh); ++i)
    if (kHigh[i] == c)
      return 0x80 + i;
  return c == 0x20AC ? 0xA0 : 0;
}

// A text string: in PDFDocEncoding where every character has a byte there
// (archiving tools keep only such strings), else UTF-16BE with a byte order
// mark, as hex.
std::string TextString(const std::string& utf8) {
  std::string doc = "(";
  bool fits = true;
  ForEachCodePoint(utf8, [&](char32_t c) {
    const unsigned b = PdfDocByte(c);
    if (b == 0)
      fits = false;
    else if (b == '(' || b == ')' || b == '\\')
      doc += '\\', doc += static_cast<char>(b);
    else if (b >= 0x80) {
      const char octal[4] = {'\\', static_cast<char>('0' + (b >> 6)), static_cast<char>('0' + ((b >> 3) & 7)),
                             static_cast<char>('0' + (b & 7))};
      doc.append(octal, 4);
    } else
      doc += static_cast<char>(b);
  });
  if (fits)
    return doc + ")";
  std::string out = "<FEFF";
  ForEachCodePoint(utf8, [&](char32_t c) {
    if (c >= 0x10000) {
      c -= 0x10000;
      AppendHex4(out, 0xD800 + (c >> 10));
      AppendHex4(out, 0xDC00 + (c & 0x3FF));
    } else {
      AppendHex4(out, c);
    }
  });
  return out + ">";
}

// The moment a document is made: SOURCE_DATE_EPOCH fixes it, for documents
// that must compare equal.
std::tm Now() {
  std::time_t t = std::time(nullptr);
  if (const char* e = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    const long long v = std::strtoll(e, &end, 10);
    if (end != e && *end == '\0' && v >= 0)
      t = static_cast<std::time_t>(v);
  }
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

// That moment as a PDF date and as an XMP date, both in UTC.
std::string PdfDate(const std::tm& tm) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(D:%04d%02d%02d%02d%02d%02dZ)", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string XmpDate(const std::tm& tm) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Text for XML: the markup characters escaped.
std::string XmlText(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// What a document's strings may hold: no control characters (XML has no
// place for them), and at most a line's length.
std::string MetadataText(const std::string& utf8) {
  std::string out;
  ForEachCodePoint(utf8, [&](char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFE || c == 0xFFFF)
      c = ' ';
    const QString s = QString::fromUcs4(&c, 1);
    out += s.toStdString();
  });
  return out;
}

}  // namespace

// ---- fonts --------------------------------------------------------------------

namespace {

// The characters of Windows-1252 at 0x80 to 0x9F (0: none).
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte a character would like as its code: its Windows-1252 value,
// which keeps Western texts legible in the content; 0 for none.
unsigned PreferredByte(char32_t c) {
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF))
    return static_cast<unsigned>(c);
  if (c >= 0x100)
    for (unsigned i = 0; i < 32; ++i)
      if (kCp1252High[i] == c)
        return 0x80 + i;
  return 0;
}

// The bytes for glyphs whose preferred byte is taken or that have none:
// first those that no Western character claims, the control bytes (which
// a string must escape) last.
struct BytePool {
  BytePool() {
    size_t n = 0;
    for (unsigned b = 0x80; b <= 0x9F; ++b)
      bytes[n++] = static_cast<uint8_t>(b);
    bytes[n++] = 0x7F;
    for (unsigned b = 0x20; b <= 0x7E; ++b)
      bytes[n++] = static_cast<uint8_t>(b);
    for (unsigned b = 0xA0; b <= 0xFF; ++b)
      bytes[n++] = static_cast<uint8_t>(b);
    for (unsigned b = 0x01; b < 0x20; ++b)
      bytes[n++] = static_cast<uint8_t>(b);
  }
  // Byte 0 is left out: CID 0 is .notdef.
  std::array<uint8_t, 255> bytes{};
};
const BytePool kPool;

// One byte of a literal string's body into 'to' (room for 4): how many
// bytes it took.
inline size_t StringByte(char* to, unsigned char b) {
  if (b == '(' || b == ')' || b == '\\') {
    to[0] = '\\';
    to[1] = static_cast<char>(b);
    return 2;
  }
  if (b < 0x20) {
    to[0] = '\\';
    to[1] = static_cast<char>('0' + (b >> 6));
    to[2] = static_cast<char>('0' + ((b >> 3) & 7));
    to[3] = static_cast<char>('0' + (b & 7));
    return 4;
  }
  to[0] = static_cast<char>(b);
  return 1;
}

void AppendHex2(std::string& out, unsigned v) {
  out += kHexDigits[(v >> 4) & 15];
  out += kHexDigits[v & 15];
}

// A character in a ToUnicode map: UTF-16BE, a surrogate pair beyond the BMP.
void AppendUtf16Hex(std::string& out, char32_t c) {
  out += '<';
  if (c >= 0x10000) {
    c -= 0x10000;
    AppendHex4(out, 0xD800 + (c >> 10));
    AppendHex4(out, 0xDC00 + (c & 0x3FF));
  } else {
    AppendHex4(out, c);
  }
  out += '>';
}

// The code spaces of the fonts' CMaps: one byte, all of them; or two.
const char kOneByteSpace[] = "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
const char kTwoByteSpace[] = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";

}  // namespace

// Codes are one byte, so that a text costs a byte a character: a face's
// glyphs get their bytes as they are first used (a character below 256
// keeps its Windows-1252 value where it is free), 255 to a font; a face
// that uses more glyphs has more fonts on the same embedded program, and a
// text switches between them as it needs. Each byte is its own CID, mapped
// to its glyph (CIDToGIDMap), so that readers which key the characters by
// CID in the ToUnicode map's code space find every one. A face with CFF
// outlines has no such map: its codes are its glyph ids in two bytes
// (Identity-H). On the article list one byte writes 19 % fewer bytes than
// two in three quarters of the time.
struct PdfWriter::FontUse {
  const FontFace* face = nullptr;
  bool wide = false;  // codes of two bytes, the glyph ids
  // The character each glyph used stands for (the first one shown with it
  // wins); 0 for a glyph not used.
  std::vector<char32_t> unicodeOfGlyph;
  // Each glyph's code once it has one: its font's index + 1, shifted by 16,
  // and the code's value; 0 while it has none.
  std::vector<uint32_t> codeOfGlyph;
  // The same for ASCII characters, at hand.
  std::array<uint32_t, 128> ascii{};
  int filling = -1;  // the font whose codes are being handed out
};

// One Type0 font of a face and its CIDFont.
struct PdfWriter::FontCodes {
  FontUse* font = nullptr;
  std::string name;  // resource name
  int type0 = 0;     // object number of the font dictionary
  std::array<bool, 256> taken{};
  size_t poolNext = 0;
  std::vector<std::pair<uint16_t, uint16_t>> codes;  // CID (the code), glyph
};

PdfWriter::FontUse& PdfWriter::Use(const FontFace& face) {
  if (&face == lastFace_)
    return *lastFont_;
  auto it = fontsByFace_.find(&face);
  if (it == fontsByFace_.end()) {
    auto font = std::make_unique<FontUse>();
    font->face = &face;
    font->wide = face.cffOutlines();
    const size_t glyphs = static_cast<size_t>(std::max(face.glyphCount(), 1));
    font->unicodeOfGlyph.assign(glyphs, 0);
    font->codeOfGlyph.assign(glyphs, 0);
    it = fontsByFace_.emplace(&face, font.get()).first;
    fonts_.push_back(std::move(font));
  }
  lastFace_ = &face;
  lastFont_ = it->second;
  return *it->second;
}

uint32_t PdfWriter::CodeOf(FontUse& f, uint16_t glyph, char32_t c) {
  if (f.codeOfGlyph[glyph] != 0)
    return f.codeOfGlyph[glyph];
  f.unicodeOfGlyph[glyph] = c;
  if (f.filling < 0 ||
      (!f.wide && fontCodes_[static_cast<size_t>(f.filling)]->codes.size() == kPool.bytes.size())) {
    auto codes = std::make_unique<FontCodes>();
    codes->font = &f;
    codes->name = "F" + std::to_string(fontCodes_.size() + 1);
    codes->type0 = NewObject();
    f.filling = static_cast<int>(fontCodes_.size());
    fontCodes_.push_back(std::move(codes));
  }
  FontCodes& r = *fontCodes_[static_cast<size_t>(f.filling)];
  unsigned value = glyph;
  if (!f.wide) {
    value = PreferredByte(c);
    if (value == 0 || r.taken[value]) {
      while (r.taken[kPool.bytes[r.poolNext]])
        ++r.poolNext;
      value = kPool.bytes[r.poolNext];
    }
    r.taken[value] = true;
  }
  r.codes.emplace_back(static_cast<uint16_t>(value), glyph);
  const uint32_t code = (static_cast<uint32_t>(f.filling + 1) << 16) | value;
  f.codeOfGlyph[glyph] = code;
  return code;
}

void PdfWriter::ShowText(const FontFace& face, int sizePx, std::string_view text, std::string& out,
                         int& current) {
  FontUse* f = &Use(face);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  bool open = false;
  bool wide = false;
  // The string's bytes gather here and go into the content in one append
  // each time the string ends or the buffer fills: one code escaped as
  // octal is 8 bytes at most.
  char shown[256 + 8];
  size_t used = 0;
  auto flush = [&] {
    out.append(shown, used);
    used = 0;
  };
  auto select = [&](int font) {
    if (font == current)
      return;
    current = font;
    out += '/';
    out += fontCodes_[static_cast<size_t>(font)]->name;
    out += ' ';
    PdfAppendInt(out, sizePx);
    out += " Tf\n";
  };
  // Most texts are ASCII whose glyphs have their codes already, all in one
  // font of one byte a code: one string, shown as the loop below would.
  // The string and its operator go into the content in one append.
  if (n <= 64) {
    const uint32_t first = n > 0 && bytes[0] < 0x80 ? f->ascii[bytes[0]] : 0;
    const int font = static_cast<int>(first >> 16) - 1;
    bool fast = first != 0 && !fontCodes_[static_cast<size_t>(font)]->font->wide;
    char* p = shown;
    *p++ = '(';
    for (size_t k = 0; k < n && fast; ++k) {
      const unsigned char b = bytes[k];
      const uint32_t code = b < 0x80 ? f->ascii[b] : 0;
      fast = code != 0 && (code >> 16) == (first >> 16);
      if (fast)
        p += StringByte(p, static_cast<unsigned char>(code & 255));
    }
    if (fast) {
      select(font);
      p = PdfWordChars(p, ") Tj\n");
      out.append(shown, static_cast<size_t>(p - shown));
      return;
    }
  }
  size_t i = 0;
  while (i < n) {
    const unsigned char b = bytes[i];
    uint32_t code = b < 0x80 ? f->ascii[b] : 0;
    if (code != 0) {
      ++i;
    } else {
      char32_t c = NextCodePoint(text, i);
      const FaceGlyph glyph = face.Find(c);
      if (glyph.glyph == 0 || glyph.glyph >= glyph.face->glyphCount())
        continue;  // a face without even a space: nothing to show
      // What no face has is copied as the replacement character it shows.
      if (face.glyph(c) == 0 && face.Replaced(c))
        c = 0xFFFD;
      FontUse& u = Use(*glyph.face);
      code = CodeOf(u, glyph.glyph, c);
      f = &Use(face);
      if (b < 0x80)
        f->ascii[b] = code;
    }
    const int font = static_cast<int>(code >> 16) - 1;
    if (font != current || !open) {
      if (open) {
        flush();
        out += ") Tj\n";
      }
      select(font);
      out += '(';
      open = true;
      wide = fontCodes_[static_cast<size_t>(font)]->font->wide;
    }
    if (used > sizeof shown - 8)
      flush();
    if (wide)
      used += StringByte(shown + used, static_cast<unsigned char>((code >> 8) & 255));
    used += StringByte(shown + used, static_cast<unsigned char>(code & 255));
  }
  if (open) {
    flush();
    out += ") Tj\n";
  }
}

// The subset of the face's file that holds the glyphs used, glyph ids kept,
// hinting and layout tables left out. Empty when the file cannot be read.
static std::string SubsetFont(const FontFace& face, const std::vector<char32_t>& unicodeOfGlyph) {
  std::string out;
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(face.path().c_str());
  if (!blob)
    return out;
  hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(face.faceIndex()));
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input) {
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    hb_set_add(glyphs, 0);
    for (size_t g = 0; g < unicodeOfGlyph.size(); ++g)
      if (unicodeOfGlyph[g] != 0)
        hb_set_add(glyphs, static_cast<hb_codepoint_t>(g));
    // Code points would pull in their glyphs through the character map: the
    // document reaches glyphs by id alone.
    hb_set_clear(hb_subset_input_unicode_set(input));
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING |
                                         HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "kern", "DSIG", "name", "cmap", "post", "gasp",
                            "hdmx", "LTSH", "VDMX", "morx", "JSTF", "BASE", "MATH", "vhea", "vmtx"})
      hb_set_add(drop, hb_tag_from_string(tag, 4));
    if (hb_face_t* sub = hb_subset_or_fail(hbFace, input)) {
      hb_blob_t* result = hb_face_reference_blob(sub);
      unsigned length = 0;
      const char* data = hb_blob_get_data(result, &length);
      if (data && length > 0)
        out.assign(data, length);
      hb_blob_destroy(result);
      hb_face_destroy(sub);
    }
    hb_subset_input_destroy(input);
  }
  hb_face_destroy(hbFace);
  hb_blob_destroy(blob);
  return out;
}

bool PdfWriter::WriteFont(FontUse& f) {
  const FontFace& face = *f.face;
  const double toPdf = 1000.0 / face.unitsPerEm();
  auto units = [&](int v) { return static_cast<long long>(std::lround(v * toPdf)); };

  // A subset is tagged with six letters that depend on what it holds.
  uint64_t h = Fnv1a(f.unicodeOfGlyph.data(), f.unicodeOfGlyph.size() * sizeof(char32_t));
  h = Fnv1a(face.postScriptName().data(), face.postScriptName().size(), h);
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag += static_cast<char>('A' + h % 26);
    h /= 26;
  }
  std::string base;
  for (char c : face.postScriptName())
    base += (c > 32 && c < 127 && c != '/' && c != '(' && c != ')' && c != '<' && c != '>' &&
             c != '[' && c != ']' && c != '{' && c != '}' && c != '%' && c != '#')
                ? c
                : '-';
  base = tag + "+" + base;

  std::string program = SubsetFont(face, f.unicodeOfGlyph);
  if (program.empty()) {
    // The whole file, where the subsetter cannot take it.
    std::ifstream in(face.path(), std::ios::binary);
    program.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // OpenType with CFF outlines (as many Type 1 classics come) is a CIDFont
  // of type 0 whose program is the OpenType file; only TrueType outlines are
  // a CIDFontType2 with a FontFile2.
  const bool cff = f.wide;
  if (cff)
    openTypeFont_ = true;

  const int descriptor = NewObject();
  const int file = NewObject();
  int flags = 32;  // not symbolic
  if (face.fixedPitch())
    flags |= 1;
  if (face.serif())
    flags |= 2;
  if (face.italicAngle() != 0)
    flags |= 64;
  std::string d = "<< /Type /FontDescriptor /FontName /" + base + " /Flags " + std::to_string(flags) +
                  " /FontBBox [";
  for (int i = 0; i < 4; ++i) {
    PdfAppendInt(d, units(face.bbox(i)));
    d += i < 3 ? " " : "]";
  }
  d += " /ItalicAngle ";
  PdfAppendReal(d, face.italicAngle(), 2);
  d += " /Ascent ";
  PdfAppendInt(d, units(face.ascender()));
  d += " /Descent ";
  PdfAppendInt(d, units(face.descender()));
  d += " /CapHeight ";
  PdfAppendInt(d, units(face.capHeight()));
  d += std::string(" /StemV 80 ") + (cff ? "/FontFile3 " : "/FontFile2 ") + std::to_string(file) +
       " 0 R >>";
  WriteObject(descriptor, d);

  if (program.empty())
    ok_ = false;  // a document whose text cannot show is not complete
  WriteStream(file, cff ? std::string("/Subtype /OpenType") : "/Length1 " + std::to_string(program.size()),
              program, kLevel);

  for (auto& codes : fontCodes_)
    if (codes->font == &f)
      WriteFontCodes(*codes, base, descriptor);
  return ok_;
}

// A Type0 font of a face with its CIDFont: the glyph of every code (its
// CID), the glyphs' widths and the characters behind the codes.
void PdfWriter::WriteFontCodes(const FontCodes& r, const std::string& base, int descriptor) {
  const FontUse& f = *r.font;
  const FontFace& face = *f.face;
  const double toPdf = 1000.0 / face.unitsPerEm();
  const int cidFont = NewObject();
  const int toUnicode = NewObject();
  const int encoding = f.wide ? 0 : NewObject();
  const int cidToGid = f.wide ? 0 : NewObject();
  // (CID, glyph): a CFF face's CIDs are its glyph ids, a TrueType face's
  // the bytes of its codes, each mapped to its glyph.
  std::vector<std::pair<uint16_t, uint16_t>> codes = r.codes;
  std::sort(codes.begin(), codes.end());

  WriteObject(r.type0, "<< /Type /Font /Subtype /Type0 /BaseFont /" + base + " /Encoding " +
                           (f.wide ? std::string("/Identity-H") : std::to_string(encoding) + " 0 R") +
                           " /DescendantFonts [" + std::to_string(cidFont) + " 0 R] /ToUnicode " +
                           std::to_string(toUnicode) + " 0 R >>");

  // Widths by CID, runs of consecutive CIDs together.
  std::string w = "[";
  int last = -2;
  for (const auto& [cid, glyph] : codes) {
    if (cid != last + 1) {
      if (last >= 0)
        w += "] ";
      PdfAppendInt(w, cid);
      w += " [";
    } else {
      w += ' ';
    }
    PdfAppendReal(w, face.advanceUnits(glyph) * toPdf, 3);
    last = cid;
  }
  if (last >= 0)
    w += "]";
  w += "]";
  std::string d = std::string("<< /Type /Font /Subtype ") + (f.wide ? "/CIDFontType0" : "/CIDFontType2") +
                  " /BaseFont /" + base +
                  " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                  std::to_string(descriptor) + " 0 R";
  if (!f.wide)
    d += " /CIDToGIDMap " + std::to_string(cidToGid) + " 0 R";
  d += " /DW 0 /W " + w + " >>";
  WriteObject(cidFont, d);

  const char kEnd[] = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  const std::string name = base + "-" + r.name;
  if (!f.wide) {
    // Code byte b is CID b, which is glyph map[b].
    std::string map(2 * (codes.empty() ? 1 : codes.back().first + 1u), '\0');
    for (const auto& [cid, glyph] : codes) {
      map[2 * cid] = static_cast<char>(glyph >> 8);
      map[2 * cid + 1] = static_cast<char>(glyph & 255);
    }
    WriteStream(cidToGid, "", map, kLevel);
    std::string cids =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
        "/CMapName /" + name + " def\n/CMapType 1 def\n";
    cids += kOneByteSpace;
    cids += "1 begincidrange\n<00> <FF> 0\nendcidrange\n";
    cids += kEnd;
    WriteStream(encoding,
                "/Type /CMap /CMapName /" + name +
                    " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>",
                cids, kLevel);
  }

  // Readers key the characters by CID in the ToUnicode map's code space,
  // some of them: it is two bytes where the CIDs are glyph ids.
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /" + name + "-UCS def\n/CMapType 2 def\n";
  cmap += f.wide ? kTwoByteSpace : kOneByteSpace;
  for (size_t i = 0; i < codes.size(); i += 100) {
    const size_t end = std::min(codes.size(), i + 100);
    cmap += std::to_string(end - i) + " beginbfchar\n";
    for (size_t k = i; k < end; ++k) {
      const auto [cid, glyph] = codes[k];
      cmap += '<';
      if (f.wide)
        AppendHex4(cmap, cid);
      else
        AppendHex2(cmap, cid);
      cmap += "> ";
      AppendUtf16Hex(cmap, f.unicodeOfGlyph[glyph]);
      cmap += '\n';
    }
    cmap += "endbfchar\n";
  }
  cmap += kEnd;
  WriteStream(toUnicode, "", cmap, kLevel);
}

// ---- images -------------------------------------------------------------------

const std::string& PdfWriter::ImageName(PdfImage image) {
  const bool alpha = image.hasAlpha;
  pageTransparent_ = pageTransparent_ || alpha;
  uint64_t h = Fnv1a(&alpha, 1);
  const int width = image.width;
  const int height = image.height;
  h = Fnv1a(&width, sizeof width, h);
  h = Fnv1a(&height, sizeof height, h);
  std::string pixels = std::move(image.rgb);
  std::string alphaBytes = std::move(image.alpha);
  h = Fnv1a(pixels.data(), pixels.size(), h);
  h = Fnv1a(alphaBytes.data(), alphaBytes.size(), h);
  auto it = images_.find(h);
  if (it != images_.end())
    return it->second.second;

  const int object = NewObject();
  std::string smask;
  if (alpha) {
    const int maskObject = NewObject();
    WriteStream(maskObject,
                "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                    std::to_string(height) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                std::move(alphaBytes), kLevel);
    smask = " /SMask " + std::to_string(maskObject) + " 0 R";
  }
  WriteStream(object,
              "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                  std::to_string(height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8" + smask,
              std::move(pixels), kLevel);
  std::string name = "Im" + std::to_string(imageObjects_.size() + 1);
  imageObjects_.emplace_back(name, object);
  return images_.emplace(h, std::make_pair(object, std::move(name))).first->second.second;
}

// ---- metadata -------------------------------------------------------------------

// The electronic invoice's facts, in the schema its standard names, and
// that schema's description, which PDF/A asks of every schema it does not
// know itself.
static std::string InvoiceXmp(const PdfWriter::Attachment& a) {
  const bool older = a.name == "zugferd-invoice.xml";
  const std::string ns = older ? "urn:zugferd:pdfa:CrossIndustryDocument:invoice:2p0#"
                               : "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#";
  std::string x = "<rdf:Description rdf:about=\"\" xmlns:fx=\"" + ns +
                  "\">\n<fx:DocumentType>INVOICE</fx:DocumentType>\n<fx:DocumentFileName>" +
                  XmlText(a.name) + "</fx:DocumentFileName>\n<fx:Version>" +
                  XmlText(a.invoiceVersion.empty() ? "1.0" : a.invoiceVersion) +
                  "</fx:Version>\n<fx:ConformanceLevel>" + XmlText(a.invoiceLevel) +
                  "</fx:ConformanceLevel>\n</rdf:Description>\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
       "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
       "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n"
       "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">\n<pdfaSchema:schema>" +
       std::string(older ? "ZUGFeRD PDFA Extension Schema" : "Factur-X PDFA Extension Schema") +
       "</pdfaSchema:schema>\n<pdfaSchema:namespaceURI>" + ns +
       "</pdfaSchema:namespaceURI>\n<pdfaSchema:prefix>fx</pdfaSchema:prefix>\n"
       "<pdfaSchema:property><rdf:Seq>\n";
  const char* properties[][2] = {
      {"DocumentFileName", "The name of the embedded XML document"},
      {"DocumentType", "The type of the hybrid document in capital letters, e.g. INVOICE or ORDER"},
      {"Version", "The actual version of the standard applying to the embedded XML document"},
      {"ConformanceLevel", "The conformance level of the embedded XML document"}};
  for (const auto& [name, description] : properties)
    x += std::string("<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>") + name +
         "</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
         "<pdfaProperty:category>external</pdfaProperty:category><pdfaProperty:description>" +
         description + "</pdfaProperty:description></rdf:li>\n";
  x += "</rdf:Seq></pdfaSchema:property>\n</rdf:li></rdf:Bag></pdfaExtension:schemas>\n</rdf:Description>\n";
  return x;
}

bool PdfWriter::KnownRelationship(const std::string& r) {
  return r == "Source" || r == "Data" || r == "Alternative" || r == "Supplement" || r == "Unspecified";
}

bool PdfWriter::InvoiceName(const std::string& name) {
  return name == "factur-x.xml" || name == "zugferd-invoice.xml";
}

// A name object: bytes outside the regular characters as #xx.
static std::string PdfName(const std::string& s) {
  std::string out = "/";
  for (unsigned char c : s) {
    if (c > 0x20 && c < 0x7F && std::string_view("()<>[]{}/%#").find(static_cast<char>(c)) == std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '#';
      AppendHex2(out, c);
    }
  }
  return out;
}

// The XMP packet of the information dictionary's facts.
std::string PdfWriter::Xmp() const {
  std::string x =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
      "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
      "<dc:format>application/pdf</dc:format>\n";
  if (info_.pdfaPart != 0)
    x += "<pdfaid:part>" + std::to_string(info_.pdfaPart) + "</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n";
  if (!info_.title.empty())
    x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlText(info_.title) +
         "</rdf:li></rdf:Alt></dc:title>\n";
  x += "<xmp:CreatorTool>" + XmlText(info_.creator) + "</xmp:CreatorTool>\n<xmp:CreateDate>" +
       xmpDate_ + "</xmp:CreateDate>\n<xmp:ModifyDate>" + xmpDate_ +
       "</xmp:ModifyDate>\n<xmp:MetadataDate>" + xmpDate_ + "</xmp:MetadataDate>\n<pdf:Producer>" +
       XmlText(info_.producer) +
       "</pdf:Producer>\n</rdf:Description>\n";
  for (const Attachment& a : attachments_)
    if (InvoiceName(a.name)) {
      x += InvoiceXmp(a);
      break;
    }
  x += "</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  return x;
}

// ---- document -----------------------------------------------------------------

PdfWriter::PdfWriter(ByteSink& sink, Info info) : output_(sink), info_(std::move(info)) {
  info_.title = MetadataText(info_.title);
  info_.creator = MetadataText(info_.creator);
  info_.producer = info_.producer.empty() ? "PELDO16 " PELDO16_VERSION : MetadataText(info_.producer);
  const std::tm now = Now();
  pdfDate_ = PdfDate(now);
  xmpDate_ = XmpDate(now);
  output_.Raw("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
  pagesRoot_ = NewObject();
  resources_ = NewObject();
  content_.reserve(64 * 1024);
}

PdfWriter::~PdfWriter() = default;

int PdfWriter::NewObject() {
  locations_.emplace_back();
  return static_cast<int>(locations_.size());
}

std::string PdfWriter::Compress(std::string_view data, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  if (!c)
    return {};  // no memory, or a level libdeflate does not have
  std::string out(libdeflate_zlib_compress_bound(c, data.size()), '\0');
  const size_t n = libdeflate_zlib_compress(c, data.data(), data.size(), out.data(), out.size());
  libdeflate_free_compressor(c);
  out.resize(n);
  return out;
}

void PdfWriter::WriteStream(int number, std::string_view dict, std::string data, int level) {
  output_.Stream(number, std::string(dict), std::move(data), level);
}

void PdfWriter::BeginPage(double widthPt, double heightPt) {
  if (pageOpen_)
    EndPage();
  pageOpen_ = true;
  pageWidthPt_ = widthPt;
  pageHeightPt_ = heightPt;
  content_.clear();
}

bool PdfWriter::EndPage() {
  if (!pageOpen_)
    return ok_;
  pageOpen_ = false;
  const int contents = NewObject();
  const int page = NewObject();
  // The first page is written here; a longer document has the others
  // compressed and written beside the engine (from the page after the one
  // that asked for it, when the worker is asked for later).
  if (useWorker_ && !pages_.empty())
    output_.StartWorker();
  WriteStream(contents, "", std::move(content_), kPageLevel);
  content_ = output_.Spare();
  // The sheet and the resources are the page tree's, inherited by every
  // page; a page of another size says so itself.
  if (pages_.empty()) {
    docWidthPt_ = pageWidthPt_;
    docHeightPt_ = pageHeightPt_;
  }
  std::string d = "<< /Type /Page /Parent ";
  PdfAppendInt(d, pagesRoot_);
  d += " 0 R";
  if (pageWidthPt_ != docWidthPt_ || pageHeightPt_ != docHeightPt_) {
    d += " /MediaBox [0 0 ";
    PdfAppendReal(d, pageWidthPt_);
    d += ' ';
    PdfAppendReal(d, pageHeightPt_);
    d += "]";
  }
  // A page with a picture's alpha mask blends in a group of its own, in
  // the colours of the rest.
  if (pageTransparent_)
    d += " /Group << /S /Transparency /CS /DeviceRGB >>";
  pageTransparent_ = false;
  d += " /Contents ";
  PdfAppendInt(d, contents);
  d += " 0 R >>";
  WriteObject(page, d);
  // The page leaves now: what is written stays written, whatever follows.
  output_.Flush();
  pages_.push_back(page);
  content_.clear();
  return ok();
}

bool PdfWriter::Finish() {
  if (finished_)
    return ok_;
  if (pageOpen_)
    EndPage();
  if (pages_.empty()) {
    // A document has at least one page.
    BeginPage(pageWidthPt_ > 0 ? pageWidthPt_ : 595, pageHeightPt_ > 0 ? pageHeightPt_ : 842);
    EndPage();
  }
  finished_ = true;
  for (auto& f : fonts_)
    if (f->filling >= 0)  // a face all of whose characters another showed has none
      WriteFont(*f);

  std::string r = "<< /ProcSet [/PDF /Text /ImageB /ImageC]";
  if (!fontCodes_.empty()) {
    r += " /Font <<";
    for (auto& codes : fontCodes_)
      r += " /" + codes->name + " " + std::to_string(codes->type0) + " 0 R";
    r += " >>";
  }
  if (!imageObjects_.empty()) {
    r += " /XObject <<";
    for (auto& [name, object] : imageObjects_)
      r += " /" + name + " " + std::to_string(object) + " 0 R";
    r += " >>";
  }
  r += " >>";
  WriteObject(resources_, r);

  std::string p = "<< /Type /Pages /MediaBox [0 0 ";
  PdfAppendReal(p, docWidthPt_);
  p += ' ';
  PdfAppendReal(p, docHeightPt_);
  p += "] /Resources ";
  PdfAppendInt(p, resources_);
  p += " 0 R /Count ";
  PdfAppendInt(p, static_cast<long long>(pages_.size()));
  p += " /Kids [";
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (i)
      p += ' ';
    PdfAppendInt(p, pages_[i]);
    p += " 0 R";
  }
  p += "] >>";
  WriteObject(pagesRoot_, p);

  // The attached files, each an embedded file stream and the /Filespec
  // dictionary that makes it one of the document's associated files.
  std::vector<std::pair<std::string, int>> files;  // key in the name tree, its /Filespec
  for (const Attachment& a : attachments_) {
    const int stream = NewObject();
    const int fileSpec = NewObject();
    WriteStream(stream,
                "/Type /EmbeddedFile /Subtype " + PdfName(a.mimeType) + " /Params << /Size " +
                    std::to_string(a.bytes.size()) + " /ModDate " + pdfDate_ + " >>",
                a.bytes, kLevel);
    const std::string name = TextString(MetadataText(a.name));
    WriteObject(fileSpec, "<< /Type /Filespec /F " + name + " /UF " + name + " /Desc " + name +
                          " /EF << /F " + std::to_string(stream) + " 0 R /UF " + std::to_string(stream) +
                          " 0 R >> /AFRelationship " + PdfName(a.relationship) + " >>");
    files.emplace_back(name, fileSpec);
  }
  std::sort(files.begin(), files.end());
  std::string outputIntent;
  if (info_.pdfaPart != 0) {
    // Every colour of the document is the output intent's: sRGB.
    const int profile = NewObject();
    WriteStream(profile, "/N 3", info_.iccProfile, kLevel);
    const int intent = NewObject();
    WriteObject(intent, "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB IEC61966-2.1) "
                        "/Info (sRGB IEC61966-2.1) /DestOutputProfile " + std::to_string(profile) + " 0 R >>");
    outputIntent = " /OutputIntents [" + std::to_string(intent) + " 0 R]";
  }

  // The same facts twice: in the information dictionary, and as XMP for
  // the tools that read only that.
  const int metadata = NewObject();
  WriteStream(metadata, "/Type /Metadata /Subtype /XML", Xmp(), 0);
  const int info = NewObject();
  std::string i = "<<";
  if (!info_.title.empty())
    i += " /Title " + TextString(info_.title);
  i += " /Creator " + TextString(info_.creator) + " /Producer " + TextString(info_.producer) +
       " /CreationDate " + pdfDate_ + " /ModDate " + pdfDate_ + " >>";
  WriteObject(info, i);
  const int catalog = NewObject();
  std::string c = "<< /Type /Catalog" + std::string(openTypeFont_ ? " /Version /1.6" : "") + " /Pages " +
                  std::to_string(pagesRoot_) + " 0 R /Metadata " + std::to_string(metadata) + " 0 R" +
                  outputIntent;
  if (!files.empty()) {
    c += " /Names << /EmbeddedFiles << /Names [";
    std::string af = " /AF [";
    for (const auto& [name, fileSpec] : files) {
      c += name + " " + std::to_string(fileSpec) + " 0 R ";
      af += std::to_string(fileSpec) + " 0 R ";
    }
    c.back() = ']';
    af.back() = ']';
    c += " >> >>" + af;
  }
  WriteObject(catalog, c + " >>");
  WriteObjectStream();
  WriteCrossReference(catalog, info);
  output_.Flush();
  output_.Drain();
  return ok();
}

// An object that is not a stream waits for the next object stream, where
// it costs a few compressed bytes instead of its text and a table entry.
void PdfWriter::WriteObject(int number, std::string_view body) {
  pendingObjects_.emplace_back(number, pendingBodies_.size());
  pendingBodies_.append(body);
  pendingBodies_ += '\n';
  if (pendingObjects_.size() >= kObjectsPerStream)
    WriteObjectStream();
}

void PdfWriter::WriteObjectStream() {
  if (pendingObjects_.empty())
    return;
  const int number = NewObject();
  std::string head;
  for (size_t i = 0; i < pendingObjects_.size(); ++i) {
    const auto& [object, at] = pendingObjects_[i];
    PdfAppendInt(head, object);
    head += ' ';
    PdfAppendInt(head, static_cast<long long>(at));
    head += ' ';
    locations_[static_cast<size_t>(object) - 1] = {number, static_cast<int>(i)};
  }
  head.back() = '\n';
  std::string dict = "/Type /ObjStm /N ";
  PdfAppendInt(dict, static_cast<long long>(pendingObjects_.size()));
  dict += " /First ";
  PdfAppendInt(dict, static_cast<long long>(head.size()));
  head += pendingBodies_;
  WriteStream(number, dict, std::move(head), kLevel);
  pendingObjects_.clear();
  pendingBodies_.clear();
}

// The cross-reference stream: for each object its offset, or its object
// stream and its place in it; rows of 1 + n + 2 bytes, each stored as its
// difference to the row above (the PNG "up" predictor), which deflate
// turns into a byte or two.
void PdfWriter::WriteCrossReference(int catalog, int info) {
  const int number = NewObject();
  // Every offset is known once the streams handed over are written.
  output_.Drain();
  const uint64_t start = output_.Offset();
  int offsetBytes = 1;
  while (offsetBytes < 8 && (start >> (8 * offsetBytes)) != 0)
    ++offsetBytes;
  const size_t columns = 1 + static_cast<size_t>(offsetBytes) + 2;
  const size_t rows = locations_.size() + 1;
  std::string table((columns + 1) * rows, '\0');
  std::vector<unsigned char> row(columns), above(columns, 0);
  for (size_t n = 0; n < rows; ++n) {
    std::fill(row.begin(), row.end(), 0);
    auto put = [&](size_t at, int width, uint64_t v) {
      for (int b = width - 1; b >= 0; --b, v >>= 8)
        row[at + static_cast<size_t>(b)] = static_cast<unsigned char>(v & 255);
    };
    if (n == 0) {
      put(1 + static_cast<size_t>(offsetBytes), 2, 0xFFFF);  // free, as the head of the list
    } else {
      const Location& l = locations_[n - 1];
      const uint64_t offset = static_cast<int>(n) == number ? start : output_.ObjectOffset(static_cast<int>(n));
      if (l.stream != 0) {
        row[0] = 2;
        put(1, offsetBytes, static_cast<uint64_t>(l.stream));
        put(1 + static_cast<size_t>(offsetBytes), 2, static_cast<uint64_t>(l.index));
      } else if (offset != 0) {
        row[0] = 1;
        put(1, offsetBytes, offset);
      }
      // else reserved and never written: free
    }
    char* out = &table[n * (columns + 1)];
    out[0] = 2;
    for (size_t i = 0; i < columns; ++i)
      out[i + 1] = static_cast<char>(static_cast<unsigned char>(row[i] - above[i]));
    above = row;
  }
  std::string dict = "/Type /XRef /Size ";
  PdfAppendInt(dict, static_cast<long long>(rows));
  dict += " /W [1 ";
  PdfAppendInt(dict, offsetBytes);
  dict += " 2] /Root ";
  PdfAppendInt(dict, catalog);
  dict += " 0 R /Info ";
  PdfAppendInt(dict, info);
  // The file's identifier: a digest of everything before the table, so
  // that the same document is the same file.
  const std::string id = output_.Digest();
  dict += " 0 R /ID [<" + id + "> <" + id + ">]";
  dict += " /DecodeParms << /Predictor 12 /Columns ";
  PdfAppendInt(dict, static_cast<long long>(columns));
  dict += " >>";
  WriteStream(number, dict, std::move(table), kLevel);
  std::string tail = "startxref\n";
  PdfAppendInt(tail, static_cast<long long>(start));
  tail += "\n%%EOF\n";
  output_.Raw(std::move(tail));
}

}  // namespace peldo
