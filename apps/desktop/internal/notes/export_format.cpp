#include "notes/export_format.hpp"

#include "base/file.hpp"
#include "base/text.hpp"
#include "notes/export.hpp"
#include "notes/export_body.hpp"
#include "notes/export_html_context.hpp"
#include "notes/export_pdf_linux.hpp"
#include "notes/store.hpp"

namespace quillmere::notes {
namespace {

constexpr std::size_t kMaxFilenameBase = 80;
constexpr std::size_t kMaxFilenameBytes = 255;

struct FormatInfo {
  std::string_view name;
  std::string_view extension;
  std::string_view filter;
};

const FormatInfo& info(ExportFormat format) {
  static constexpr FormatInfo kTxt{"txt", ".txt", "Plain text (*.txt)"};
  static constexpr FormatInfo kMd{"md", ".md", "Markdown (*.md)"};
  static constexpr FormatInfo kHtml{"html", ".html", "HTML (*.html)"};
  static constexpr FormatInfo kPdf{"pdf", ".pdf", "PDF (*.pdf)"};
  switch (format) {
    case ExportFormat::kMd:
      return kMd;
    case ExportFormat::kHtml:
      return kHtml;
    case ExportFormat::kPdf:
      return kPdf;
    case ExportFormat::kTxt:
      break;
  }
  return kTxt;
}

bool becomesDash(char32_t c) {
  switch (c) {
    case U'"':
    case U'*':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'\\':
    case U'|':
    case text::kReplacement:
      return true;
    default:
      return c < 0x20;
  }
}

}  // namespace

ExportFormat NormalizeExportFormat(std::string_view format) {
  const std::string lower = text::SimpleLower(text::Trim(format));
  for (ExportFormat f : {ExportFormat::kMd, ExportFormat::kHtml, ExportFormat::kPdf}) {
    if (lower == info(f).name) return f;
  }
  return ExportFormat::kTxt;
}

std::string_view FileExtension(ExportFormat format) { return info(format).extension; }

std::string_view ExportFilterDescription(ExportFormat format) { return info(format).filter; }

Result<void> ValidateExportNote(const Note& note) {
  if (note.id.empty()) return Fail("note id is required");
  return {};
}

std::string sanitizeFilenameBase(std::string_view textIn) {
  const std::string_view trimmed = text::Trim(textIn);
  std::string out;
  out.reserve(trimmed.size());
  for (std::size_t pos = 0; pos < trimmed.size();) {
    const std::size_t start = pos;
    const char32_t c = text::DecodeAt(trimmed, pos);
    if (becomesDash(c)) {
      out.push_back('-');
    } else {
      out.append(trimmed.substr(start, pos - start));
    }
  }
  std::string_view result = text::Trim(out);
  if (result.empty()) return "note";
  // Every character left is valid UTF-8, so the cut never splits one.
  return std::string(result.substr(0, text::Advance(result, 0, kMaxFilenameBase)));
}

std::string SuggestedExportFilename(const Note& note, ExportFormat format) {
  std::string name = sanitizeFilenameBase(noteExportTitle(note));
  // File systems take names of at most 255 bytes; the cut keeps whole
  // characters (the base is valid UTF-8).
  const std::size_t room = kMaxFilenameBytes - FileExtension(format).size();
  if (name.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  name.append(FileExtension(format));
  return name;
}

Result<std::string> Store::BuildExportBytes(const Note& note, ExportFormat format, const PdfConversionOptions& pdf) {
  const ImageResolver images = storeImageResolver(*this, note.id);
  switch (format) {
    case ExportFormat::kMd:
      return buildExportMD(note);
    case ExportFormat::kHtml:
      return buildExportHTML(note, images);
    case ExportFormat::kPdf:
      return ConvertHTMLBytesToPDF(buildExportHTML(note, images), pdf);
    case ExportFormat::kTxt:
      break;
  }
  return buildExportTXT(note);
}

Result<void> WriteExportFile(const std::string& path, std::string_view bytes) {
  auto written = file::WriteAll(path, bytes, 0600);
  if (!written) return Wrap("write export file", written.error());
  return {};
}

}  // namespace quillmere::notes
