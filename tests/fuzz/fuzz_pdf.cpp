// A short job to the built-in PDF printer, and a look at the file it left.
// The first byte of the input chooses how the job runs:
//
//   bit 0   recorded ("begin"), then printed from the preview's print button;
//           else printed directly ("begin;1")
//   bit 1   landscape ("quer")
//   bit 2   PDF/A-3b ("pdfa;3b")
//   bit 3   an invoice's XML attached ("anhang;...;factur-x.xml;...")
//
// the rest is one call a line, as in the command-stream harness:
//
//   plain   _PRNCOM(line)
//   \x06 xxwwtext      _PRNTEXT(x, w, text), x and w 16-bit little-endian
//   \x07 aabbccddkind  _PRNDRAW(kind, a, b, c, d)
//   \x08 xxyy          _PRNGOXY(x, y)
//   \x0e p hi lo n [xxww]  _PRNTEXT of n distinct characters from code point
//           (p mod 3) * 65536 + hi * 256 + lo on (surrogates skipped), so that
//           a font runs out of one-byte codes within a few lines
//
// After every call, a PDF that was published is read back and checked in
// process: header and end, the cross-reference stream and every object it
// points at, the object streams, each stream's length and its compression,
// and the page contents' strings and text objects: every code a glyph of its
// font's encoding, never .notdef, with its character in the ToUnicode map;
// the trailer's /ID; and in PDF/A the XMP's part, the output intent and
// the attachment. No outside tool runs per
// input; PELDO_FUZZ_PDF_KEEP names a folder to keep every file in, for
// checking them with other tools afterwards.
#include "fuzz_support.h"

#include "PELDO16.h"
#include "Prnform2/Prnform2.h"
#include "peldo16.h"
#include "platform/App.h"
#include "platform/TextDecoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libdeflate.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A short job: a few pages at most, so that an input takes milliseconds.
constexpr int kMaxLines = 60;

std::string g_pdfPath;
std::string g_invoicePath;
std::string g_keepFolder;
int g_kept = 0;

using peldo_fuzz::ShownPreview;
using peldo_fuzz::Word16;

// ---- Reading the PDF back -------------------------------------------------

[[noreturn]] void Corrupt(const std::string& why) { peldo_fuzz::Fail("corrupt PDF: " + why); }

bool IsWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool IsDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// A whole number at 'at' (after white space); moves 'at' past it.
std::optional<uint64_t> ReadNumber(std::string_view s, size_t& at) {
  while (at < s.size() && IsWhite(s[at]))
    ++at;
  const size_t start = at;
  uint64_t v = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9' && at - start < 18)
    v = v * 10 + static_cast<uint64_t>(s[at++] - '0');
  if (at == start)
    return std::nullopt;
  return v;
}

// The number after a key in a dictionary's text ("/Length 12").
std::optional<uint64_t> DictNumber(std::string_view dict, std::string_view key) {
  size_t at = 0;
  while ((at = dict.find(key, at)) != std::string_view::npos) {
    at += key.size();
    if (at < dict.size() && (IsWhite(dict[at]) || IsDelimiter(dict[at])))
      return ReadNumber(dict, at);
  }
  return std::nullopt;
}

bool DictHas(std::string_view dict, std::string_view keyAndValue) {
  const size_t at = dict.find(keyAndValue);
  const size_t end = at + keyAndValue.size();
  return at != std::string_view::npos &&
         (end == dict.size() || IsWhite(dict[end]) || IsDelimiter(dict[end]));
}

std::string Inflate(std::string_view in, size_t exact, const std::string& what) {
  static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t room = exact ? exact : in.size() * 4 + 1024;
  for (;;) {
    std::string out(room, '\0');
    size_t got = 0;
    const libdeflate_result r = libdeflate_zlib_decompress(d, in.data(), in.size(), out.data(), room, &got);
    if (r == LIBDEFLATE_SUCCESS) {
      if (exact && got != exact)
        Corrupt(what + ": inflates to " + std::to_string(got) + " bytes, not " + std::to_string(exact));
      out.resize(got);
      return out;
    }
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE || exact || room > (size_t{256} << 20))
      Corrupt(what + ": its compressed data do not inflate");
    room *= 4;
  }
}

struct Object {
  std::string dict;     // the dictionary's text, when it is one
  std::string body;     // the whole text of a plain object
  bool stream = false;
  std::string data;     // a stream's data, inflated
};

