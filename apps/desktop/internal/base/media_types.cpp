/*
 * Maps media types to file extensions and back, from a table in the mime.types format.
 * ParseMediaType checks a media type and reduces it to its lower-cased "type/subtype". Each table
 * starts with four fixed picture types, and the lines parsed from the text are added after them.
 * System parses the platform file once and keeps the result.
 */
#include "base/media_types.hpp"

#include <algorithm>

#include "base/file.hpp"
#include "base/text.hpp"

namespace quillmere {
namespace {

// Added first by the constructor; add keeps the first type of an extension, so these always win
// over the file.
constexpr std::pair<std::string_view, std::string_view> kFixed[] = {
    {".gif", "image/gif"},
    {".jpg", "image/jpeg"},
    {".png", "image/png"},
    {".webp", "image/webp"},
};

// A token character is printable ASCII other than space and the tspecials listed here.
bool isTokenChar(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b <= 0x20 || b >= 0x7F) return false;
  return std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

std::size_t tokenEnd(std::string_view s, std::size_t pos) {
  while (pos < s.size() && isTokenChar(s[pos])) ++pos;
  return pos;
}

std::size_t skipSpace(std::string_view s, std::size_t pos) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
  return pos;
}

}  // namespace

std::optional<std::string> ParseMediaType(std::string_view s) {
  std::size_t pos = skipSpace(s, 0);
  const std::size_t typeStart = pos;
  pos = tokenEnd(s, pos);
  // A type needs a non-empty token followed by '/', else the text is refused.
  if (pos == typeStart || pos == s.size() || s[pos] != '/') return std::nullopt;
  const std::size_t subStart = ++pos;
  pos = tokenEnd(s, pos);
  if (pos == subStart) return std::nullopt;
  // The type and the subtype are lower-cased together: " Text/HTML; charset=utf-8" gives
  // "text/html".
  const std::string type = text::SimpleLower(s.substr(typeStart, pos - typeStart));
  pos = skipSpace(s, pos);
  // Parameters: ; name=value, the value a token or a quoted string.
  while (pos < s.size()) {
    // Anything after the subtype other than white space and ';' parameters makes the whole text
    // invalid.
    if (s[pos] != ';') return std::nullopt;
    pos = skipSpace(s, pos + 1);
    if (pos == s.size()) break;  // a trailing ";" is tolerated
    const std::size_t nameStart = pos;
    pos = tokenEnd(s, pos);
    if (pos == nameStart || pos == s.size() || s[pos] != '=') return std::nullopt;
    ++pos;
    if (pos < s.size() && s[pos] == '"') {
      ++pos;
      while (pos < s.size() && s[pos] != '"') pos += s[pos] == '\\' ? 2 : 1;
      if (pos >= s.size()) return std::nullopt;
      ++pos;
    } else {
      const std::size_t valueStart = pos;
      pos = tokenEnd(s, pos);
      if (pos == valueStart) return std::nullopt;
    }
    pos = skipSpace(s, pos);
  }
  return type;
}

MediaTypes::MediaTypes() {
  for (const auto& [ext, type] : kFixed) add(type, ext);
}

void MediaTypes::add(std::string_view type, std::string_view extension) {
  auto& list = extensionsOfType_[std::string(type)];
  // Duplicates are dropped and the list is kept sorted, so ExtensionsByType returns extensions in
  // byte order.
  if (std::find(list.begin(), list.end(), extension) == list.end()) {
    list.emplace_back(extension);
    std::sort(list.begin(), list.end());
  }
  // emplace does nothing when the extension is already mapped.
  typeOfExtension_.emplace(std::string(extension), std::string(type));  // the first one stays
}

MediaTypes MediaTypes::Parse(std::string_view content) {
  MediaTypes table;
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t end = content.find('\n', pos);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(pos, end - pos);
    pos = end + 1;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> fields;
    for (std::size_t i = 0; i < line.size();) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
      const std::size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
      if (i > start) fields.push_back(line.substr(start, i - start));
    }
    // A type without any extensions, or a line left empty after its comment, adds nothing.
    if (fields.size() < 2) continue;
    auto type = ParseMediaType(fields[0]);
    if (!type) continue;
    // Extensions are stored lower-cased with a leading dot: "image/png PNG" maps ".png".
    for (std::size_t i = 1; i < fields.size(); ++i) table.add(*type, "." + text::SimpleLower(fields[i]));
  }
  return table;
}

const MediaTypes& MediaTypes::System() {
  // Without the file only the fixed picture types are known.
  static const MediaTypes table = Parse(file::ReadAll("/etc/mime.types").value_or(""));
  return table;
}

std::vector<std::string> MediaTypes::ExtensionsByType(std::string_view mediaType) const {
  auto type = ParseMediaType(mediaType);
  if (!type) return {};
  auto it = extensionsOfType_.find(*type);
  if (it == extensionsOfType_.end()) return {};
  return it->second;
}

std::optional<std::string> MediaTypes::TypeByExtension(std::string_view extension) const {
  if (auto it = typeOfExtension_.find(extension); it != typeOfExtension_.end()) return it->second;
  // Stored keys are lower-case, so an extension in another case is found on the second lookup.
  if (auto it = typeOfExtension_.find(text::SimpleLower(extension)); it != typeOfExtension_.end()) return it->second;
  return std::nullopt;
}

}  // namespace quillmere
