#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quillmere::path {

// Lexical cleaning: repeated separators collapsed, "." dropped, ".." resolved
// against the element before it, no trailing separator; "" becomes ".".
std::string Clean(std::string_view p);

// The parts put together with "/" and cleaned; empty parts are skipped.
std::string Join(std::string_view a, std::string_view b);

inline bool IsAbsolute(std::string_view p) { return !p.empty() && p.front() == '/'; }

// The path joined to the current working folder when it is relative, then
// cleaned. Fails only when the working folder cannot be determined.
Result<std::string> Absolute(std::string_view p);

// The folder part of a path ("/a/b" gives "/a").
std::string Dir(std::string_view p);

// A path that holds a NUL byte names no file: the system would read it only
// up to that byte. Fails with "path contains a NUL byte" for such a path.
Result<void> CheckNoNul(std::string_view p);

}  // namespace quillmere::path