// The dictionary that starts at 'at' ("<<"), nested ones and strings within
// it skipped; 'at' ends past its ">>".
std::string_view ReadDict(std::string_view s, size_t& at, const std::string& what) {
  const size_t start = at;
  int depth = 0;
  while (at < s.size()) {
    if (s.compare(at, 2, "<<") == 0) {
      ++depth;
      at += 2;
    } else if (s.compare(at, 2, ">>") == 0) {
      at += 2;
      if (--depth == 0)
        return s.substr(start, at - start);
    } else if (s[at] == '(') {
      int nest = 0;
      for (; at < s.size(); ++at) {
        if (s[at] == '\\') {
          ++at;
        } else if (s[at] == '(') {
          ++nest;
        } else if (s[at] == ')' && --nest == 0) {
          break;
        }
      }
      ++at;
    } else {
      ++at;
    }
  }
  Corrupt(what + ": its dictionary does not end");
}

// The object "number 0 obj" at 'offset' of the file.
Object ReadObjectAt(std::string_view pdf, uint64_t offset, uint64_t number) {
  const std::string what = "object " + std::to_string(number) + " at " + std::to_string(offset);
  if (offset >= pdf.size())
    Corrupt(what + ": past the end of the file (" + std::to_string(pdf.size()) + " bytes)");
  if (offset > 0 && !IsWhite(pdf[offset - 1]))
    Corrupt(what + ": not at the start of a line");
  size_t at = offset;
  const auto n = ReadNumber(pdf, at);
  const auto gen = ReadNumber(pdf, at);
  while (at < pdf.size() && IsWhite(pdf[at]))
    ++at;
  if (!n || *n != number || !gen || *gen != 0 || pdf.compare(at, 3, "obj") != 0)
    Corrupt(what + ": the offset does not point at \"" + std::to_string(number) + " 0 obj\"");
  at += 3;
  const size_t end = pdf.find("endobj", at);
  if (end == std::string_view::npos)
    Corrupt(what + ": no endobj");
  while (at < pdf.size() && IsWhite(pdf[at]))
    ++at;
  Object o;
  if (pdf.compare(at, 2, "<<") != 0) {
    o.body = std::string(pdf.substr(at, end - at));
    return o;
  }
  o.dict = std::string(ReadDict(pdf, at, what));
  while (at < pdf.size() && IsWhite(pdf[at]))
    ++at;
  if (pdf.compare(at, 6, "stream") != 0) {
    o.body = o.dict;
    return o;
  }
  at += 6;
  if (pdf.compare(at, 2, "\r\n") == 0)
    at += 2;
  else if (at < pdf.size() && pdf[at] == '\n')
    ++at;
  else
    Corrupt(what + ": \"stream\" is not followed by an end of line");
  const auto length = DictNumber(o.dict, "/Length");
  if (!length)
    Corrupt(what + ": a stream without a direct /Length");
  if (*length > pdf.size() - at)
    Corrupt(what + ": /Length " + std::to_string(*length) + " runs past the end of the file");
  const std::string_view raw = pdf.substr(at, *length);
  size_t after = at + *length;
  if (pdf.compare(after, 2, "\r\n") == 0)
    after += 2;
  else if (after < pdf.size() && (pdf[after] == '\n' || pdf[after] == '\r'))
    ++after;
  if (pdf.compare(after, 9, "endstream") != 0)
    Corrupt(what + ": /Length " + std::to_string(*length) + " does not end at \"endstream\"");
  o.stream = true;
  if (DictHas(o.dict, "/Filter /FlateDecode")) {
    o.data = Inflate(raw, 0, what);
  } else if (o.dict.find("/Filter") != std::string::npos) {
    // Pictures may be kept as they are (DCT); nothing to read back here.
    o.data.clear();
  } else {
    o.data = std::string(raw);
  }
  return o;
}


// A CMap: the code space, and the codes it defines (an encoding gives them
// CIDs, from 'cid' on; a ToUnicode map characters).
struct CodeRange {
  size_t length = 0;  // bytes
  std::string lo, hi;
  uint64_t cid = 0;
};
struct CMap {
  std::vector<CodeRange> space;
  std::vector<CodeRange> defined;
};

// What the checker knows of a font: how its codes read and which CIDs they
// are, which codes have a character, and the glyph of each CID (the bytes
// of its CIDToGIDMap; empty: the CID is the glyph).
struct FontCodes {
  CMap encoding;
  CMap toUnicode;
  std::string cidToGid;
};

std::optional<std::string> HexBytes(std::string_view s, size_t& at) {
  while (at < s.size() && IsWhite(s[at]))
    ++at;
  if (at >= s.size() || s[at] != '<')
    return std::nullopt;
  const size_t end = s.find('>', at);
  if (end == std::string_view::npos)
    return std::nullopt;
  std::string digits;
  for (size_t i = at + 1; i < end; ++i)
    if (std::isxdigit(static_cast<unsigned char>(s[i])))
      digits += s[i];
  at = end + 1;
  if (digits.size() % 2 != 0)
    return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < digits.size(); i += 2)
    bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return bytes;
}

// An encoding CMap (CIDs), or a ToUnicode map (characters).
enum class CMapKind { Encoding, ToUnicode };

