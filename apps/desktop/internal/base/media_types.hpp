#pragma once

// The platform's media-type table (/etc/mime.types on Debian), asked in both
// directions. The four picture types the application writes itself always
// resolve the same way, whatever the table says.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

class MediaTypes {
 public:
  // The table in the mime.types format: "type ext ext ..." lines, "#"
  // comments.
  static MediaTypes Parse(std::string_view content);
  // The system's table, read once on first use.
  static const MediaTypes& System();

  // The extensions (with their dot) of a media type in byte order; its
  // parameters are ignored and its type compared without regard to case.
  // Empty when the type is unknown or not a valid media type.
  std::vector<std::string> ExtensionsByType(std::string_view mediaType) const;

  // The media type of an extension such as ".png"; none when unknown.
  std::optional<std::string> TypeByExtension(std::string_view extension) const;

 private:
  MediaTypes();
  void add(std::string_view type, std::string_view extension);

  std::map<std::string, std::vector<std::string>, std::less<>> extensionsOfType_;
  std::map<std::string, std::string, std::less<>> typeOfExtension_;
};

// The "type/subtype" part of a media type, lower-cased; none when the text
// is not a valid media type (RFC 2045 tokens, optional parameters).
std::optional<std::string> ParseMediaType(std::string_view mediaType);

}  // namespace quillmere
