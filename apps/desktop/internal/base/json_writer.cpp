#include "base/json_writer.hpp"

#include <simdjson.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "base/text.hpp"

namespace quillmere::json {

namespace {

// The bytes of valid UTF-8 that are not copied as they are: the controls,
// the quote, the backslash, "<", ">", "&", and 0xE2, which leads U+2028 and
// U+2029 (among others, which are copied).
constexpr std::array<bool, 256> kNotPlain = [] {
  std::array<bool, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[b] = true;
  for (unsigned char b : {'"', '\\', '<', '>', '&'}) table[b] = true;
  table[0xE2] = true;
  return table;
}();

// The first of the eight bytes at p that is not plain ASCII (a byte of
// kNotPlain or one of 0x80 and above), or 8. Eight bytes are looked at in
// one go: most text is long runs of plain ASCII.
std::size_t firstNotPlainAscii(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  // A byte is flagged when its high bit is set, when it is below 0x20, or
  // when it equals one of the five: (v - 1) & ~v has its high bit set where
  // v is 0. Flags may stand on bytes after a flagged one, never before.
  const auto zeroOf = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  std::uint64_t flags = x & kHigh;
  flags |= (x - kOnes * 0x20) & ~x & kHigh;
  for (const std::uint64_t c : {std::uint64_t{'"'}, std::uint64_t{'\\'}, std::uint64_t{'<'}, std::uint64_t{'>'},
                                std::uint64_t{'&'}}) {
    flags |= zeroOf(x ^ (kOnes * c));
  }
  return flags == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(flags)) / 8;
}

// The escape of an ASCII byte that needs one.
std::string_view asciiEscape(unsigned char b, char (&buf)[6]) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (b) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default:
      buf[0] = '\\';
      buf[1] = 'u';
      buf[2] = '0';
      buf[3] = '0';
      buf[4] = kHex[b >> 4];
      buf[5] = kHex[b & 0xF];
      return {buf, 6};
  }
}

// Hands the JSON string of s to put, piece by piece; put(std::string_view)
// appends or counts. Runs of bytes that need no escape go in one piece.
template <typename Put>
void escapeString(std::string_view s, Put&& put) {
  char buf[6];
  const std::size_t n = s.size();
  std::size_t pos = 0;  // where the run not yet handed over begins
  std::size_t at = 0;
  put(std::string_view("\""));
  // Plain ASCII first, which most texts are throughout.
  for (;;) {
    while (at + 8 <= n) {
      const std::size_t skip = firstNotPlainAscii(s.data() + at);
      at += skip;
      if (skip < 8) break;
    }
    while (at < n && static_cast<unsigned char>(s[at]) < 0x80 && !kNotPlain[static_cast<unsigned char>(s[at])]) ++at;
    if (at == n || static_cast<unsigned char>(s[at]) >= 0x80) break;
    put(s.substr(pos, at - pos));
    put(asciiEscape(static_cast<unsigned char>(s[at]), buf));
    pos = ++at;
  }
  if (at < n && simdjson::validate_utf8(s.data() + at, n - at)) {
    // Valid UTF-8 from here on: only the bytes of kNotPlain need a look.
    for (;;) {
      while (at < n && !kNotPlain[static_cast<unsigned char>(s[at])]) ++at;
      if (at == n) break;
      const auto b = static_cast<unsigned char>(s[at]);
      if (b == 0xE2) {
        // Two continuation bytes follow.
        if (s[at + 1] == '\x80' && (s[at + 2] == '\xA8' || s[at + 2] == '\xA9')) {
          put(s.substr(pos, at - pos));
          put(s[at + 2] == '\xA8' ? std::string_view("\\u2028") : std::string_view("\\u2029"));
          pos = at += 3;
        } else {
          at += 3;
        }
        continue;
      }
      put(s.substr(pos, at - pos));
      put(asciiEscape(b, buf));
      pos = ++at;
    }
  } else if (at < n) {
    // Invalid UTF-8: character by character, each offending byte as U+FFFD.
    while (at < n) {
      while (at < n && static_cast<unsigned char>(s[at]) < 0x80 && !kNotPlain[static_cast<unsigned char>(s[at])]) {
        ++at;
      }
      if (at == n) break;
      const auto b = static_cast<unsigned char>(s[at]);
      put(s.substr(pos, at - pos));
      if (b < 0x80) {
        put(asciiEscape(b, buf));
        pos = ++at;
        continue;
      }
      const std::size_t start = at;
      const char32_t c = text::DecodeAt(s, at);
      if (c == 0x2028) {
        put(std::string_view("\\u2028"));
      } else if (c == 0x2029) {
        put(std::string_view("\\u2029"));
      } else if (c == text::kReplacement && at - start == 1) {
        put(std::string_view("\xEF\xBF\xBD"));
      } else {
        put(s.substr(start, at - start));
      }
      pos = at;
    }
  }
  put(s.substr(pos));
  put(std::string_view("\""));
}

}  // namespace

void AppendString(std::string& out, std::string_view s) {
  Writer(out).String(s);
}

void Writer::beforeValue() {
  if (needComma_) put(",");
  needComma_ = true;
}

Writer& Writer::open(std::string_view bracket) {
  beforeValue();
  put(bracket);
  needComma_ = false;
  return *this;
}

Writer& Writer::close(std::string_view bracket) {
  put(bracket);
  needComma_ = true;
  return *this;
}

Writer& Writer::BeginObject() { return open("{"); }
Writer& Writer::EndObject() { return close("}"); }
Writer& Writer::BeginArray() { return open("["); }
Writer& Writer::EndArray() { return close("]"); }

Writer& Writer::Key(std::string_view key) {
  String(key);
  put(":");
  needComma_ = false;
  return *this;
}

Writer& Writer::String(std::string_view value) {
  beforeValue();
  escapeString(value, [this](std::string_view piece) { put(piece); });
  return *this;
}

Writer& Writer::Bool(bool value) {
  beforeValue();
  put(value ? "true" : "false");
  return *this;
}

Writer& Writer::Int(std::int64_t value) {
  beforeValue();
  char digits[24];
  put(std::string_view(digits, std::to_chars(digits, digits + sizeof digits, value).ptr));
  return *this;
}

Writer& Writer::Null() {
  beforeValue();
  put("null");
  return *this;
}

Writer& Writer::Raw(std::string_view json) {
  beforeValue();
  put(json);
  return *this;
}

Writer& Writer::StringArray(const std::vector<std::string>& values) {
  BeginArray();
  for (const auto& v : values) String(v);
  return EndArray();
}

}  // namespace quillmere::json