CMap ReadCMap(std::string_view s, const std::string& what, CMapKind kind = CMapKind::Encoding) {
  CMap m;
  auto section = [&](std::string_view begin, std::string_view end, bool withCid, bool range,
                     std::vector<CodeRange>& into) {
    size_t at = 0;
    while ((at = s.find(begin, at)) != std::string_view::npos) {
      at += begin.size();
      const size_t stop = s.find(end, at);
      if (stop == std::string_view::npos)
        Corrupt(what + ": " + std::string(begin) + " without " + std::string(end));
      while (at < stop) {
        const auto lo = HexBytes(s, at);
        if (!lo)
          break;
        const auto hi = range ? HexBytes(s, at) : lo;
        if (!hi || hi->size() != lo->size() || lo->empty() || *hi < *lo)
          Corrupt(what + ": a code range in " + std::string(begin) + " that is not sound");
        // A range may differ in its last byte only (the bytes before it
        // are the same from first to last code), except in the code space.
        if (withCid && lo->compare(0, lo->size() - 1, *hi, 0, hi->size() - 1) != 0)
          Corrupt(what + ": a code range in " + std::string(begin) + " that spans more than its last byte");
        uint64_t cid = 0;
        if (withCid && kind == CMapKind::Encoding) {
          const auto n = ReadNumber(s, at);
          if (!n)
            Corrupt(what + ": a code range in " + std::string(begin) + " without its CID");
          cid = *n;
        } else if (withCid) {
          const auto to = HexBytes(s, at);
          if (!to || to->empty() || to->size() % 2 != 0)
            Corrupt(what + ": a code in " + std::string(begin) + " without its character");
        }
        into.push_back({lo->size(), *lo, *hi, cid});
      }
      at = stop;
    }
  };
  section("begincodespacerange", "endcodespacerange", false, true, m.space);
  if (kind == CMapKind::Encoding) {
    section("begincidrange", "endcidrange", true, true, m.defined);
    section("begincidchar", "endcidchar", true, false, m.defined);
  } else {
    section("beginbfrange", "endbfrange", true, true, m.defined);
    section("beginbfchar", "endbfchar", true, false, m.defined);
  }
  if (m.space.empty())
    Corrupt(what + ": no code space");
  return m;
}

// Checks that a string shown in a font is made of codes its CMap defines,
// each with a character in its ToUnicode map and none of them .notdef.
void CheckCodes(const FontCodes& font, std::string_view text, const std::string& what) {
  const CMap& m = font.encoding;
  size_t at = 0;
  while (at < text.size()) {
    const CodeRange* space = nullptr;
    for (const CodeRange& r : m.space) {
      if (at + r.length > text.size())
        continue;
      bool in = true;
      for (size_t i = 0; i < r.length && in; ++i) {
        const auto b = static_cast<unsigned char>(text[at + i]);
        in = b >= static_cast<unsigned char>(r.lo[i]) && b <= static_cast<unsigned char>(r.hi[i]);
      }
      if (in) {
        space = &r;
        break;
      }
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(text[at]));
    if (!space)
      Corrupt(what + ": byte " + hex + " of a string starts no code of the font's code space");
    const std::string code(text.substr(at, space->length));
    const CodeRange* defined = nullptr;
    for (const CodeRange& r : m.defined)
      if (r.length == code.size() && code >= r.lo && code <= r.hi)
        defined = &r;
    if (!defined)
      Corrupt(what + ": a code starting with byte " + hex + " that the font's CMap gives no glyph");
    const uint64_t cid = defined->cid + static_cast<unsigned char>(code.back()) -
                         static_cast<unsigned char>(defined->lo.back());
    const std::string& map = font.cidToGid;
    const uint64_t glyph =
        map.empty() ? cid
                    : (2 * cid + 1 < map.size() ? (static_cast<unsigned char>(map[2 * cid]) << 8 |
                                                   static_cast<unsigned char>(map[2 * cid + 1]))
                                                : 0);
    if (glyph == 0)
      Corrupt(what + ": a code starting with byte " + hex + " that shows .notdef");
    bool character = false;
    for (const CodeRange& r : font.toUnicode.defined)
      if (r.length == code.size() && code >= r.lo && code <= r.hi)
        character = true;
    if (!character)
      Corrupt(what + ": a code starting with byte " + hex + " that the font's ToUnicode map gives no character");
    at += space->length;
  }
}

// The bytes of a literal string's body ("(" and ")" left off).
std::string Unescape(std::string_view body) {
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      out += body[i];
      continue;
    }
    if (++i >= body.size())
      break;
    const char c = body[i];
    switch (c) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      default:
        if (c >= '0' && c <= '7') {
          int v = 0;
          size_t k = 0;
          for (; k < 3 && i + k < body.size() && body[i + k] >= '0' && body[i + k] <= '7'; ++k)
            v = v * 8 + (body[i + k] - '0');
          i += k - 1;
          out += static_cast<char>(v & 255);
        } else {
          out += c;
        }
    }
  }
  return out;
}

