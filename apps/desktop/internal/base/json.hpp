#pragma once

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <simdjson.h>

#include "base/error.hpp"

namespace quillmere::json {

using Element = simdjson::dom::element;

// Parses text that must hold exactly one JSON value and nothing after it but
// white space. The element lives as long as the parser, and holds its own
// copy of every text: the parsed text may go.
//
// Every valid JSON text parses, also where simdjson alone refuses it: an
// escaped lone surrogate reads as U+FFFD; an integer beyond 64 bits reads as
// the nearest double, a number beyond the double range as the largest
// double of its sign (no whole-number field takes either); nesting deeper
// than the parser's limit widens the limit. A text that is not JSON fails
// with simdjson's message.
Result<Element> Parse(simdjson::dom::parser& parser, std::string_view text);

// The one rule for reading a JSON object into fields: a key fills the field
// of the same name, also in another letter case; unknown keys are ignored;
// null leaves the field as it is; a value of the wrong type fails the read.
struct Field {
  std::string_view key;
  std::variant<std::string*, bool*, std::int64_t*, std::vector<std::string>*> target;
};

Result<void> ReadObject(Element element, std::initializer_list<Field> fields);

// Parses text held in a string, without copying it when the string has room
// for the reader's padding (see PaddedText); otherwise it makes that room.
Result<Element> ParseInPlace(simdjson::dom::parser& parser, std::string& text);

// A copy of text with room for the reader's padding.
std::string PaddedText(std::string_view text);
// Whether an object key names the field: the same text, or the same in
// another letter case (simple case folding).
bool SameKey(std::string_view key, std::string_view field);

// Field names, matched against object keys by the rule of SameKey, for
// readers that look at every key of large documents.
class FieldNames {
 public:
  FieldNames(std::initializer_list<std::string_view> names);
  FieldNames(const FieldNames&) = delete;
  FieldNames& operator=(const FieldNames&) = delete;

  // The index of the first name that the key names, or -1.
  int Find(std::string_view key) const {
    for (const int i : byLength_[std::min(key.size(), kBuckets - 1)]) {
      if (key.size() == lowered_[i].size() && equalAsciiIgnoringCase(key, lowered_[i])) return i;
    }
    // Only the Kelvin sign and the long s fold onto ASCII letters (k and s),
    // so for ASCII names only a key with other characters is left to try.
    return mayFold_ && !(asciiNames_ && isAscii(key)) ? findFolding(key) : -1;
  }

 private:
  static bool isAscii(std::string_view key) {
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, key.data() + i, 8);
      if (word & 0x8080808080808080u) return false;
    }
    for (; i < key.size(); ++i) {
      if (static_cast<unsigned char>(key[i]) >= 0x80) return false;
    }
    return true;
  }
  static bool equalAsciiIgnoringCase(std::string_view key, std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
      char c = key[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (c != name[i]) return false;
    }
    return true;
  }
  int findFolding(std::string_view key) const;

  // Indexes of the names by byte length (the last bucket holds every longer
  // one), so a key is compared only with names as long as itself.
  static constexpr std::size_t kBuckets = 32;
  std::vector<std::string> lowered_;
  std::vector<int> byLength_[kBuckets];
  bool mayFold_ = false;      // some name holds a k, an s or a non-ASCII character
  bool asciiNames_ = true;
};

// Reads one value by the same rule; null leaves the target as it is.
Result<void> ReadValue(Element element, std::string& target);
Result<void> ReadValue(Element element, bool& target);
Result<void> ReadValue(Element element, std::int64_t& target);
Result<void> ReadValue(Element element, std::vector<std::string>& target);

// "string", "number", "object", ... as a JSON reader names them.
std::string_view TypeName(Element element);

}  // namespace quillmere::json
