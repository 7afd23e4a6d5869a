#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quillmere::base64 {

// Standard base64 (RFC 4648 alphabet with "+" and "/") with "=" padding and
// no line breaks, appended to out.
void Encode(std::string& out, std::string_view bytes);

inline std::size_t EncodedSize(std::size_t n) { return (n + 2) / 3 * 4; }

// Decodes standard padded base64. Carriage returns and line feeds are
// skipped wherever they stand; padding may stand only at the end; the
// padding bits of the last group need not be zero. A failure reads
// "illegal base64 data at input byte N", N being the zero-based position of
// the offending character or, for an incomplete last group, of its start.
Result<std::string> Decode(std::string_view text);

}  // namespace quillmere::base64