// A page's content: its strings closed, text objects neither nested nor left
// open, no more Q than q, and the operands of the text operators in place.
void CheckContent(std::string_view s, const std::string& what,
                  const std::map<std::string, const FontCodes*>& fonts) {
  enum Kind { kNumber, kName, kString, kArray, kOther };
  std::vector<Kind> operands;
  std::string lastName, lastString;
  // The font is part of the graphics state: q saves it, Q brings it back.
  const FontCodes* font = nullptr;
  std::vector<const FontCodes*> savedFonts;
  bool inText = false;
  size_t at = 0;
  auto fail = [&](const std::string& why) {
    Corrupt(what + " at byte " + std::to_string(at) + ": " + why);
  };
  while (at < s.size()) {
    const char c = s[at];
    if (IsWhite(c)) {
      ++at;
    } else if (c == '(') {
      // A literal string: parentheses balanced or escaped; a raw CR would
      // be read as LF, a backslash before an end of line as nothing, so a
      // code of either byte must come escaped.
      int nest = 0;
      const size_t open = at;
      for (;;) {
        if (at >= s.size())
          fail("a string that does not end");
        const char b = s[at];
        if (b == '\\') {
          if (at + 1 >= s.size())
            fail("a string that does not end");
          if (s[at + 1] == '\n' || s[at + 1] == '\r')
            fail("a backslash before an end of line in a string");
          at += 2;
          continue;
        }
        if (b == '\r')
          fail("a raw carriage return in a string");
        ++at;
        if (b == '(')
          ++nest;
        else if (b == ')' && --nest == 0)
          break;
      }
      lastString = Unescape(s.substr(open + 1, at - open - 2));
      operands.push_back(kString);
    } else if (c == ')') {
      fail("')' outside a string");
    } else if (c == '<' && s.compare(at, 2, "<<") != 0) {
      const size_t end = s.find('>', at);
      if (end == std::string_view::npos)
        fail("a hex string that does not end");
      for (size_t i = at + 1; i < end; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i])) && !IsWhite(s[i]))
          fail("a hex string with a byte that is not a hex digit");
      at = end + 1;
      operands.push_back(kString);
    } else if (c == '[') {
      // An array of TJ: strings and numbers.
      ++at;
      operands.push_back(kArray);
    } else if (c == ']') {
      ++at;
      while (!operands.empty() && operands.back() != kArray)
        operands.pop_back();
    } else if (c == '/') {
      const size_t start = ++at;
      while (at < s.size() && !IsWhite(s[at]) && !IsDelimiter(s[at]))
        ++at;
      lastName = std::string(s.substr(start, at - start));
      operands.push_back(kName);
    } else if (c == '%') {
      while (at < s.size() && s[at] != '\n' && s[at] != '\r')
        ++at;
    } else if (c == '<' || c == '>' || c == '{' || c == '}') {
      // Dictionaries appear only in inline images and marked content, which
      // the writer does not use.
      fail(std::string("unexpected '") + c + "'");
    } else {
      const size_t start = at;
      while (at < s.size() && !IsWhite(s[at]) && !IsDelimiter(s[at]))
        ++at;
      const std::string_view token = s.substr(start, at - start);
      if (token.find_first_not_of("0123456789.+-") == std::string_view::npos) {
        if (token.find_first_of("0123456789") == std::string_view::npos)
          fail("a number without digits: '" + std::string(token) + "'");
        operands.push_back(kNumber);
        continue;
      }
      auto expect = [&](std::initializer_list<Kind> kinds) {
        if (operands.size() != kinds.size() || !std::equal(kinds.begin(), kinds.end(), operands.begin()))
          fail("wrong operands before '" + std::string(token) + "'");
      };
      if (token == "BT") {
        if (inText)
          fail("BT within a text object");
        inText = true;
        expect({});
      } else if (token == "ET") {
        if (!inText)
          fail("ET outside a text object");
        inText = false;
        expect({});
      } else if (token == "q") {
        savedFonts.push_back(font);
      } else if (token == "Q") {
        if (savedFonts.empty())
          fail("Q without q");
        font = savedFonts.back();
        savedFonts.pop_back();
      } else if (token == "Tj") {
        if (!inText)
          fail("Tj outside a text object");
        expect({kString});
        if (font)
          CheckCodes(*font, lastString, what + " at byte " + std::to_string(at));
      } else if (token == "Tf") {
        expect({kName, kNumber});
        const auto f = fonts.find(lastName);
        font = f == fonts.end() ? nullptr : f->second;
      } else if (token == "Td" || token == "TD") {
        expect({kNumber, kNumber});
      } else if (token == "re") {
        expect({kNumber, kNumber, kNumber, kNumber});
      } else if (token == "cm" || token == "Tm") {
        expect({kNumber, kNumber, kNumber, kNumber, kNumber, kNumber});
      } else if (token == "Do") {
        expect({kName});
      }
      operands.clear();
    }
  }
  if (inText)
    Corrupt(what + ": a text object left open");
  if (!operands.empty())
    Corrupt(what + ": operands without an operator at the end");
}

