#include "printers/CupsQueue.h"

#include "platform/TempFile.h"
#include "printers/CupsLibrary.h"
#include "printers/DocumentOutput.h"
#include "printers/PrinterSpool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace peldo {

namespace {

// Printer pages must stay below 32767 device pixels on their long side.
constexpr int kMaxCupsDpi = 600;
constexpr int kMaxDevicePx = 32766;
// A queue that names no resolution.
constexpr int kFallbackDpi = 300;

constexpr double kPtPerHundredthMm = 72.0 / 2540.0;

// Whether a spooled PDF is whole: a full disk shows only as a file that lacks
// its end.
bool CompletePdf(int fd) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < 16)
    return false;
  char tail[64] = {0};
  const off_t at = st.st_size > static_cast<off_t>(sizeof tail) ? st.st_size - sizeof tail : 0;
  const ssize_t n = ::pread(fd, tail, sizeof tail, at);
  return n > 0 && std::string_view(tail, static_cast<size_t>(n)).find("%%EOF") != std::string_view::npos;
}

int Px(double pt, int dpi) { return static_cast<int>(std::lround(pt * dpi / 72.0)); }

// A queue's default paper (hundredths of a millimetre) and resolution.
struct QueueDefaults {
  std::string media = "iso_a4_210x297mm";
  int width = 21000, length = 29700;
  int left = 0, top = 0, right = 0, bottom = 0;
  int dpi = 0;  // none stated
};

int Member(const CupsLibrary& cups, ipp_t* collection, const char* name, int fallback) {
  ipp_attribute_t* a = cups.ippFindAttribute(collection, name, IPP_TAG_INTEGER);
  return a ? cups.ippGetInteger(a, 0) : fallback;
}

const char* DefaultMediaName(const CupsLibrary& cups, http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  ipp_attribute_t* name = cups.cupsFindDestDefault(http, dest, info, "media");
  return name ? cups.ippGetString(name, 0, nullptr) : nullptr;
}

// A paper by its name in any of the spooler's spellings ("na_letter_8.5x11in",
// "Letter", "A4"); null for none it knows.
const pwg_media_t* KnownMedia(const CupsLibrary& cups, const char* name) {
  const pwg_media_t* media = cups.pwgMediaForPWG(name);
  if (!media)
    media = cups.pwgMediaForLegacy(name);
  if (!media)
    media = cups.pwgMediaForPPD(name);
  return media && media->width > 0 && media->length > 0 ? media : nullptr;
}

// The paper named in the host's job options (PELDO16_CUPS_OPTIONS), if any.
std::string HostMedia(const CupsLibrary& cups) {
  const char* hostOptions = std::getenv("PELDO16_CUPS_OPTIONS");
  if (!hostOptions || !*hostOptions)
    return {};
  cups_option_t* options = nullptr;
  const int count = cups.cupsParseOptions(hostOptions, 0, &options);
  const char* media = cups.cupsGetOption("media", count, options);
  std::string name = media ? media : "";
  cups.cupsFreeOptions(count, options);
  // "media=A4,Tray1" names the paper first.
  return name.substr(0, name.find(','));
}

QueueDefaults ReadDefaults(const CupsLibrary& cups, http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  QueueDefaults d;
  if (ipp_attribute_t* col = cups.cupsFindDestDefault(http, dest, info, "media-col")) {
    ipp_t* media = cups.ippGetCollection(col, 0);
    ipp_attribute_t* sizeAttr =
        media ? cups.ippFindAttribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION) : nullptr;
    ipp_t* size = sizeAttr ? cups.ippGetCollection(sizeAttr, 0) : nullptr;
    const int w = size ? Member(cups, size, "x-dimension", 0) : 0;
    const int h = size ? Member(cups, size, "y-dimension", 0) : 0;
    if (w > 0 && h > 0) {
      d.width = w;
      d.length = h;
      d.left = Member(cups, media, "media-left-margin", 0);
      d.top = Member(cups, media, "media-top-margin", 0);
      d.right = Member(cups, media, "media-right-margin", 0);
      d.bottom = Member(cups, media, "media-bottom-margin", 0);
      d.media.clear();
      if (const char* name = DefaultMediaName(cups, http, dest, info))
        d.media = name;
    }
  } else if (const char* name = DefaultMediaName(cups, http, dest, info)) {
    // A queue without a driver states only its paper's name
    // ("na_letter_8.5x11in"), which tells its size.
    if (const pwg_media_t* size = KnownMedia(cups, name)) {
      d.media = name;
      d.width = size->width;
      d.length = size->length;
    }
  }
  // The paper the host chose with its job options ("media=A5") holds over
  // the queue's: the sheet is drawn for the paper it is printed on.
  if (const std::string chosen = HostMedia(cups); !chosen.empty()) {
    cups_size_t size{};
    if (cups.cupsGetDestMediaByName(http, dest, info, chosen.c_str(), CUPS_MEDIA_FLAGS_DEFAULT, &size) &&
        size.width > 0 && size.length > 0) {
      d.width = size.width;
      d.length = size.length;
      d.left = size.left;
      d.top = size.top;
      d.right = size.right;
      d.bottom = size.bottom;
      d.media = chosen;
    } else if (const pwg_media_t* pwg = KnownMedia(cups, chosen.c_str())) {
      d.width = pwg->width;
      d.length = pwg->length;
      d.left = d.top = d.right = d.bottom = 0;
      d.media = chosen;
    }
  }
  if (ipp_attribute_t* r = cups.cupsFindDestDefault(http, dest, info, "printer-resolution")) {
    ipp_res_t units = IPP_RES_PER_INCH;
    int yres = 0;
    const int xres = cups.ippGetResolution(r, 0, &yres, &units);
    d.dpi = units == IPP_RES_PER_CM ? static_cast<int>(std::lround(xres * 2.54)) : xres;
  }
  return d;
}

