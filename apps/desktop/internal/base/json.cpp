#include "base/json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "base/text.hpp"

namespace quillmere::json {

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