// A Type0 font's codes: its encoding, its ToUnicode map (which every font
// must have) and its descendant's CIDToGIDMap.
FontCodes ReadFont(uint64_t number, const std::vector<std::string>& bodies,
                   std::map<uint64_t, std::string>& streamData, uint64_t size) {
  const std::string& font = bodies[number];
  const std::string what = "the font " + std::to_string(number);
  FontCodes f;
  size_t e = font.find("/Encoding");
  if (e == std::string::npos)
    Corrupt(what + ": no /Encoding");
  e += 9;
  const auto encoding = ReadNumber(font, e);
  if (encoding && streamData.count(*encoding)) {
    f.encoding = ReadCMap(streamData[*encoding], "the CMap " + std::to_string(*encoding));
  } else if (DictHas(font, "/Encoding /Identity-H")) {
    f.encoding.space.push_back({2, std::string("\0\0", 2), "\xFF\xFF", 0});
    // Identity: the CID is the code; a range differs in its last byte
    // only, so every first byte starts one.
    for (unsigned hi = 0; hi < 256; ++hi)
      f.encoding.defined.push_back(
          {2, std::string(1, static_cast<char>(hi)) + '\0', std::string(1, static_cast<char>(hi)) + "\xFF", hi << 8});
  } else {
    Corrupt(what + ": an encoding that is neither an embedded CMap nor Identity-H");
  }
  const auto toUnicode = DictNumber(font, "/ToUnicode");
  if (!toUnicode || !streamData.count(*toUnicode))
    Corrupt(what + ": no ToUnicode map");
  f.toUnicode = ReadCMap(streamData[*toUnicode], "the ToUnicode map " + std::to_string(*toUnicode),
                         CMapKind::ToUnicode);
  size_t d = font.find("/DescendantFonts");
  if (d != std::string::npos) {
    d = font.find('[', d);
    const auto descendant = d == std::string::npos ? std::nullopt : ReadNumber(font, ++d);
    if (descendant && *descendant < size) {
      const auto map = DictNumber(bodies[*descendant], "/CIDToGIDMap");
      if (map && streamData.count(*map))
        f.cidToGid = streamData[*map];
    }
  }
  return f;
}

