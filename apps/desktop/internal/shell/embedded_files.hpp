#pragma once

// The front end's build output, compiled into the executable, and the rules
// by which the window's private origin serves it. Nothing here touches the
// file system: a name outside the embedded set is simply not found.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillmere::shell {

// The page's origin and its entry document.
inline constexpr std::string_view kAppScheme = "quillmere";
inline constexpr std::string_view kAppOrigin = "quillmere://app";
inline constexpr std::string_view kAppIndexUri = "quillmere://app/index.html";

// Sent with every response: the page may load only from its own origin, and
// pictures also from data: URLs.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "script-src 'self'; connect-src 'self'; font-src 'self' data:; object-src 'none'; "
    "base-uri 'none'; frame-ancestors 'none'";

struct EmbeddedFile {
  std::string_view name;   // relative to the build output, "/"-separated: "assets/index-1a2b.js"
  std::string_view bytes;
};

// The embedded build output, sorted by name. Defined by the file that the
// build generates from the front end's output folder.
std::span<const EmbeddedFile> FrontendFiles();

// The embedded file of that name, or null.
const EmbeddedFile* FindFile(std::span<const EmbeddedFile> files, std::string_view name);

// The file name that a URI of the app's origin asks for: the path without its
// leading "/", query and fragment, and "index.html" for the bare origin.
// Nothing for a URI of any other origin. The name is not decoded or
// normalised; it must match an embedded name byte for byte.
std::optional<std::string> AppFileName(std::string_view uri);

// True when the URI belongs to the app's own origin.
bool IsAppUri(std::string_view uri);

// The media type served for a file name, by its extension (letter case
// ignored); "application/octet-stream" for any other.
std::string_view MediaTypeOf(std::string_view name);

}  // namespace quillmere::shell
