#include "notes/export_format.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/file.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "notes/data_folder.hpp"
#include "notes/export.hpp"
#include "notes/export_body.hpp"
#include "notes/export_html_context.hpp"
#include "notes/export_pdf_linux.hpp"
#include "notes/settings.hpp"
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

namespace {

// The file identity that every name of a file shares, hard links included.
struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId&) const = default;
};

FileId idOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// The program's files that no export may overwrite, as they are at one
// moment: overwriting the database or a side file of it corrupts the notes,
// overwriting the settings file keeps the store from opening, and a picture
// is a note's content.
class OwnFiles {
 public:
  explicit OwnFiles(const Store& store) {
    std::vector<std::string> named;
    for (std::string_view suffix : {"", "-wal", "-shm", "-journal"}) {
      named.push_back(store.DatabasePath() + std::string(suffix));
    }
    if (auto settings = settingsFilePath()) named.push_back(*settings);
    for (const std::string& p : named) {
      paths_.push_back(file::FollowLinks(p).value_or(p));
      struct stat st {};
      if (stat(p.c_str(), &st) == 0) ids_.push_back(idOf(st));
    }
    const std::string images = path::Join(store.DataDirectory(), kAssetsFolder);
    images_ = file::FollowLinks(images).value_or(images);
  }

  // Whether a path, its links followed, ends at one of them or in the
  // image folder.
  bool Named(const std::string& followed) const {
    return std::ranges::find(paths_, followed) != paths_.end() || followed.starts_with(images_ + "/");
  }

  // Whether the file of st is one of them, under whatever name.
  bool Is(const struct stat& st) const {
    if (std::ranges::find(ids_, idOf(st)) != ids_.end()) return true;
    // Only a file with a second name can be a picture named from outside
    // the image folder.
    return S_ISREG(st.st_mode) && st.st_nlink > 1 && holdsPicture(idOf(st));
  }

 private:
  bool holdsPicture(FileId id) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(images_, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      struct stat st {};
      if (lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && idOf(st) == id) return true;
    }
    return false;
  }

  std::vector<std::string> paths_;
  std::vector<FileId> ids_;
  std::string images_;
};

Result<void> refuseOwnFile(const std::string& path) { return Fail(path + ": is one of the program's own files"); }

Result<void> checkTarget(const OwnFiles& own, const std::string& path) {
  if (auto checked = path::CheckNoNul(path); !checked) return checked;
  if (auto checked = file::CheckNotSpecial(path); !checked) return checked;
  auto followed = file::FollowLinks(path);
  struct stat st {};
  if ((followed && own.Named(*followed)) || (stat(path.c_str(), &st) == 0 && own.Is(st))) return refuseOwnFile(path);
  return {};
}

}  // namespace

Result<void> CheckExportTarget(const Store& store, const std::string& path) {
  if (auto checked = checkTarget(OwnFiles(store), path); !checked) return Wrap("write export file", checked.error());
  return {};
}

Result<void> WriteExportFile(const Store& store, const std::string& path, std::string_view bytes) {
  const OwnFiles own(store);
  auto written = checkTarget(own, path);
  if (written) {
    written = file::WriteAll(path, bytes, 0600, [&](const struct stat& opened) {
      return own.Is(opened) ? refuseOwnFile(path) : Result<void>();
    });
  }
  if (!written) return Wrap("write export file", written.error());
  return {};
}

}  // namespace quillmere::notes
