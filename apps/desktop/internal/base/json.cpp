#include "base/json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "base/json_reader.hpp"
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

Writer& Writer::BeginObject() {
  beforeValue();
  put("{");
  needComma_ = false;
  return *this;
}

Writer& Writer::EndObject() {
  put("}");
  needComma_ = true;
  return *this;
}

Writer& Writer::BeginArray() {
  beforeValue();
  put("[");
  needComma_ = false;
  return *this;
}

Writer& Writer::EndArray() {
  put("]");
  needComma_ = true;
  return *this;
}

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

namespace {

// A number as simdjson can read it. It refuses integers beyond 64 bits and
// numbers beyond the double range, which JSON allows: those read as the
// nearest double, and beyond the double range as the largest double of
// their sign. Either way they stay numbers that no whole-number field takes.
std::string readableNumber(std::string_view number) {
  const char* begin = number.data();
  const char* end = begin + number.size();
  const bool integer = number.find_first_of(".eE") == std::string_view::npos;
  if (integer) {
    std::int64_t i;
    std::uint64_t u;
    if (std::from_chars(begin, end, i).ec == std::errc() || std::from_chars(begin, end, u).ec == std::errc()) {
      return std::string(number);
    }
  } else if (double d; std::from_chars(begin, end, d).ec == std::errc()) {
    return std::string(number);
  }
  std::string nearest = fmt::format("{}", NumberValue(number));
  if (nearest.find_first_of(".e") == std::string::npos) nearest += ".0";
  return nearest;
}

// simdjson (3.0) refuses some valid JSON: lone surrogate escapes, numbers
// beyond what it holds and nesting deeper than its parser was made for.
bool refusesValidJson(simdjson::error_code err) {
  return err == simdjson::STRING_ERROR || err == simdjson::NUMBER_ERROR || err == simdjson::DEPTH_ERROR;
}

// The second try after such a refusal: the text, checked by Reader and
// written again in the form simdjson reads (lone surrogates as U+FFFD,
// numbers made readable), parsed with room for its nesting. The first
// error stands when the text is not JSON after all.
Result<Element> parseRewritten(simdjson::dom::parser& parser, std::string_view text, simdjson::error_code first) {
  Reader reader(text);
  std::string rewritten;
  rewritten.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  Writer w(rewritten);
  for (bool done = false; !done;) {
    auto token = reader.Next();
    if (!token) return Fail(simdjson::error_message(first));
    switch (*token) {
      case Reader::Token::kBeginObject: w.BeginObject(); break;
      case Reader::Token::kEndObject: w.EndObject(); break;
      case Reader::Token::kBeginArray: w.BeginArray(); break;
      case Reader::Token::kEndArray: w.EndArray(); break;
      case Reader::Token::kKey: w.Key(reader.Text()); break;
      case Reader::Token::kString: w.String(reader.Text()); break;
      case Reader::Token::kNumber: w.Raw(readableNumber(reader.NumberText())); break;
      case Reader::Token::kTrue: w.Bool(true); break;
      case Reader::Token::kFalse: w.Bool(false); break;
      case Reader::Token::kNull: w.Null(); break;
      case Reader::Token::kEnd: done = true; break;
    }
  }
  if (reader.MaxDepth() >= parser.max_depth()) {
    // Keeps the room for later texts; it grows only for such nesting.
    const std::size_t capacity = std::max(parser.capacity(), rewritten.size());
    if (auto err = parser.allocate(capacity, reader.MaxDepth() + 1)) return Fail(simdjson::error_message(err));
  }
  if (rewritten.capacity() < rewritten.size() + simdjson::SIMDJSON_PADDING) {
    rewritten.reserve(rewritten.size() + simdjson::SIMDJSON_PADDING);
  }
  simdjson::dom::element element;
  if (auto err = parser.parse(rewritten.data(), rewritten.size(), false).get(element)) {
    return Fail(simdjson::error_message(err));
  }
  return element;
}

}  // namespace

Result<Element> Parse(simdjson::dom::parser& parser, std::string_view text) {
  simdjson::dom::element element;
  // The text is copied into padded storage; the parser then rejects anything
  // but white space after the value.
  if (auto err = parser.parse(text.data(), text.size(), true).get(element)) {
    if (refusesValidJson(err)) return parseRewritten(parser, text, err);
    return Fail(simdjson::error_message(err));
  }
  return element;
}