void CheckPdf(const std::string& pdf) {
  if (pdf.compare(0, 5, "%PDF-") != 0)
    Corrupt("does not start with %PDF-");
  size_t end = pdf.size();
  while (end > 0 && IsWhite(pdf[end - 1]))
    --end;
  if (end < 5 || pdf.compare(end - 5, 5, "%%EOF") != 0)
    Corrupt("does not end with %%EOF");
  const size_t sx = pdf.rfind("startxref");
  if (sx == std::string::npos)
    Corrupt("no startxref");
  size_t at = sx + 9;
  const auto xrefAt = ReadNumber(pdf, at);
  if (!xrefAt)
    Corrupt("startxref without an offset");

  // The cross-reference stream.
  size_t p = *xrefAt;
  const auto xrefNumber = ReadNumber(pdf, p);
  if (!xrefNumber)
    Corrupt("startxref " + std::to_string(*xrefAt) + " does not point at an object");
  const Object xref = ReadObjectAt(pdf, *xrefAt, *xrefNumber);
  if (!xref.stream || !DictHas(xref.dict, "/Type /XRef"))
    Corrupt("startxref does not point at a cross-reference stream");
  if (xref.dict.find("/ID [<") == std::string::npos)
    Corrupt("no /ID in the trailer");
  const auto size = DictNumber(xref.dict, "/Size");
  const size_t w = xref.dict.find("/W");
  const size_t bracket = w == std::string::npos ? w : xref.dict.find('[', w);
  std::optional<uint64_t> widths[3];
  size_t wAt = bracket == std::string::npos ? xref.dict.size() : bracket + 1;
  for (auto& v : widths)
    v = ReadNumber(xref.dict, wAt);
  if (!size || w == std::string::npos || !widths[0] || !widths[1] || !widths[2] || *widths[1] > 8 ||
      *widths[0] > 1 || *widths[2] > 4)
    Corrupt("the cross-reference stream lacks /Size or a sound /W: " + xref.dict);
  const size_t columns = static_cast<size_t>(*widths[0] + *widths[1] + *widths[2]);
  const bool predicted = DictHas(xref.dict, "/Predictor 12");
  if (predicted && DictNumber(xref.dict, "/Columns") != columns)
    Corrupt("the cross-reference stream's /Columns is not the sum of /W");
  const size_t rowBytes = columns + (predicted ? 1 : 0);
  if (xref.data.size() != rowBytes * *size)
    Corrupt("the cross-reference stream holds " + std::to_string(xref.data.size()) + " bytes, not " +
            std::to_string(*size) + " rows of " + std::to_string(rowBytes));
  struct Entry {
    uint64_t type = 0, a = 0, b = 0;
  };
  std::vector<Entry> entries(*size);
  std::vector<unsigned char> above(columns, 0), row(columns);
  for (size_t n = 0; n < *size; ++n) {
    const char* r = xref.data.data() + n * rowBytes;
    if (predicted) {
      if (r[0] != 2)
        Corrupt("cross-reference row " + std::to_string(n) + " is not predicted from the row above");
      ++r;
    }
    for (size_t i = 0; i < columns; ++i)
      row[i] = static_cast<unsigned char>(static_cast<unsigned char>(r[i]) + (predicted ? above[i] : 0));
    above = row;
    size_t i = 0;
    auto field = [&](uint64_t width, uint64_t fallback) {
      if (width == 0)
        return fallback;
      uint64_t v = 0;
      for (uint64_t k = 0; k < width; ++k)
        v = (v << 8) | row[i++];
      return v;
    };
    entries[n].type = field(*widths[0], 1);
    entries[n].a = field(*widths[1], 0);
    entries[n].b = field(*widths[2], 0);
  }
  if (entries[0].type != 0)
    Corrupt("object 0 is not free");
  if (*xrefNumber >= *size || entries[*xrefNumber].type != 1 || entries[*xrefNumber].a != *xrefAt)
    Corrupt("the cross-reference stream does not list itself at its offset");
  const auto root = DictNumber(xref.dict, "/Root");
  if (!root || *root == 0 || *root >= *size || entries[*root].type == 0)
    Corrupt("/Root names no object that is there");

  // Every object where the table says; the objects within object streams
  // where their streams say.
  std::vector<std::string> bodies(*size);
  std::set<uint64_t> objectStreams;
  std::vector<uint64_t> streamObjects;
  std::map<uint64_t, std::string> streamData;
  for (uint64_t n = 1; n < *size; ++n) {
    const Entry& e = entries[n];
    if (e.type == 0)
      continue;
    if (e.type == 2) {
      if (e.a >= *size || entries[e.a].type != 1)
        Corrupt("object " + std::to_string(n) + " is in object stream " + std::to_string(e.a) +
                ", which is not an object in the file");
      objectStreams.insert(e.a);
      continue;
    }
    if (e.type != 1)
      Corrupt("object " + std::to_string(n) + " has cross-reference type " + std::to_string(e.type));
    Object o = ReadObjectAt(pdf, e.a, n);
    bodies[n] = o.stream ? o.dict : o.body;
    if (o.stream)
      streamData[n] = std::move(o.data);
  }
  for (uint64_t s : objectStreams) {
    const std::string what = "object stream " + std::to_string(s);
    const std::string_view dict = bodies[s];
    if (!streamData.count(s) || !DictHas(dict, "/Type /ObjStm"))
      Corrupt(what + ": objects are listed in it, but it is no object stream");
    const std::string_view data = streamData[s];
    const auto count = DictNumber(dict, "/N");
    const auto first = DictNumber(dict, "/First");
    if (!count || !first || *first > data.size())
      Corrupt(what + ": no sound /N and /First");
    size_t h = 0;
    std::vector<std::pair<uint64_t, uint64_t>> list;
    for (uint64_t i = 0; i < *count; ++i) {
      const auto num = ReadNumber(data, h);
      const auto off = ReadNumber(data, h);
      if (!num || !off || h > *first)
        Corrupt(what + ": its head does not list " + std::to_string(*count) + " objects");
      if (*num >= *size || entries[*num].type != 2 || entries[*num].a != s || entries[*num].b != i)
        Corrupt(what + ": holds object " + std::to_string(*num) + " at index " + std::to_string(i) +
                ", which the cross-reference stream places elsewhere");
      if (*first + *off > data.size() || (!list.empty() && *off < list.back().second))
        Corrupt(what + ": object " + std::to_string(*num) + " at an offset out of order or past the end");
      list.push_back({*num, *off});
    }
    for (size_t i = 0; i < list.size(); ++i) {
      const size_t from = *first + list[i].second;
      const size_t to = i + 1 < list.size() ? *first + list[i + 1].second : data.size();
      bodies[list[i].first] = std::string(data.substr(from, to - from));
    }
  }
  for (uint64_t n = 1; n < *size; ++n)
    if (entries[n].type == 2 && bodies[n].empty())
      Corrupt("object " + std::to_string(n) + " is missing from object stream " + std::to_string(entries[n].a));

  // The pages' contents.
  std::set<uint64_t> contents;
  for (uint64_t n = 1; n < *size; ++n) {
    const std::string& b = bodies[n];
    size_t c = 0;
    while ((c = b.find("/Contents", c)) != std::string::npos) {
      c += 9;
      size_t q = c;
      while (q < b.size() && IsWhite(b[q]))
        ++q;
      const bool list = q < b.size() && b[q] == '[';
      if (list)
        ++q;
      for (;;) {
        size_t r = q;
        const auto ref = ReadNumber(b, r);
        const auto gen = ReadNumber(b, r);
        while (r < b.size() && IsWhite(b[r]))
          ++r;
        if (!ref || !gen || r >= b.size() || b[r] != 'R')
          break;
        if (*ref >= *size || !streamData.count(*ref))
          Corrupt("object " + std::to_string(n) + ": /Contents names " + std::to_string(*ref) +
                  ", which is no stream in the file");
        contents.insert(*ref);
        q = r + 1;
        if (!list)
          break;
      }
    }
  }
  // Each embedded font program is of the kind its descriptor declares:
  // TrueType outlines under /FontFile2, an OpenType file under /FontFile3.
  for (uint64_t n = 1; n < *size; ++n) {
    for (const char* key : {"/FontFile2", "/FontFile3"}) {
      const auto file = DictNumber(bodies[n], key);
      if (!file)
        continue;
      const std::string what = "the font program " + std::to_string(*file) + " of object " + std::to_string(n);
      if (*file >= *size || !streamData.count(*file))
        Corrupt(what + ": no stream in the file");
      const std::string& program = streamData[*file];
      const bool trueType = program.compare(0, 4, std::string("\0\1\0\0", 4)) == 0 ||
                            program.compare(0, 4, "true") == 0;
      const bool openType = program.compare(0, 4, "OTTO") == 0;
      if (key[9] == '2' && !trueType)
        Corrupt(what + ": under /FontFile2, but no TrueType font");
      if (key[9] == '3' && (!DictHas(bodies[*file], "/Subtype /OpenType") || !(openType || trueType)))
        Corrupt(what + ": under /FontFile3, but no OpenType font declared as one");
    }
  }

  // The fonts by their resource names, each with its encoding (an embedded
  // CMap, or Identity-H), its ToUnicode map and its CIDToGIDMap; a name
  // that stands for different fonts in different resources is not followed.
  std::map<uint64_t, FontCodes> known;
  std::map<std::string, const FontCodes*> fonts;
  std::set<std::string> ambiguous;
  for (uint64_t n = 1; n < *size; ++n) {
    const std::string& b = bodies[n];
    size_t f = 0;
    while ((f = b.find("/Font", f)) != std::string::npos) {
      f += 5;
      const size_t next = b.find_first_not_of(" \n\r", f);
      if (next != std::string::npos && next > f && b.compare(next, 2, "<<") == 0) {
        f = next;
        break;
      }
    }
    if (f == std::string::npos)
      continue;
    size_t at = f;
    const std::string_view dict = ReadDict(b, at, "object " + std::to_string(n));
    size_t k = 2;
    while ((k = dict.find('/', k)) != std::string_view::npos) {
      const size_t start = ++k;
      while (k < dict.size() && !IsWhite(dict[k]) && !IsDelimiter(dict[k]))
        ++k;
      const std::string name(dict.substr(start, k - start));
      const auto ref = ReadNumber(dict, k);
      if (!ref)
        continue;
      if (*ref >= *size || bodies[*ref].empty())
        Corrupt("the font resource /" + name + " names object " + std::to_string(*ref) + ", which is not there");
      auto [entry, fresh] = known.try_emplace(*ref);
      if (fresh)
        entry->second = ReadFont(*ref, bodies, streamData, *size);
      const auto [it, first] = fonts.emplace(name, &entry->second);
      if (!first && it->second != &entry->second)
        ambiguous.insert(name);
    }
  }
  for (const std::string& name : ambiguous)
    fonts.erase(name);

  // What the file claims of itself holds (a line of the input may begin
  // another job, with other settings): PDF/A has its output intent's
  // profile, an attached file is one of the document's associated files.
  const std::string& catalog = bodies[*root];
  std::string xmp;
  bool embedded = false;
  for (const auto& [n, data] : streamData) {
    if (DictHas(bodies[n], "/Type /Metadata"))
      xmp = data;
    embedded = embedded || DictHas(bodies[n], "/Type /EmbeddedFile");
  }
  if (xmp.find("<pdfaid:part>") != std::string::npos && catalog.find("/OutputIntents") == std::string::npos)
    Corrupt("PDF/A without an output intent");
  if (embedded && (catalog.find("/AF [") == std::string::npos || catalog.find("/EmbeddedFiles") == std::string::npos))
    Corrupt("an embedded file that is not one of the document's associated files");
  for (uint64_t n : contents)
    CheckContent(streamData[n], "the content stream " + std::to_string(n), fonts);
}