// The sheet in points, the printable area in device pixels at a resolution
// that keeps the sheet inside 16-bit device coordinates.
CupsQueue::Sheet SheetOf(const QueueDefaults& d, Orientation orientation) {
  CupsQueue::Sheet sheet;
  sheet.media = d.media;
  // Landscape turns the portrait sheet a quarter to the left: its top edge
  // becomes the left one.
  const bool landscape = orientation == Orientation::Landscape;
  const double w = d.width * kPtPerHundredthMm, h = d.length * kPtPerHundredthMm;
  const double left = (landscape ? d.top : d.left) * kPtPerHundredthMm;
  const double top = (landscape ? d.right : d.top) * kPtPerHundredthMm;
  const double right = (landscape ? d.bottom : d.right) * kPtPerHundredthMm;
  const double bottom = (landscape ? d.left : d.bottom) * kPtPerHundredthMm;
  sheet.widthPt = landscape ? h : w;
  sheet.heightPt = landscape ? w : h;
  const double longestIn = std::max(w, h) / 72.0;
  const int cap = std::clamp(static_cast<int>(kMaxDevicePx / longestIn), 1, kMaxCupsDpi);
  const int dpi = d.dpi <= 0 ? std::min(kFallbackDpi, cap) : std::min(d.dpi, cap);
  sheet.page.dpiX = sheet.page.dpiY = dpi;
  sheet.page.offsetX = Px(left, dpi);
  sheet.page.offsetY = Px(top, dpi);
  sheet.page.width = Px(sheet.widthPt - left - right, dpi);
  sheet.page.height = Px(sheet.heightPt - top - bottom, dpi);
  return sheet;
}

// Asked again when the list came back empty, since a server that went away
// in the middle of the list leaves it empty too: only a server that answers,
// and answers that it has no printers, has none.
bool SaysItHasNoQueues(const CupsLibrary* cups) {
  http_t* http = ConnectPrintServer();
  if (!http)
    return false;
  ipp_t* request = cups->ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  const char* const wanted[] = {"printer-name"};
  cups->ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, wanted);
  ipp_t* response = cups->cupsDoRequest(http, request, "/");  // frees the request
  const bool none = response && (cups->ippGetStatusCode(response) == IPP_STATUS_ERROR_NOT_FOUND ||
                                 !cups->ippFindAttribute(response, "printer-name", IPP_TAG_NAME));
  if (response)
    cups->ippDelete(response);
  cups->httpClose(http);
  return none;
}

}  // namespace

CupsQueueList CupsQueues() {
  CupsQueueList list;
  // Where no print server is configured, asking the spooler's library would
  // only load it (with its TLS, Kerberos and discovery libraries) to learn
  // that there are no queues.
  const CupsLibrary* cups = PrintServerConfigured() ? Cups() : nullptr;
  if (!cups)
    return list;  // no client library: this machine prints through none
  // The list over a connection of our own: libcups' own attempt leaves no
  // sure sign that the server did not answer, and an empty list then looks
  // like a server without queues.
  http_t* http = ConnectPrintServer();
  if (!http) {
    list.problem = PrintServerFailure(nullptr);
    return list;
  }
  cups_dest_t* dests = nullptr;
  const int count = cups->cupsGetDests2(http, &dests);
  if (count == 0 && cups->httpError(http) != 0)
    list.problem = PrintServerFailure(http);
  cups->httpClose(http);
  if (count == 0 && list.problem.empty() && !SaysItHasNoQueues(cups))
    list.problem = PrintServerFailure(nullptr);
  for (int i = 0; i < count; ++i) {
    if (dests[i].instance || !dests[i].name || !*dests[i].name)
      continue;
    list.names.emplace_back(dests[i].name);
    if (dests[i].is_default)
      list.defaultQueue = dests[i].name;
  }
  cups->cupsFreeDests(count, dests);
  std::sort(list.names.begin(), list.names.end());
  return list;
}

