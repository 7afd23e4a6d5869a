#pragma once

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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
  // An object's or an array's opening and closing bracket.
  Writer& open(std::string_view bracket);
  Writer& close(std::string_view bracket);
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

}  // namespace quillmere::json
