// A PDF writer of our own, for the built-in PDF printer and the CUPS queues.
//
// It writes straight into a byte sink: every page's content goes out,
// compressed, as soon as it ends, so memory stays the same whatever the
// length of the document; only the fonts' used glyphs, the images' object
// numbers, one location per object and the dictionaries of the last few
// pages (gathered into object streams, PDF 1.5) are kept. Fonts are embedded
// as subsets (HarfBuzz's subsetter, glyph ids kept) with a ToUnicode map
// that gives every code its character, so that text can be searched and
// copied in every reader. A text costs one byte a character: a face's
// glyphs get codes of one byte as they are first used, 255 to a font, and
// a face that uses more has more fonts on one embedded program. The writer
// knows nothing of the engine: its pages take content operators (PdfCanvas
// writes them).
#pragma once

#include "pdf/PdfOutput.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace peldo {

class FontFace;

// Numbers as PDF writes them: integers plainly, reals with at most
// 'decimals' places and no trailing zeros (never "-0").
void PdfAppendInt(std::string& out, long long v);
void PdfAppendReal(std::string& out, double v, int decimals = 4);
// The same into a buffer with room for them (an integer takes at most 20
// bytes, a real at most 48), returning their end: for the operators of a
// text, which reach the content in one append.
char* PdfIntChars(char* to, long long v);
char* PdfRealChars(char* to, double v, int decimals);
// A word of an operator, its length known where it is written.
template <size_t N>
char* PdfWordChars(char* to, const char (&word)[N]) {
  __builtin_memcpy(to, word, N - 1);
  return to + N - 1;
}

// A picture's pixels as an image object holds them: rows of 8-bit RGB, and
// rows of 8-bit alpha when it has transparency.
struct PdfImage {
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
  std::string rgb;
  std::string alpha;
};

// Where the bytes of a document go. Write() appends; once a write has
// failed every later one fails too, and the document is not complete.

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const char* data, size_t size) = 0;
};

// Appends to a string (for tests, and for small documents).
class StringSink : public ByteSink {
 public:
  bool Write(const char* data, size_t size) override {
    bytes.append(data, size);
    return true;
  }
  std::string bytes;
};

// Writes to a file descriptor that the caller owns; every write is checked,
// short writes are continued and EINTR retried.
class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool Write(const char* data, size_t size) override;
  bool ok() const { return ok_; }

 private:
  int fd_;
  bool ok_ = true;
};

class PdfWriter {
 public:
  // What the information dictionary and the XMP metadata say; control
  // characters become spaces. The date is now, or SOURCE_DATE_EPOCH.
  struct Info {
    std::string title;     // UTF-8
    std::string creator = "PELDO16";
    std::string producer;  // empty: "PELDO16 <version>"
    // PDF/A-2b or PDF/A-3b (2 or 3), 0 for none: the XMP says so, and the
    // document's colours are those of the output intent's ICC profile
    // (sRGB, 'iccProfile' its bytes).
    int pdfaPart = 0;
    std::string iccProfile;
  };

  // A file embedded in the document as one of its associated files.
  struct Attachment {
    std::string name;          // UTF-8, as readers list it
    std::string mimeType;      // "text/xml"
    std::string relationship;  // Source, Data, Alternative, Supplement or Unspecified
    std::string bytes;
    // For an electronic invoice's XML (factur-x.xml, zugferd-invoice.xml):
    // its conformance level and version, said in the XMP.
    std::string invoiceLevel;
    std::string invoiceVersion;
  };
  // The relationships an attachment may have.
  static bool KnownRelationship(const std::string& relationship);
  // The names under which an attachment is an electronic invoice.
  static bool InvoiceName(const std::string& name);

  PdfWriter(ByteSink& sink, Info info);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // A new page of the given size in points; its content starts empty. A
  // page still open is ended first.
  void BeginPage(double widthPt, double heightPt);
  bool PageOpen() const { return pageOpen_; }
  // The page's content stream, for operators to be appended.
  std::string& Content() { return content_; }
  // Compresses the page's content and writes the page out.
  bool EndPage();

