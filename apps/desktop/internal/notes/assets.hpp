#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmere::notes {

// The extension (with its dot) under which a picture of this media type is
// stored: the fixed picture types first, then the platform's table, else
// ".bin".
std::string extensionForMIME(std::string_view mediaType);

// The media type of a picture file that may be imported, by its extension.
std::optional<std::string> imageMIMEForPath(std::string_view path);

// The folder of one note's pictures.
std::string noteAssetsDir(std::string_view assetsRoot, std::string_view noteId);

}  // namespace quillmere::notes
