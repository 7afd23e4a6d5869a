#pragma once

// The highlight palette: the colours a paragraph can be highlighted with,
// kept in `block_highlight_colors`. Store's palette operations are defined
// in block_highlight_colors.cpp.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quillmere::sqlite {
class Pool;
}

namespace quillmere::notes {

struct BlockHighlightColor {
  std::string id;
  std::string name;
  std::string backgroundColor;
  std::string color;
  std::int64_t sortOrder = 0;

  bool operator==(const BlockHighlightColor&) const = default;
};

struct BlockHighlightColorInput {
  std::string id;  // optional: blank gives a new UUID
  std::string name;
  std::string backgroundColor;
  std::string color;
};

inline constexpr std::size_t kMaxColorNameLength = 80;

// "#RRGGBB" with upper-case letters, from a trimmed "#" and six hex digits.
Result<std::string> normalizeHexColor(std::string_view value);

// The trimmed name, 1 to 80 code points.
Result<std::string> validateBlockHighlightColorName(std::string_view name);

// Fills an empty palette with the six defaults; leaves any other as it is.
Result<void> seedDefaultBlockHighlightColors(sqlite::Pool& db);

}  // namespace quillmere::notes
