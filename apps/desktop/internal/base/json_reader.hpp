#pragma once

// A JSON reader that walks a text one token at a time and checks all of it
// as it goes (the grammar of RFC 8259, valid UTF-8, escapes), without
// building a tree: reading a document costs no memory beyond what the caller
// keeps of it, and nesting has no limit but memory.
//
// Every valid text reads. An escaped lone surrogate ("\ud800", which
// JSON.stringify writes for broken text) reads as U+FFFD; a number is handed
// over as the text it stands as, whatever its size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quillmere::json {

class Reader {
 public:
  enum class Token : std::uint8_t {
    kBeginObject,
    kEndObject,
    kBeginArray,
    kEndArray,
    kKey,  // an object's key; its value follows
    kString,
    kNumber,
    kTrue,
    kFalse,
    kNull,
    kEnd,  // the one value has been read and only white space follows
  };

  // The text must outlive the reader.
  explicit Reader(std::string_view text);

  // The next token, or an error when the text is not JSON from here on; the
  // reader then keeps failing.
  [[nodiscard]] Result<Token> Next();

  // Reads and checks one whole value: the next token and, for an object or
  // an array, everything up to its end.
  [[nodiscard]] Result<void> Skip();
  // The same for a value whose first token was just read: the rest of an
  // object or an array, nothing for any other value.
  [[nodiscard]] Result<void> SkipRest(Token first);

  // The kKey or kString just read, with its escapes resolved. Valid until
  // the next call.
  std::string_view Text();
  // Appends that text to out, without a copy in between.
  void AppendText(std::string& out) const;
  // Whether that text had escapes: without them, Text() is a view into the
  // text being read, valid as long as it.
  bool TextEscaped() const { return escaped_; }

  // The kNumber just read, as it stands in the text.
  std::string_view NumberText() const { return text_.substr(tokenBegin_, tokenEnd_ - tokenBegin_); }

  // The deepest nesting of objects and arrays so far.
  std::size_t MaxDepth() const { return maxDepth_; }

 private:
  enum class Expect : std::uint8_t { kValue, kValueOrEnd, kKey, kKeyOrEnd, kCommaOrEnd, kDone };

  Result<Token> fail();
  void skipWhiteSpace();
  Result<Token> value();
  Result<Token> key();
  Result<Token> close(char bracket);
  bool scanString();
  bool scanNumber();
  bool literal(std::string_view word);
  void afterValue() { expect_ = stack_.empty() ? Expect::kDone : Expect::kCommaOrEnd; }

  std::string_view text_;
  std::size_t pos_ = 0;
  Expect expect_ = Expect::kValue;
  bool failed_ = false;
  std::string stack_;  // the open '{' and '['; short nesting needs no allocation
  std::size_t maxDepth_ = 0;
  // The last string or number: its content between the quotes, or its text.
  std::size_t tokenBegin_ = 0;
  std::size_t tokenEnd_ = 0;
  bool escaped_ = false;
  std::string scratch_;
};

// The value of a checked number's text as the nearest double; beyond the
// double range the largest double of its sign, below it zero.
double NumberValue(std::string_view number);

}  // namespace quillmere::json