  // Appends a UTF-8 text in a face at a size as text operators: strings
  // shown with Tj, each in the font that has its glyphs' codes, with a Tf
  // before each that is not 'current' (a font index, -1 for none; updated).
  // Characters the face lacks are shown in the face that has them (see
  // FontFace::Find). A glyph gets its code, and the character it stands for
  // in the ToUnicode map, when it is first used (the first character wins);
  // .notdef is never shown.
  void ShowText(const FontFace& face, int sizePx, std::string_view text, std::string& out,
                int& current);
  // The resource name of an image XObject ("Im1", ...): written out at once;
  // the same pixels drawn again reuse the object.
  const std::string& ImageName(PdfImage image);

  // Adds an attachment, written when the document finishes.
  void Attach(Attachment attachment) { attachments_.push_back(std::move(attachment)); }

  // Ends an open page, then writes fonts, resources, page tree, information
  // and the cross-reference stream. False when anything could not be written
  // (the document is then incomplete and must not be published).
  bool Finish();
  // False once anything could not be made or written, as far as known now.
  bool ok() const { return ok_ && output_.Ok(); }
  int PageCount() const { return static_cast<int>(pages_.size()); }
  // The bytes in the sink, once what was handed over has reached it.
  uint64_t BytesWritten() {
    output_.Drain();
    return output_.Offset();
  }
  // From the second page on, pages are compressed and written on a thread
  // of their own (the default where the caller may run on more than one
  // CPU); without it everything is written by the caller. The file is the
  // same either way. Asked for later, the worker starts at the next page's
  // end; once started it stays.
  void UseWorker(bool use) { useWorker_ = use; }

  // Deflate (zlib format) as the writer compresses streams; empty when no
  // compressor could be made for the level.
  static std::string Compress(std::string_view data, int level = 6);

 private:
  struct FontUse;
  struct FontCodes;
  FontUse& Use(const FontFace& face);
  uint32_t CodeOf(FontUse& font, uint16_t glyph, char32_t c);
  void WriteFontCodes(const FontCodes& codes, const std::string& base, int descriptor);
  int NewObject();               // reserves a number
  void WriteObject(int number, std::string_view body);  // not a stream
  void WriteObjectStream();
  void WriteCrossReference(int catalog, int info);
  // level 0: stored as it is
  void WriteStream(int number, std::string_view dict, std::string data, int level);
  std::string Xmp() const;
  bool WriteFont(FontUse& font);

  // The file's bytes in order, written by a worker from the second page on.
  PdfOutput output_;
  bool useWorker_ = PdfOutput::SeveralCpus();
  Info info_;
  std::string pdfDate_, xmpDate_;
  std::vector<Attachment> attachments_;
  bool pageTransparent_ = false;  // an image with alpha lies on the open page
  bool ok_ = true;
  // A font program with CFF outlines was embedded as OpenType: the document
  // then declares the version that knows that form.
  bool openTypeFont_ = false;
  bool finished_ = false;
  // Where each object is, by object number - 1: in an object stream at an
  // index, or (stream 0) at the offset in the file the output tells.
  struct Location {
    int stream = 0;
    int index = 0;
  };
  std::vector<Location> locations_;
  // Objects waiting for their object stream: number and offset in the bodies.
  std::vector<std::pair<int, size_t>> pendingObjects_;
  std::string pendingBodies_;
  std::vector<int> pages_;         // page object numbers
  int pagesRoot_ = 0;
  int resources_ = 0;
  bool pageOpen_ = false;
  double pageWidthPt_ = 0;
  double pageHeightPt_ = 0;
  double docWidthPt_ = 0;   // the first page's, inherited by the others
  double docHeightPt_ = 0;
  std::string content_;
  std::vector<std::unique_ptr<FontUse>> fonts_;
  std::vector<std::unique_ptr<FontCodes>> fontCodes_;
  std::unordered_map<const FontFace*, FontUse*> fontsByFace_;
  const FontFace* lastFace_ = nullptr;  // the font of the last text, at hand
  FontUse* lastFont_ = nullptr;
  std::unordered_map<uint64_t, std::pair<int, std::string>> images_;  // hash -> object, name
  std::vector<std::pair<std::string, int>> imageObjects_;
};

}  // namespace peldo