// Checks the PDF at the output name, if one was published, and takes it
// away so that the next one is seen anew.
void CheckPublished() {
  std::ifstream in(g_pdfPath, std::ios::binary);
  if (!in)
    return;
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  if (!g_keepFolder.empty()) {
    const std::string copy = g_keepFolder + "/" + std::to_string(::getpid()) + "-" + std::to_string(++g_kept) + ".pdf";
    peldo_fuzz::WriteScratch(copy, pdf);
  }
  CheckPdf(pdf);
  std::remove(g_pdfPath.c_str());
}

// ---- The job --------------------------------------------------------------

void Act(std::string_view line) {
  const char control = line.empty() ? '\0' : line.front();
  const std::string arg(line.substr(line.empty() ? 0 : 1));
  switch (control) {
    case '\x06':
    case '\x07':
    case '\x08':
      peldo_fuzz::CallPositionedExport(control, arg);
      return;
    case '\x0e': {
      auto at = [&](size_t i) { return static_cast<uint8_t>(i < arg.size() ? arg[i] : 0); };
      char32_t c = static_cast<char32_t>((at(0) % 3) << 16 | at(1) << 8 | at(2));
      const int count = at(3);
      std::string text;
      for (int n = 0; n < count; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
          continue;
        if (c == 0)
          continue;
        text += peldo::EncodeUtf8(c);
        ++n;
      }
      std::vector<char> buf = peldo_fuzz::ExactBuffer(text);
      // Where and how wide, when given; else across the page from the left.
      const int16_t x = arg.size() >= 6 ? Word16(arg, 4) : 10;
      const int16_t width = arg.size() >= 8 ? Word16(arg, 6) : 190;
      _PRNTEXT(x, width, buf.data());
      return;
    }
    default: {
      std::vector<char> command = peldo_fuzz::ExactBuffer(line);
      _PRNCOM(command.data());
      return;
    }
  }
}

