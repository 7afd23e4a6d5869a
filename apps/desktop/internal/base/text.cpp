/*
 * UTF-8 decoding, encoding and Unicode text helpers. Every scanning function walks the text with
 * DecodeAt, which turns each byte that starts no valid sequence into one U+FFFD and moves one byte
 * on. Functions that must tell such a byte apart from a real U+FFFD check that the decode consumed
 * a single byte, since an encoded U+FFFD takes three. Case mapping, folding and character classes
 * come from ICU.
 */
#include "base/text.hpp"

#include <unicode/uchar.h>

namespace quillmere::text {

char32_t decodeAtSlow(std::string_view s, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t len;
  char32_t c;
  char32_t min;
  // The lead byte fixes the sequence length and holds its top bits. The bytes 0xC0, 0xC1 and 0xF5
  // and above never start a valid sequence and fall to the else branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  // A sequence cut off by the end of the text yields U+FFFD for its lead byte only; the bytes
  // after it are decoded by later calls.
  if (pos + len > s.size()) {
    ++pos;
    return kReplacement;
  }
  for (std::size_t i = 1; i < len; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms, values above U+10FFFF and surrogates all decode as a one-byte U+FFFD, just as
  // DecodeAt's in-line path refuses them.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += len;
  return c;
}

// out must have room for four bytes. Example: 0x20AC takes the three-byte branch and gives E2 82
// AC.
std::size_t EncodeUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

void AppendUtf8(std::string& out, char32_t c) {
  char buf[4];
  out.append(buf, EncodeUtf8(c, buf));
}

bool IsWhiteSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // The range U+2000 to U+200A completes the set; U+200B lies outside it and is not white
      // space.
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view Trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!IsWhiteSpace(DecodeAt(s, next))) break;
    begin = next;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    // At most three continuation bytes are stepped over, which is the longest tail of a valid
    // sequence.
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t probe = start;
    const char32_t c = DecodeAt(s, probe);
    if (probe != end) {
      // s[end-1] is a stray byte of an invalid sequence: not white space.
      break;
    }
    if (!IsWhiteSpace(c)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::size_t CodePointCount(std::string_view s) {
  std::size_t n = 0;
  // Each decode counts as one, whether it consumed one invalid byte or a whole character, so
  // "a\xFF\xFE" counts 3.
  for (std::size_t pos = 0; pos < s.size(); ++n) DecodeAt(s, pos);
  return n;
}

char32_t SimpleLower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

std::string SimpleLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t start = pos;
    const char32_t c = DecodeAt(s, pos);
    // A one-byte U+FFFD from a non-ASCII byte marks an invalid byte. A real U+FFFD in the text
    // takes three bytes and is lowered like any other character.
    if (c == kReplacement && pos - start == 1 && static_cast<unsigned char>(s[start]) >= 0x80) {
      out.push_back(s[start]);  // keep invalid bytes as they are
      continue;
    }
    AppendUtf8(out, SimpleLower(c));
  }
  return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t x = DecodeAt(a, i);
    const char32_t y = DecodeAt(b, j);
    // Identical code points skip the fold lookup. The loop stops at the end of the shorter text,
    // and the final check makes a longer text unequal.
    if (x == y) continue;
    if (u_foldCase(static_cast<UChar32>(x), U_FOLD_CASE_DEFAULT) !=
        u_foldCase(static_cast<UChar32>(y), U_FOLD_CASE_DEFAULT)) {
      return false;
    }
  }
  return i == a.size() && j == b.size();
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t start = pos;
    // A U+FFFD that consumed one byte is an invalid sequence; a literal U+FFFD, three bytes long,
    // passes.
    if (DecodeAt(s, pos) == kReplacement && pos - start == 1) return false;
  }
  return true;
}

std::string ToValidUtf8(std::string_view s) {
  if (IsValidUtf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  // Each invalid byte becomes the three bytes of U+FFFD, so the cut sequence "\xE2\x80" becomes
  // two replacement characters.
  for (std::size_t pos = 0; pos < s.size();) AppendUtf8(out, DecodeAt(s, pos));
  return out;
}

namespace {

bool isPrintable(char32_t c) {
  // The space is the only separator kept. Other separators, and control, format and private-use
  // characters, fall to the default and are escaped.
  if (c == ' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER: case U_OTHER_LETTER:
    case U_NON_SPACING_MARK: case U_ENCLOSING_MARK: case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER: case U_LETTER_NUMBER: case U_OTHER_NUMBER:
    case U_DASH_PUNCTUATION: case U_START_PUNCTUATION: case U_END_PUNCTUATION:
    case U_CONNECTOR_PUNCTUATION: case U_OTHER_PUNCTUATION:
    case U_INITIAL_PUNCTUATION: case U_FINAL_PUNCTUATION:
    case U_MATH_SYMBOL: case U_CURRENCY_SYMBOL: case U_MODIFIER_SYMBOL: case U_OTHER_SYMBOL:
      return true;
    default:
      return false;
  }
}

void appendHex(std::string& out, char32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Nibbles are written from the highest down, zero-padded to digits: 0xA0 with 4 digits gives
  // "00a0".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t start = pos;
    const char32_t c = DecodeAt(s, pos);
    // An invalid byte is shown by its own value, so "\xFF" becomes \xff rather than an escaped
    // U+FFFD.
    if (c == kReplacement && pos - start == 1) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[start]), 2);
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    if (isPrintable(c)) {
      // Printable characters are copied as their original bytes, not re-encoded.
      out.append(s.substr(start, pos - start));
    } else if (c < 0x80) {
      out += "\\x";
      appendHex(out, c, 2);
    } else if (c < 0x10000) {
      out += "\\u";
      appendHex(out, c, 4);
    } else {
      out += "\\U";
      appendHex(out, c, 8);
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace quillmere::text
