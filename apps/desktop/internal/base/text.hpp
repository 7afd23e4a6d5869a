#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Unicode text helpers. Texts are UTF-8; a byte that does not start a valid
// sequence counts as one U+FFFD character of its own, so every function here
// accepts any bytes.
namespace quillmere::text {

inline constexpr char32_t kReplacement = 0xFFFD;

// The general case of DecodeAt: four-byte and invalid sequences.
char32_t decodeAtSlow(std::string_view s, std::size_t& pos);

// Decodes the character at s[pos] and advances pos past it (one byte for an
// invalid sequence, which decodes as U+FFFD). ASCII and the two- and
// three-byte sequences of the common scripts are decoded in line: this runs
// once per character of every text the search folds.
inline char32_t DecodeAt(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  if (b0 >= 0xC2 && b0 <= 0xDF && pos + 1 < s.size()) {
    const auto b1 = static_cast<unsigned char>(s[pos + 1]);
    if ((b1 & 0xC0) == 0x80) {
      pos += 2;
      return (static_cast<char32_t>(b0 & 0x1F) << 6) | (b1 & 0x3F);
    }
  } else if (b0 >= 0xE0 && b0 <= 0xEF && pos + 2 < s.size()) {
    const auto b1 = static_cast<unsigned char>(s[pos + 1]);
    const auto b2 = static_cast<unsigned char>(s[pos + 2]);
    // Not overlong, not a surrogate.
    if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && !(b0 == 0xE0 && b1 < 0xA0) && !(b0 == 0xED && b1 >= 0xA0)) {
      pos += 3;
      return (static_cast<char32_t>(b0 & 0x0F) << 12) | (static_cast<char32_t>(b1 & 0x3F) << 6) | (b2 & 0x3F);
    }
  }
  return decodeAtSlow(s, pos);
}

// The byte offset just past count characters from pos, or the end of s.
inline std::size_t Advance(std::string_view s, std::size_t pos, std::size_t count) {
  for (; count > 0 && pos < s.size(); --count) DecodeAt(s, pos);
  return pos;
}

// Appends the UTF-8 form of c.
void AppendUtf8(std::string& out, char32_t c);

// Writes the UTF-8 form of c (1 to 4 bytes) to out and returns its length.
std::size_t EncodeUtf8(char32_t c, char* out);

bool IsWhiteSpace(char32_t c);

// Removes leading and trailing characters with the Unicode White_Space
// property.
std::string_view Trim(std::string_view s);

inline bool IsBlank(std::string_view s) { return Trim(s).empty(); }

// Length in code points.
std::size_t CodePointCount(std::string_view s);

// The Unicode simple lower-case mapping, character by character, independent
// of any language.
std::string SimpleLower(std::string_view s);
char32_t SimpleLower(char32_t c);

// Equality under simple case folding: what "the same key in another letter
// case" means for JSON object keys.
bool EqualFold(std::string_view a, std::string_view b);

bool IsValidUtf8(std::string_view s);

// The text with every invalid sequence replaced by U+FFFD.
std::string ToValidUtf8(std::string_view s);

// The double-quoted, backslash-escaped form used in error texts for an
// offending value: quote and backslash escaped, printable characters kept,
// the rest as \a \b \f \n \r \t \v, \xHH, \uHHHH or \UHHHHHHHH.
std::string Quote(std::string_view s);

}  // namespace quillmere::text
