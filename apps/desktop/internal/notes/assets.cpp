/*
 * Stores note pictures as files named by a fresh UUID plus an extension under assets/<note id> in
 * the data folder, and reads them back as base64 data URLs. Saving picks the extension from the
 * media type. Importing picks the media type from the file's extension. Serving finds the file by
 * its id prefix and takes the type from its extension through the platform table. Ids are checked
 * before any path is built from them.
 */
#include "notes/assets.hpp"

#include "base/base64.hpp"
#include "base/file.hpp"
#include "base/media_types.hpp"
#include "base/path.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "notes/data_folder.hpp"
#include "notes/store.hpp"

namespace quillmere::notes {
namespace {

// A note id names one folder under "assets"; anything that could reach
// another folder is refused.
bool isPlainPathElement(std::string_view id) {
  // The view is given length 3 so that the NUL byte is among the refused characters; a plain
  // literal would end before it.
  return id != "." && id != ".." && id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::unexpected<Error> invalidNoteId() { return Fail("invalid note id"); }

// Only the last path element counts, so a dot in a folder name is ignored. "ends." gives ".",
// which matches no type, and a name without a dot gives an empty view.
std::string_view extensionOf(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

}  // namespace

// The fixed picture types are answered first, so their extensions do not depend on the platform
// table; "image/jpg" is accepted as a synonym. Parameters are left on the type here and reach the
// table lookup as they are.
std::string extensionForMIME(std::string_view mediaType) {
  const std::string type = text::SimpleLower(text::Trim(mediaType));
  if (type == "image/gif") return ".gif";
  if (type == "image/jpeg" || type == "image/jpg") return ".jpg";
  if (type == "image/png") return ".png";
  if (type == "image/webp") return ".webp";
  const auto extensions = MediaTypes::System().ExtensionsByType(type);
  return extensions.empty() ? ".bin" : extensions.front();
}

std::optional<std::string> imageMIMEForPath(std::string_view filePath) {
  const std::string ext = text::SimpleLower(extensionOf(filePath));
  if (ext == ".gif") return "image/gif";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".webp") return "image/webp";
  return std::nullopt;
}

std::string noteAssetsDir(std::string_view assetsRoot, std::string_view noteId) {
  return path::Join(assetsRoot, noteId);
}

std::string Store::assetsRoot() const { return path::Join(dataDir_, kAssetsFolder); }

Result<std::string> Store::SaveNoteImage(std::string_view noteId, std::string_view bytes,
                                         std::string_view mediaType) {
  if (text::IsBlank(noteId)) return Fail("note id is required");
  if (!isPlainPathElement(noteId)) return invalidNoteId();
  if (bytes.empty()) return Fail("image is empty");
  // An empty or blank type is stored as a generic binary type, and its extension then comes from
  // extensionForMIME.
  std::string_view type = text::Trim(mediaType);
  if (type.empty()) type = "application/octet-stream";
  // Each save gets a new UUID, so saving the same bytes twice yields two files.
  const std::string assetId = NewUuid();

  const std::string dir = noteAssetsDir(assetsRoot(), noteId);
  if (auto made = file::MakeDirectories(dir); !made) return Wrap("create assets dir", made.error());
  const std::string target = path::Join(dir, assetId + extensionForMIME(type));
  // The picture file is written readable and writable by its owner only.
  if (auto written = file::WriteAll(target, bytes, 0600); !written) return Wrap("write image", written.error());
  return assetId;
}

Result<std::string> Store::ImportNoteImageFromPath(std::string_view noteId, const std::string& filePath) {
  // The path is checked for NUL before any other use. The media type comes from the extension
  // alone; the contents are not inspected.
  if (auto checked = path::CheckNoNul(filePath); !checked) return std::unexpected(checked.error());
  auto type = imageMIMEForPath(filePath);
  if (!type) return Fail("unsupported image file");
  if (!isPlainPathElement(noteId)) return invalidNoteId();
  auto bytes = file::ReadAll(filePath);
  if (!bytes) return Wrap("read image file", bytes.error());
  return SaveNoteImage(noteId, *bytes, *type);
}

Result<std::string> Store::NoteImageDataURL(std::string_view noteId, std::string_view assetId) {
  std::string url;
  if (auto appended = AppendNoteImageDataURL(noteId, assetId, url, 0); !appended) {
    return std::unexpected(appended.error());
  }
  return url;
}

// Appends to out only after every check and read has succeeded, so on failure out is left as it
// was. roomAfter is extra capacity reserved for what the caller appends next.
Result<void> Store::AppendNoteImageDataURL(std::string_view noteId, std::string_view assetId, std::string& out,
                                           std::size_t roomAfter) {
  if (text::IsBlank(noteId) || text::IsBlank(assetId)) return Fail("note id and asset id are required");
  // Any ".." or separator is refused, which keeps the asset id from climbing out of the note's
  // folder.
  if (assetId.find("..") != std::string_view::npos || assetId.find_first_of("/\\") != std::string_view::npos) {
    return Fail("invalid asset id");
  }
  if (!isPlainPathElement(noteId)) return invalidNoteId();

  const std::string dir = noteAssetsDir(assetsRoot(), noteId);
  auto entries = file::ListDirectory(dir);
  if (!entries) return Wrap("read assets dir", entries.error());
  const file::Entry* match = nullptr;
  for (const auto& entry : *entries) {
    // The first non-folder entry, in listing order, whose name begins with the asset id is served;
    // the extension that follows the UUID is not known in advance.
    if (!entry.isDir && std::string_view(entry.name).starts_with(assetId)) {
      match = &entry;
      break;
    }
  }
  if (match == nullptr) return Fail("asset not found");

  auto bytes = file::ReadAll(path::Join(dir, match->name));
  if (!bytes) return Wrap("read asset", bytes.error());
  const std::string type =
      MediaTypes::System().TypeByExtension(extensionOf(match->name)).value_or("application/octet-stream");

  // 5 and 8 are the lengths of "data:" and ";base64,".
  out.reserve(out.size() + 5 + type.size() + 8 + base64::EncodedSize(bytes->size()) + roomAfter);
  out.append("data:").append(type).append(";base64,");
  base64::Encode(out, *bytes);
  return {};
}

}  // namespace quillmere::notes