Result<Element> ParseInPlace(simdjson::dom::parser& parser, std::string& text) {
  if (text.capacity() < text.size() + simdjson::SIMDJSON_PADDING) text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  simdjson::dom::element element;
  if (auto err = parser.parse(text.data(), text.size(), false).get(element)) {
    if (refusesValidJson(err)) return parseRewritten(parser, text, err);
    return Fail(simdjson::error_message(err));
  }
  return element;
}

std::string PaddedText(std::string_view text) {
  std::string padded;
  padded.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  padded.assign(text);
  return padded;
}

std::string_view TypeName(Element element) {
  switch (element.type()) {
    case simdjson::dom::element_type::ARRAY: return "array";
    case simdjson::dom::element_type::OBJECT: return "object";
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
    case simdjson::dom::element_type::DOUBLE: return "number";
    case simdjson::dom::element_type::STRING: return "string";
    case simdjson::dom::element_type::BOOL: return "bool";
    case simdjson::dom::element_type::NULL_VALUE: return "null";
  }
  return "value";
}

namespace {

std::unexpected<Error> wrongType(Element element, std::string_view want) {
  return Fail(fmt::format("cannot read {} as {}", TypeName(element), want));
}

}  // namespace

Result<void> ReadValue(Element element, std::string& target) {
  if (element.is_null()) return {};
  std::string_view value;
  if (element.get_string().get(value)) return wrongType(element, "text");
  target.assign(value);
  return {};
}

Result<void> ReadValue(Element element, bool& target) {
  if (element.is_null()) return {};
  bool value;
  if (element.get_bool().get(value)) return wrongType(element, "boolean");
  target = value;
  return {};
}

Result<void> ReadValue(Element element, std::int64_t& target) {
  if (element.is_null()) return {};
  std::int64_t value;
  if (element.get_int64().get(value)) return wrongType(element, "whole number");
  target = value;
  return {};
}

Result<void> ReadValue(Element element, std::vector<std::string>& target) {
  if (element.is_null()) return {};
  simdjson::dom::array array;
  if (element.get_array().get(array)) return wrongType(element, "list of texts");
  std::vector<std::string> values;
  values.reserve(array.size());
  for (Element item : array) {
    std::string value;
    if (auto ok = ReadValue(item, value); !ok) return ok;
    values.push_back(std::move(value));
  }
  target = std::move(values);
  return {};
}

namespace {

bool isAscii(std::string_view s) {
  for (const char ch : s) {
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  }
  return true;
}

bool equalAsciiIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool SameKey(std::string_view key, std::string_view field) {
  // Folding joins some non-ASCII characters with ASCII ones (the Kelvin sign
  // and "k"), so only texts of ASCII alone take the short way.
  if (isAscii(key) && isAscii(field)) return equalAsciiIgnoringCase(key, field);
  return text::EqualFold(key, field);
}

FieldNames::FieldNames(std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    std::string lower(name);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (c == 'k' || c == 's') mayFold_ = true;
    }
    if (!isAscii(lower)) {
      mayFold_ = true;
      asciiNames_ = false;
    }
    byLength_[std::min(lower.size(), kBuckets - 1)].push_back(static_cast<int>(lowered_.size()));
    lowered_.push_back(std::move(lower));
  }
}

int FieldNames::findFolding(std::string_view key) const {
  for (std::size_t i = 0; i < lowered_.size(); ++i) {
    if (text::EqualFold(key, lowered_[i])) return static_cast<int>(i);
  }
  return -1;
}

Result<void> ReadObject(Element element, std::initializer_list<Field> fields) {
  simdjson::dom::object object;
  if (element.get_object().get(object)) return wrongType(element, "object");
  for (auto [key, value] : object) {
    const Field* match = nullptr;
    for (const Field& field : fields) {
      if (field.key == key) {
        match = &field;
        break;
      }
    }
    if (match == nullptr) {
      for (const Field& field : fields) {
        if (SameKey(key, field.key)) {
          match = &field;
          break;
        }
      }
    }
    if (match == nullptr) continue;
    auto read = std::visit([&](auto* target) { return ReadValue(value, *target); }, match->target);
    if (!read) return Fail(fmt::format("{} for key {}", read.error().text(), text::Quote(key)));
  }
  return {};
}

}  // namespace quillmere::json
