#include "printers/PdfPrinter.h"

#include "printers/DocumentOutput.h"

#include <QFile>

#include <cctype>
#include <cerrno>

namespace peldo {

namespace {

constexpr int kDefaultPdfDpi = 300;

// Where Debian's icc-profiles-free puts the sRGB profile, and colord.
constexpr const char* kSrgbProfiles[] = {"/usr/share/color/icc/sRGB.icc",
                                         "/usr/share/color/icc/colord/sRGB.icc"};

// The PDF/A part a document is written in, from "pdfa" or else
// PELDO16_PDFA, with the output intent's profile; false (with the reason)
// when it cannot be.
bool ArchiveInfo(const JobArchive& archive, PdfWriter::Info& info) {
  std::string level = archive.pdfa.empty() ? Env("PELDO16_PDFA") : archive.pdfa;
  for (char& c : level)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (level.empty() || level == "0" || level == "aus")
    return true;
  if (level != "2b" && level != "3b")
    return Fail(FailureCode::OutputFile, "PDF/A '" + level + "' is not known: \"2b\" or \"3b\"");
  info.pdfaPart = level[0] - '0';
  for (const char* path : kSrgbProfiles) {
    QFile file(QString::fromUtf8(path));
    if (file.open(QIODevice::ReadOnly)) {
      info.iccProfile = file.readAll().toStdString();
      if (!info.iccProfile.empty())
        return true;
    }
  }
  return Fail(FailureCode::OutputFile, std::string("PDF/A needs the sRGB profile '") + kSrgbProfiles[0] +
                                           "' (Debian package icc-profiles-free)");
}

// Reads the files to attach into the writer; false, with the reason on the
// output file so that it is not published, when one cannot be attached.
bool AttachFiles(const JobArchive& archive, int pdfaPart, PdfWriter& writer, OutputFile& out) {
  for (const JobAttachment& a : archive.attachments) {
    auto refuse = [&](const std::string& why) {
      out.Fail(EINVAL, "the attachment '" + a.path + "' " + why);
      return false;
    };
    if (pdfaPart == 2)
      return refuse("needs PDF/A-3 (\"pdfa;3b\"): PDF/A-2 has no attached files of other kinds");
    if (!PdfWriter::KnownRelationship(a.relationship))
      return refuse("has the relationship '" + a.relationship +
                    "': Source, Data, Alternative, Supplement or Unspecified");
    if (a.name.empty() || a.mimeType.empty())
      return refuse("needs its name and its MIME type");
    if (PdfWriter::InvoiceName(a.name) && a.invoiceLevel.empty())
      return refuse("is an electronic invoice and needs its conformance level (for example EN 16931)");
    QFile file(QString::fromStdString(a.path));
    if (!file.open(QIODevice::ReadOnly))
      return refuse("cannot be read: " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
      return refuse("cannot be read: " + file.errorString().toStdString());
    writer.Attach({a.name, a.mimeType, a.relationship, bytes.toStdString(), a.invoiceLevel, a.invoiceVersion});
  }
  return true;
}

}  // namespace

PdfPrinter::PdfPrinter() = default;

PdfPrinter::~PdfPrinter() { Abort(); }

bool PdfPrinter::Metrics(Orientation orientation, PageMetrics& metrics) {
  metrics = BuiltinMetrics(orientation, doc_ ? dpi_ : EnvDpi("PELDO16_PDF_DPI", kDefaultPdfDpi));
  return true;
}

bool PdfPrinter::Begin(const DocumentSetup& setup, Canvas& canvas) {
  PdfWriter::Info info;
  info.title = setup.title;
  if (!ArchiveInfo(setup.archive, info))
    return false;
  pdfaPart_ = info.pdfaPart;
  archive_ = setup.archive;
  const std::string pattern = setup.pdfOutput ? *setup.pdfOutput : Env("PELDO16_PDF_OUTPUT");
  name_ = OutputFileName(pattern.empty() ? "peldo16-%n.pdf" : pattern);
  if (!OpenOutput(out_, name_))
    return false;
  dpi_ = EnvDpi("PELDO16_PDF_DPI", kDefaultPdfDpi);
  const QSizeF sheet = BuiltinSheetPt(setup.orientation);
  doc_ = std::make_unique<PdfDocument>(out_, std::move(info), sheet.width(), sheet.height(), dpi_, 0, 0,
                                       canvas);
  return true;
}

bool PdfPrinter::NewPage() { return doc_ && doc_->NewPage(); }

bool PdfPrinter::End(DocumentResult& result) {
  if (!doc_)
    return false;
  // The writer's last words, the trailer, go out when it ends; the
  // attached files are read now, as the document leaves.
  if (AttachFiles(archive_, pdfaPart_, doc_->Writer(), out_))
    doc_->Finish();
  doc_.reset();
  const bool ok = PublishDocument(out_, name_);
  if (ok)
    result.files.push_back(out_.PublishedPath());
  else
    ReportFailure(FailureCode::OutputFile, out_.Error());
  out_.Discard();
  return ok;
}

void PdfPrinter::Abort() {
  doc_.reset();
  out_.Discard();  // the unnamed output goes, never published
}

}  // namespace peldo
