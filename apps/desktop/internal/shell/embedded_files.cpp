/*
 * Finds embedded files by exact name and maps URIs of the app origin to file names and file names
 * to media types. AppFileName strips the origin only after IsAppUri has accepted the URI.
 */
#include "shell/embedded_files.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace quillmere::shell {

const EmbeddedFile* FindFile(std::span<const EmbeddedFile> files, std::string_view name) {
  // A linear search on exact equality; it does not use the sort order.
  auto it = std::find_if(files.begin(), files.end(), [name](const EmbeddedFile& f) { return f.name == name; });
  return it == files.end() ? nullptr : &*it;
}

bool IsAppUri(std::string_view uri) {
  // The origin alone, or the origin followed by its path; "quillmere://app.evil/"
  // and "quillmere://app@x/" are other origins.
  if (!uri.starts_with(kAppOrigin)) return false;
  std::string_view rest = uri.substr(kAppOrigin.size());
  // Whatever follows the origin must be empty or start with '/', '?' or '#'.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::optional<std::string> AppFileName(std::string_view uri) {
  if (!IsAppUri(uri)) return std::nullopt;
  std::string_view path = uri.substr(kAppOrigin.size());
  // Cuts at the first '?' or '#'; npos keeps the whole path.
  path = path.substr(0, path.find_first_of("?#"));
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) return std::string("index.html");
  return std::string(path);
}

std::string_view MediaTypeOf(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},       {".js", "text/javascript"},   {".css", "text/css"},
      {".png", "image/png"},        {".svg", "image/svg+xml"},    {".woff2", "font/woff2"},
      {".json", "application/json"},
  };
  std::size_t dot = name.rfind('.');
  // A slash after the last dot means the dot belongs to a folder, as in "assets.d/README".
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) {
    return "application/octet-stream";
  }
  // Lowercased, so ".PNG" matches ".png".
  std::string extension = text::SimpleLower(name.substr(dot));
  for (const auto& [ext, type] : kTypes) {
    if (extension == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace quillmere::shell
