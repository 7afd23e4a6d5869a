/*
 * A one-pass JSON tokenizer. Reader returns one Token per Next call and keeps a stack of open
 * brackets and an Expect state that decide what may come next. Strings and numbers are only
 * located by tokenBegin_, tokenEnd_ and escaped_; Text and AppendText resolve escapes later
 * through unescape. A failure sets failed_, and every later Next fails too, naming the byte
 * position. NumberValue turns number text into a double and saturates where the text is out of the
 * double range.
 */
#include "base/json_reader.hpp"

#include <fmt/format.h>
#include <simdjson.h>

#include <array>
#include <charconv>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/text.hpp"

namespace quillmere::json {
namespace {

// Bytes that end a run of plain string content: the quote, the backslash and
// the control characters, which must be escaped.
constexpr std::array<bool, 256> makeStringStops() {
  std::array<bool, 256> stops{};
  // JSON forbids raw bytes 0x00 to 0x1F inside strings, so each one ends a plain run and is judged
  // by scanString.
  for (int c = 0; c < 0x20; ++c) stops[c] = true;
  stops['"'] = true;
  stops['\\'] = true;
  return stops;
}
constexpr auto kStringStops = makeStringStops();

// The position of the first byte from pos on that ends a run of plain
// string content, or the text's size.
std::size_t findStringStop(std::string_view s, std::size_t pos) {
#ifdef __SSE2__
  // Sixteen bytes at a time: most of a document is the text of its strings.
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control = _mm_set1_epi8(0x1F);
  for (; pos + 16 <= s.size(); pos += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos));
    // SSE2 has no unsigned less-or-equal, so min(byte, 0x1F) == byte stands in for it. Byte 0x0A
    // gives min 0x0A, equal, so it is a stop; byte 0x41 gives min 0x1F, not equal, so it is not.
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                       _mm_cmpeq_epi8(_mm_min_epu8(bytes, control), bytes));
    // The mask has one bit per byte in text order, so the lowest set bit is the first stop: mask
    // 0b100 gives pos + 2.
    if (const int mask = _mm_movemask_epi8(stops); mask != 0) return pos + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  while (pos < s.size() && !kStringStops[static_cast<unsigned char>(s[pos])]) ++pos;
  return pos;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at s[pos]; the caller has checked them.
char32_t hex4(std::string_view s, std::size_t pos) {
  char32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v * 16 + static_cast<char32_t>(hexValue(s[pos + i]));
  return v;
}

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Appends the content of a checked string (between its quotes) with its
// escapes resolved; a surrogate escape without its partner gives U+FFFD.
void unescape(std::string_view s, std::string& out) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t slash = s.find('\\', pos);
    if (slash == std::string_view::npos) {
      out.append(s.substr(pos));
      return;
    }
    out.append(s.substr(pos, slash - pos));
    // scanString has already accepted every escape, so a backslash here is always followed by its
    // escape letter.
    const char e = s[slash + 1];
    pos = slash + 2;
    switch (e) {
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        char32_t c = hex4(s, pos);
        pos += 4;
        if (isHighSurrogate(c) && pos + 6 <= s.size() && s[pos] == '\\' && s[pos + 1] == 'u' &&
            isLowSurrogate(hex4(s, pos + 2))) {
          c = 0x10000 + ((c - 0xD800) << 10) + (hex4(s, pos + 2) - 0xDC00);
          pos += 6;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
          c = text::kReplacement;
        }
        text::AppendUtf8(out, c);
        break;
      }
      default: out.push_back(e); break;  // '"', '\\' or '/'
    }
  }
}

// Whether a number's magnitude is 1 or more: its first non-zero digit stands
// before the decimal point once the exponent is applied.
bool atLeastOne(std::string_view number) {
  if (number.starts_with('-')) number.remove_prefix(1);
  const std::size_t e = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, e);
  std::int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = number.substr(e + 1);
    const bool negative = digits.starts_with('-');
    if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
    // Capping at 10^9 keeps a long exponent from overflowing int64; past that size the answer no
    // longer changes.
    for (const char c : digits) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
    if (negative) exponent = -exponent;
  }
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return false;  // zero
  // Digits before the point count from the first non-zero one; after it,
  // the zeros in between count against.
  const std::int64_t lead = first < point ? static_cast<std::int64_t>(point - first)
                                          : -static_cast<std::int64_t>(first - point - 1);
  return lead + exponent > 0;
}

}  // namespace

