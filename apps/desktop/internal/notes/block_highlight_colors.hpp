#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quillmere::notes {

inline constexpr std::size_t kMaxColorNameLength = 80;

// "#RRGGBB" with upper-case letters, from a trimmed "#" and six hex digits.
Result<std::string> normalizeHexColor(std::string_view value);

// The trimmed name, 1 to 80 code points.
Result<std::string> validateBlockHighlightColorName(std::string_view name);

}  // namespace quillmere::notes
