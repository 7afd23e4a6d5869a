#pragma once

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include <simdjson.h>

#include "base/error.hpp"

namespace quillmere::json {

// Appends s as a JSON string. Besides the usual escapes, "<", ">" and "&"
// become \u003c, \u003e and \u0026 and U+2028 and U+2029 are escaped, so the
// text is also safe inside HTML and script; invalid UTF-8 becomes U+FFFD.
void AppendString(std::string& out, std::string_view s);

// A compact JSON writer that places the commas itself. It appends to a
// string, or writes into memory the caller has counted out, or only counts:
// the same calls on a counting writer first give the size of a buffer that
// the text then fills without growing.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(&out) {}
  // Writes into [at, end); going past end is a fault of the caller's count,
  // and ends the process.
  Writer(char* at, char* end) : at_(at), end_(end) {}
  // Counts.
  Writer() = default;

  // The bytes counted so far by a counting writer.
  std::size_t Counted() const { return counted_; }
  // Where a writer into memory has got to.
  char* At() const { return at_; }

  Writer& BeginObject();
  Writer& EndObject();
  Writer& BeginArray();
  Writer& EndArray();
  Writer& Key(std::string_view key);
  Writer& String(std::string_view value);
  Writer& Bool(bool value);
  Writer& Int(std::int64_t value);
  Writer& Null();
  // A value that is already JSON text.
  Writer& Raw(std::string_view json);
  Writer& StringArray(const std::vector<std::string>& values);

 private:
  void beforeValue();
  void put(std::string_view text) {
    if (out_ != nullptr) {
      out_->append(text);
    } else if (at_ != nullptr) {
      if (text.size() > static_cast<std::size_t>(end_ - at_)) std::abort();
      std::memcpy(at_, text.data(), text.size());
      at_ += text.size();
    } else {
      counted_ += text.size();
    }
  }

  std::string* out_ = nullptr;
  char* at_ = nullptr;
  char* end_ = nullptr;
  std::size_t counted_ = 0;  // when neither out_ nor at_ is set
  bool needComma_ = false;
};

// The JSON array of the values, each written by writeOne(Writer&, const T&)
// as one value. The text is counted first and then written once into a
// string of its final size; a long list is counted and written in slices on
// several threads, each into its own part of that string.
template <typename T, typename WriteOne>
std::string ArrayText(const std::vector<T>& values, const WriteOne& writeOne) {
  // Slices of at least this many values; fewer values are one slice, done
  // on the calling thread.
  constexpr std::size_t kPerSlice = 2048;
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  const std::size_t slices = std::clamp<std::size_t>(values.size() / kPerSlice, 1, threads);
  const auto first = [&](std::size_t slice) { return values.size() * slice / slices; };
  const auto inSlices = [&](const auto& fn) {
    std::vector<std::jthread> running;
    for (std::size_t i = 1; i < slices; ++i) running.emplace_back(fn, i);
    fn(0);
  };

  // Each slice is its values with commas between them; the text is "[",
  // the slices with a comma between each two, and "]".
  std::vector<std::size_t> sizes(slices);
  inSlices([&](std::size_t slice) {
    Writer counter;
    for (std::size_t i = first(slice); i < first(slice + 1); ++i) writeOne(counter, values[i]);
    sizes[slice] = counter.Counted();
  });
  std::size_t total = 2 + (slices - 1);
  for (std::size_t size : sizes) total += size;

  std::string text;
  text.resize_and_overwrite(total, [&](char* buf, std::size_t) {
    buf[0] = '[';
    std::vector<std::size_t> offsets(slices);
    for (std::size_t slice = 0, at = 1; slice < slices; at += sizes[slice++] + 1) {
      offsets[slice] = at;
      buf[at + sizes[slice]] = slice + 1 < slices ? ',' : ']';
    }
    inSlices([&](std::size_t slice) {
      char* const at = buf + offsets[slice];
      Writer writer(at, at + sizes[slice]);
      for (std::size_t i = first(slice); i < first(slice + 1); ++i) writeOne(writer, values[i]);
      if (writer.At() != at + sizes[slice]) std::abort();
    });
    return total;
  });
  return text;
}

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
