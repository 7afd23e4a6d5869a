/*
 * Tests the token-by-token JSON reader through a helper that turns a text into a compact token
 * string. The cases check that valid texts read in full, that texts breaking the grammar fail,
 * that nesting has no fixed depth limit, that Skip checks what it passes over, and that
 * NumberValue saturates at the ends of the double range.
 */
#include "base/json_reader.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "testing/temp_dir.hpp"

namespace quillmere::json {
namespace {

// The tokens of a text in a compact form: { } [ ] k:key s:text n:number
// t f z (null), "!" for an error, "$" for the end.
std::string tokens(std::string_view text) {
  Reader reader(text);
  std::string out;
  for (;;) {
    auto token = reader.Next();
    // An error appends "!" to the tokens read so far, so the prefix shows how far reading got
    // before it failed.
    if (!token) return out + "!";
    switch (*token) {
      case Reader::Token::kBeginObject: out += "{ "; break;
      case Reader::Token::kEndObject: out += "} "; break;
      case Reader::Token::kBeginArray: out += "[ "; break;
      case Reader::Token::kEndArray: out += "] "; break;
      // Text() is copied at once because it is only valid until the next call to the reader.
      case Reader::Token::kKey: out += "k:" + std::string(reader.Text()) + " "; break;
      case Reader::Token::kString: out += "s:" + std::string(reader.Text()) + " "; break;
      case Reader::Token::kNumber: out += "n:" + std::string(reader.NumberText()) + " "; break;
      case Reader::Token::kTrue: out += "t "; break;
      case Reader::Token::kFalse: out += "f "; break;
      case Reader::Token::kNull: out += "z "; break;
      // The loop ends only here or on an error, so every result ends in "$" or "!".
      case Reader::Token::kEnd: return out + "$";
    }
  }
}

TEST(JsonReaderTest, ReadsEveryValidText) {
  const struct {
    std::string in, want;
  } cases[] = {
      {R"({"a": [1, -2.5e+3, true, false, null], "b": {}})", "{ k:a [ n:1 n:-2.5e+3 t f z ] k:b { } } $"},
      {" \t\r\n\"x\" ", "s:x $"},
      {"[]", "[ ] $"},
      {"0", "n:0 $"},
      {"-0.0E-0", "n:-0.0E-0 $"},
      {"1e400", "n:1e400 $"},
      {"123456789012345678901234567890", "n:123456789012345678901234567890 $"},
      {R"("a\"\\\/\b\f\n\r\tz")", "s:a\"\\/\b\f\n\r\tz $"},
      {R"("\u00e9\u20AC\ud83d\ude00")", "s:é€\xF0\x9F\x98\x80 $"},
      // Lone surrogates, and a high one followed by something else.
      {R"("\ud800")", "s:\xEF\xBF\xBD $"},
      {R"("\udc00x")", "s:\xEF\xBF\xBDx $"},
      {R"("\ud800\u0041")", "s:\xEF\xBF\xBD" "A $"},
      {R"("\ud800\ud800\udc00")", "s:\xEF\xBF\xBD\xF0\x90\x80\x80 $"},
  };
  // Numbers come back as their text, so "1e400" and the 30-digit integer are expected exactly as
  // written.
  for (const auto& c : cases) EXPECT_EQ(c.want, tokens(c.in)) << "input: " << c.in;
}

// Each text breaks one rule: an extra value or a trailing comma, a missing colon or comma, a
// non-string key, a malformed number or literal, a bad escape, an unterminated string, a raw
// control byte, truncated UTF-8, unbalanced brackets, or a leading byte order mark.
TEST(JsonReaderTest, RefusesWhatIsNotJson) {
  for (std::string_view bad : {"", " ", "{} {}", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{1: 2}", "[1 2]", "01", "1.",
                               ".5", "+1", "1e", "-", "tru", "nul", "\"\\x\"", "\"\\u12g4\"", "\"a", "\"\x01\"",
                               "\"\xC3\"", "[", "]", "{\"a\":}", "[1}", "\xEF\xBB\xBF{}"}) {
    const std::string got = tokens(bad);
    // Only the last character is checked, since a text may yield some tokens before the error.
    EXPECT_EQ('!', got.back()) << "input: " << bad << " read as " << got;
  }
}

TEST(JsonReaderTest, NestsAsDeepAsMemoryAllows) {
  // The open brackets are held in the reader's own stack, so Skip must pass 100000 levels and
  // MaxDepth must then equal the count of '['.
  constexpr std::size_t kDepth = 100000;
  const std::string text = std::string(kDepth, '[') + std::string(kDepth, ']');
  Reader reader(text);
  ASSERT_TRUE(reader.Skip());
  EXPECT_EQ(Reader::Token::kEnd, *reader.Next());
  EXPECT_EQ(kDepth, reader.MaxDepth());
}

TEST(JsonReaderTest, SkipChecksWhatItPasses) {
  Reader good(R"({"skip": {"a": [1, {"b": null}]}, "next": "x"})");
  ASSERT_EQ(Reader::Token::kBeginObject, *good.Next());
  ASSERT_EQ(Reader::Token::kKey, *good.Next());
  // Skip consumes the whole nested object, so the next token is the following key.
  ASSERT_TRUE(good.Skip());
  ASSERT_EQ(Reader::Token::kKey, *good.Next());
  EXPECT_EQ("next", good.Text());

  Reader bad(R"({"skip": {"a": [1, 02]}})");
  ASSERT_EQ(Reader::Token::kBeginObject, *bad.Next());
  ASSERT_EQ(Reader::Token::kKey, *bad.Next());
  // The "02" sits three levels inside the skipped value, and Skip must still refuse it.
  EXPECT_FALSE(bad.Skip());
}

TEST(JsonReaderTest, NumberValueSaturatesBeyondTheDoubleRange) {
  constexpr double kMax = std::numeric_limits<double>::max();
  const struct {
    std::string number;
    double want;
  } cases[] = {
      {"-2.5e+3", -2500},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"1e400", kMax},
      {"-1e400", -kMax},
      {"1" + std::string(400, '0'), kMax},
      {"1e-400", 0},
      {"0." + std::string(400, '0') + "1e+1", 0},
  };
  // Doubles are compared exactly: "0." plus 400 zeros plus "1e+1" is 10^-400, below the smallest
  // double, so it must give exactly zero.
  for (const auto& c : cases) EXPECT_EQ(c.want, NumberValue(c.number)) << c.number;
}

}  // namespace
}  // namespace quillmere::json