CupsQueue::CupsQueue(std::string name) : name_(std::move(name)) {}

CupsQueue::~CupsQueue() { Abort(); }

bool CupsQueue::Ask(Orientation orientation, Sheet& sheet) {
  std::optional<Sheet>& known = asked_[orientation == Orientation::Landscape ? 1 : 0];
  if (known) {
    sheet = *known;
    return true;
  }
  const CupsLibrary* cups = Cups();
  http_t* http = cups ? ConnectPrintServer() : nullptr;
  if (!http) {
    problem_ = PrintServerFailure(nullptr);
    return false;
  }
  cups_dest_t* dests = nullptr;
  const int count = cups->cupsGetDests2(http, &dests);
  cups_dest_t* dest = cups->cupsGetDest(name_.c_str(), nullptr, count, dests);
  bool ok = false;
  problem_.clear();
  if (dest) {
    // The queue's defaults as the server states them; a queue without a
    // driver states none and gets A4 without a border.
    QueueDefaults defaults;
    if (cups_dinfo_t* info = cups->cupsCopyDestInfo(http, dest)) {
      defaults = ReadDefaults(*cups, http, dest, info);
      cups->cupsFreeDestInfo(info);
    }
    sheet = SheetOf(defaults, orientation);
    ok = sheet.page.width > 0 && sheet.page.height > 0;
  } else if (count == 0 && cups->httpError(http) != 0) {
    problem_ = PrintServerFailure(http);
  }
  cups->cupsFreeDests(count, dests);
  cups->httpClose(http);
  if (ok)
    known = sheet;
  return ok;
}

bool CupsQueue::Metrics(Orientation orientation, PageMetrics& metrics) {
  Sheet sheet;
  if (doc_)
    sheet = sheet_;
  else if (!Ask(orientation, sheet))
    return false;
  metrics = sheet.page;
  return true;
}

bool CupsQueue::Begin(const DocumentSetup& setup, Canvas& canvas) {
  if (!Ask(setup.orientation, sheet_)) {
    // The queue was there when it was chosen: a server that has gone away
    // since is the likelier cause.
    return Fail(FailureCode::PrinterNotFound,
                "printer '" + name_ + "' not found" + (problem_.empty() ? "" : " (" + problem_ + ")"));
  }
  orientation_ = setup.orientation;
  title_ = setup.title;
  if (!out_.Open(TempDirectory() + "/peldo16-spool", OutputFile::Replace::Never))
    return Fail(FailureCode::PrinterStart, "printer '" + name_ + "': no spool file: " + out_.Error());
  // The queue takes the whole sheet, the engine's (0, 0) at the corner of
  // the printable area as on the queue's own device.
  PdfWriter::Info info;
  info.title = title_;
  doc_ = std::make_unique<PdfDocument>(out_, std::move(info), sheet_.widthPt, sheet_.heightPt, sheet_.page.dpiY,
                                       sheet_.page.offsetX, sheet_.page.offsetY, canvas);
  return true;
}

bool CupsQueue::NewPage() { return doc_ && doc_->NewPage(); }

bool CupsQueue::End(DocumentResult& result) {
  if (!doc_)
    return false;
  const bool written = doc_->Finish();
  doc_.reset();
  if (!written || !CompletePdf(out_.Descriptor())) {
    out_.Discard();
    return Fail(FailureCode::PrinterStart, "printer '" + name_ +
                                               "': the document could not be spooled in '" +
                                               TempDirectory() + "' (is it full?)");
  }
  std::vector<std::pair<std::string, std::string>> options;
  if (!sheet_.media.empty())
    options.emplace_back("media", sheet_.media);
  if (orientation_ == Orientation::Landscape)
    options.emplace_back("landscape", "true");
  const SpoolResult spooled = SubmitToQueue(out_.Descriptor(), name_, title_, options);
  out_.Discard();  // the spool file, handed over or not
  if (!spooled.accepted)
    return Fail(FailureCode::Spooler, spooled.reason);
  result.destination = name_ + "-" + std::to_string(spooled.jobId);
  return true;
}

void CupsQueue::Abort() {
  doc_.reset();
  out_.Discard();  // never handed over
}

}  // namespace peldo