double NumberValue(std::string_view number) {
  double d = 0;
  // from_chars fails here only when a checked number is out of range.
  if (std::from_chars(number.data(), number.data() + number.size(), d).ec == std::errc()) return d;
  // Out of the double range: too large, or too close to zero.
  const double magnitude = atLeastOne(number) ? std::numeric_limits<double>::max() : 0.0;
  return number.starts_with('-') ? -magnitude : magnitude;
}

Reader::Reader(std::string_view text) : text_(text) {
  // JSON text is UTF-8; checked once for the whole text, so the scanning
  // below looks at ASCII only.
  failed_ = !simdjson::validate_utf8(text.data(), text.size());
}

Result<Reader::Token> Reader::fail() {
  failed_ = true;
  return Fail(fmt::format("invalid JSON at byte {}", pos_));
}

void Reader::skipWhiteSpace() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
    ++pos_;
  }
}

Result<Reader::Token> Reader::Next() {
  // Sticky failure: once the text is known bad, no further tokens are produced.
  if (failed_) return fail();
  skipWhiteSpace();
  switch (expect_) {
    case Expect::kDone:
      // After the top-level value only white space may remain; kEnd is returned only at the exact
      // end.
      if (pos_ == text_.size()) return Token::kEnd;
      return fail();
    case Expect::kValue:
      return value();
    case Expect::kValueOrEnd:
      if (pos_ < text_.size() && text_[pos_] == ']') return close(']');
      return value();
    case Expect::kKey:
      return key();
    case Expect::kKeyOrEnd:
      if (pos_ < text_.size() && text_[pos_] == '}') return close('}');
      return key();
    case Expect::kCommaOrEnd:
      if (pos_ == text_.size()) return fail();
      // After a comma, a key or value must follow at once, so a trailing comma as in [1,] fails
      // when value or key meets the bracket.
      if (text_[pos_] == ',') {
        ++pos_;
        skipWhiteSpace();
        if (stack_.back() == '{') return key();
        return value();
      }
      // Any byte other than a comma must be the closing bracket that matches the open one; close
      // rejects everything else.
      return close(text_[pos_]);
  }
  return fail();
}

Result<Reader::Token> Reader::close(char bracket) {
  // Fails on a bracket that does not match the innermost open one, and on a closing bracket with
  // nothing open.
  if (stack_.empty() || bracket != (stack_.back() == '{' ? '}' : ']')) return fail();
  ++pos_;
  stack_.pop_back();
  afterValue();
  return bracket == '}' ? Token::kEndObject : Token::kEndArray;
}

Result<Reader::Token> Reader::key() {
  // scanString leaves pos_ just past the closing quote, where only white space and then a colon
  // may follow.
  if (pos_ == text_.size() || text_[pos_] != '"' || !scanString()) return fail();
  skipWhiteSpace();
  if (pos_ == text_.size() || text_[pos_] != ':') return fail();
  ++pos_;
  expect_ = Expect::kValue;
  return Token::kKey;
}

Result<Reader::Token> Reader::value() {
  if (pos_ == text_.size()) return fail();
  const char c = text_[pos_];
  Token token;
  switch (c) {
    case '{':
    case '[':
      ++pos_;
      stack_.push_back(c);
      // maxDepth_ records the deepest nesting seen, for callers that must size a parser to it.
      if (stack_.size() > maxDepth_) maxDepth_ = stack_.size();
      expect_ = c == '{' ? Expect::kKeyOrEnd : Expect::kValueOrEnd;
      return c == '{' ? Token::kBeginObject : Token::kBeginArray;
    case '"':
      if (!scanString()) return fail();
      token = Token::kString;
      break;
    case 't':
      if (!literal("true")) return fail();
      token = Token::kTrue;
      break;
    case 'f':
      if (!literal("false")) return fail();
      token = Token::kFalse;
      break;
    case 'n':
      if (!literal("null")) return fail();
      token = Token::kNull;
      break;
    default:
      // Every other first byte is tried as a number; scanNumber refuses anything that is not one.
      if (!scanNumber()) return fail();
      token = Token::kNumber;
      break;
  }
  afterValue();
  return token;
}