void Run(const char* command) {
  std::vector<char> c = peldo_fuzz::ExactBuffer(command);
  _PRNCOM(c.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string out = peldo_fuzz::ScratchPath("out");
  QDir().mkpath(QString::fromStdString(out));
  ::setenv("TMPDIR", out.c_str(), 1);
  // The built-in PDF printer only: no spooler is asked for its queues.
  ::setenv("CUPS_SERVER", (out + "/no-cups.sock").c_str(), 1);
  ::unsetenv("LPDEST");
  ::setenv("PRINTER", "PDF", 1);
  g_pdfPath = out + "/job.pdf";
  g_invoicePath = out + "/rechnung.xml";
  peldo_fuzz::WriteScratch(g_invoicePath, "<?xml version=\"1.0\"?><rsm:CrossIndustryInvoice/>\n");
  ::setenv("PELDO16_PDF_OUTPUT", g_pdfPath.c_str(), 1);
  if (const char* keep = std::getenv("PELDO_FUZZ_PDF_KEEP")) {
    g_keepFolder = keep;
    QDir().mkpath(QString::fromStdString(g_keepFolder));
  }
  // Pictures named without a folder are the test fixtures, linked into a
  // scratch folder to work in (see the command-stream harness).
  const std::string work = peldo_fuzz::ScratchPath("work");
  QDir().mkpath(QString::fromStdString(work));
  for (const QFileInfo& f : QDir(QStringLiteral(PELDO_FUZZ_PICTURES)).entryInfoList(QDir::Files))
    QFile::link(f.absoluteFilePath(), QString::fromStdString(work) + "/" + f.fileName());
  if (::chdir(work.c_str()) != 0)
    peldo_fuzz::Fail("cannot work in " + work);
  peldo_fuzz::EnsureGui();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  peldo_fuzz::Input in(data, size);
  const uint8_t mode = in.Byte();
  const bool recorded = mode & 1;
  std::remove(g_pdfPath.c_str());
  Run("printer;-1");
  Run(mode & 2 ? "quer" : "hoch");
  Run(mode & 4 ? "pdfa;3b" : "pdfa;");
  Run("anhang;");
  if (mode & 8)
    Run(("anhang;" + g_invoicePath + ";factur-x.xml;text/xml;Alternative;EN 16931").c_str());
  Run(recorded ? "begin" : "begin;1");
  for (int n = 0; n < kMaxLines && !in.Empty(); ++n) {
    Act(in.Part('\n'));
    CheckPublished();
  }
  Run("end");
  CheckPublished();
  if (recorded) {
    if (TPrn* w = ShownPreview())
      w->btPrintClick();
    CheckPublished();
    if (TPrn* w = ShownPreview())
      w->close();
  }
  // Whatever the input left open goes, as when a host unloads the library.
  WEP(0);
  peldo::ProcessPendingEvents();
  CheckPublished();
  return 0;
}