bool Reader::literal(std::string_view word) {
  // substr stops at the text's end, so a cut-off word such as "tr" compares unequal and fails.
  if (text_.substr(pos_, word.size()) != word) return false;
  pos_ += word.size();
  return true;
}

bool Reader::scanString() {
  // The token covers the content between the quotes: tokenBegin_ is past the opening quote and
  // tokenEnd_ is at the closing one.
  std::size_t pos = pos_ + 1;
  tokenBegin_ = pos;
  escaped_ = false;
  for (;;) {
    pos = findStringStop(text_, pos);
    if (pos == text_.size()) return false;
    const char c = text_[pos];
    if (c == '"') break;
    // findStringStop stopped at a backslash or a control byte; a control byte, or a backslash as
    // the last byte, fails.
    if (c != '\\' || pos + 1 == text_.size()) return false;  // a raw control character
    escaped_ = true;
    const char e = text_[pos + 1];
    if (e == 'u') {
      if (pos + 6 > text_.size()) return false;
      for (std::size_t i = pos + 2; i < pos + 6; ++i) {
        if (hexValue(text_[i]) < 0) return false;
      }
      pos += 6;
    } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
      pos += 2;
    } else {
      return false;
    }
  }
  tokenEnd_ = pos;
  pos_ = pos + 1;
  return true;
}

bool Reader::scanNumber() {
  std::size_t pos = pos_;
  auto digits = [&] {
    const std::size_t start = pos;
    while (pos < text_.size() && isDigit(text_[pos])) ++pos;
    return pos > start;
  };
  if (pos < text_.size() && text_[pos] == '-') ++pos;
  // A leading 0 takes no more integer digits: in "01" the number ends after the 0 and the 1 is
  // left for the next call.
  if (pos < text_.size() && text_[pos] == '0') {
    ++pos;
  } else if (!digits()) {
    return false;
  }
  if (pos < text_.size() && text_[pos] == '.') {
    ++pos;
    // A point or an exponent mark with no digit after it, as in "1." or "1e+", fails.
    if (!digits()) return false;
  }
  if (pos < text_.size() && (text_[pos] == 'e' || text_[pos] == 'E')) {
    ++pos;
    if (pos < text_.size() && (text_[pos] == '+' || text_[pos] == '-')) ++pos;
    if (!digits()) return false;
  }
  // The token spans the sign, digits, fraction and exponent, with nothing decoded.
  tokenBegin_ = pos_;
  tokenEnd_ = pos;
  pos_ = pos;
  return true;
}

Result<void> Reader::Skip() {
  auto token = Next();
  if (!token) return std::unexpected(token.error());
  // A reader already at the end has no value to consume, which counts as an error.
  if (*token == Token::kEnd) return Fail("invalid JSON: no value to skip");
  return SkipRest(*token);
}

Result<void> Reader::SkipRest(Token first) {
  // A scalar was consumed whole by the Next that returned it; only an open bracket leaves content
  // to skip.
  if (first != Token::kBeginObject && first != Token::kBeginArray) return {};
  for (std::size_t depth = 1; depth > 0;) {
    auto token = Next();
    if (!token) return std::unexpected(token.error());
    switch (*token) {
      case Token::kBeginObject:
      case Token::kBeginArray: ++depth; break;
      case Token::kEndObject:
      // Depth counts the brackets still open; the loop stops on the token that closes the first
      // one.
      case Token::kEndArray: --depth; break;
      default: break;
    }
  }
  return {};
}

std::string_view Reader::Text() {
  const std::string_view raw = text_.substr(tokenBegin_, tokenEnd_ - tokenBegin_);
  // A string without escapes is returned as a view into the text with no copy; an escaped one is
  // decoded into scratch_, which the next Text call overwrites.
  if (!escaped_) return raw;
  scratch_.clear();
  unescape(raw, scratch_);
  return scratch_;
}

void Reader::AppendText(std::string& out) const {
  const std::string_view raw = text_.substr(tokenBegin_, tokenEnd_ - tokenBegin_);
  // Decodes straight into the caller's string, so neither scratch_ nor the Reader changes, which
  // lets this method be const.
  if (escaped_) {
    unescape(raw, out);
  } else {
    out.append(raw);
  }
}

}  // namespace quillmere::json
