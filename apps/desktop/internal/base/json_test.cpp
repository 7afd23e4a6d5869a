/*
 * Tests the simdjson-based reading layer. Parse must accept exactly one value, and ReadObject
 * fills fields by key, matching keys without regard to case. A null leaves a field as it is, and
 * any wrong type fails the whole read. Texts holding lone surrogates, huge numbers or deep nesting
 * still read, and numbers out of range fail a whole-number field. FieldNames.Find must agree with
 * SameKey.
 */
#include "base/json.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "testing/temp_dir.hpp"

namespace quillmere::json {
namespace {

using testing::ErrorText;

TEST(JsonParseTest, AcceptsOneValueWithWhiteSpaceOnly) {
  simdjson::dom::parser parser;
  // ErrorText is empty exactly when the result holds a value, so "" means success.
  EXPECT_EQ("", ErrorText(Parse(parser, " {\"a\": 1}\n ")));
  for (std::string_view bad : {"", "   ", "{} {}", "{}x", "[1,]", "{\"a\":1"}) {
    EXPECT_NE("", ErrorText(Parse(parser, bad))) << "input: " << bad;
  }
}

struct Record {
  std::string name;
  bool flag = false;
  std::vector<std::string> list;
};

// The default argument lets a test preset the fields and see what a read leaves untouched.
Result<Record> readRecord(std::string_view text, Record record = {}) {
  simdjson::dom::parser parser;
  auto root = Parse(parser, text);
  if (!root) return std::unexpected(root.error());
  // The type each pointer points to decides what JSON type the key must hold: text, a boolean, or
  // an array of texts.
  auto read = ReadObject(*root, {{"name", &record.name}, {"flag", &record.flag}, {"list", &record.list}});
  if (!read) return std::unexpected(read.error());
  return record;
}

TEST(JsonReadObjectTest, MatchesKeysInAnyCaseAndIgnoresOthers) {
  // "other" matches no field, and its array with a nested object must be passed over without
  // failing the read.
  auto record = readRecord(R"({"NAME": "x", "Flag": true, "other": [1, {}], "LIST": ["a", "b"]})");
  ASSERT_TRUE(record) << record.error().text();
  EXPECT_EQ("x", record->name);
  EXPECT_TRUE(record->flag);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), record->list);
}

TEST(JsonReadObjectTest, NullLeavesTheFieldAsItIs) {
  auto record = readRecord(R"({"name": null, "flag": null, "list": null})", Record{"kept", true, {"k"}});
  ASSERT_TRUE(record);
  EXPECT_EQ("kept", record->name);
  EXPECT_TRUE(record->flag);
  EXPECT_EQ(1u, record->list.size());
}

TEST(JsonReadObjectTest, WrongTypeFailsTheWholeRead) {
  // "[]" fails because the root is not an object, and ["a", 2] fails on its second element alone.
  for (std::string_view bad : {R"({"name": 1})", R"({"flag": "true"})", R"({"list": ["a", 2]})", R"([])",
                               R"({"name": {}})"}) {
    EXPECT_NE("", ErrorText(readRecord(bad))) << "input: " << bad;
  }
  // The error names the JSON type found, the type wanted and the key as written in the field list.
  EXPECT_EQ(R"(cannot read number as text for key "name")", ErrorText(readRecord(R"({"name": 1})")));
}

TEST(JsonParseTest, ReadsValidTextsThatSimdjsonAloneRefuses) {
  // 1100 levels of nesting inside a field that matches no name, which the read must pass over.
  const std::string deep = std::string(1100, '[') + std::string(1100, ']');
  const struct {
    std::string in, name;
  } cases[] = {
      {R"({"name": "a\ud800b"})", "a\xEF\xBF\xBD" "b"},
      {R"({"name": "\udc00\ud83d\ude00"})", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"({"other": 1e400, "name": "x"})", "x"},
      {R"({"other": [123456789012345678901234567890, -1e999, 1e-400, 18446744073709551616], "name": "x"})", "x"},
      {R"({"other": )" + deep + R"(, "name": "x\ud800"})", "x\xEF\xBF\xBD"},
  };
  // Each case hides the difficulty in "other" or puts a lone surrogate into "name", which must
  // come out with U+FFFD in its place.
  for (const auto& c : cases) {
    auto record = readRecord(c.in);
    ASSERT_TRUE(record) << "input: " << c.in << ": " << record.error().text();
    EXPECT_EQ(c.name, record->name) << "input: " << c.in;
  }
  // Still only JSON: the rewriting does not make a broken text whole.
  simdjson::dom::parser parser;
  // A trailing comma, a missing comma and an unclosed array must still fail even though each holds
  // a value that needs special handling.
  for (std::string_view bad : {R"({"name": "\ud800",})", R"([1e400 1])", R"(["\ud800")"}) {
    EXPECT_NE("", ErrorText(Parse(parser, bad))) << "input: " << bad;
  }
}

TEST(JsonParseTest, NumbersOutOfRangeFailAWholeNumberField) {
  auto readCount = [](std::string_view text) -> Result<std::int64_t> {
    simdjson::dom::parser parser;
    // The in-place path is given a padded copy of the text, which it then parses.
    std::string padded = PaddedText(text);
    auto root = ParseInPlace(parser, padded);
    if (!root) return std::unexpected(root.error());
    std::int64_t count = 0;
    if (auto read = ReadObject(*root, {{"count", &count}}); !read) return std::unexpected(read.error());
    return count;
  };
  // The minimum is written as -9223372036854775807 - 1 because 9223372036854775808 does not fit in
  // a signed 64-bit literal.
  EXPECT_EQ(-9223372036854775807 - 1, *readCount(R"({"count": -9223372036854775808})"));
  // "9223372036854775808" is one past the largest int64, and "1e3" fails even though its value is
  // 1000: a number written with an exponent is not taken as a whole number.
  for (std::string_view big : {"1e400", "-1e400", "123456789012345678901234567890", "9223372036854775808", "1e3"}) {
    EXPECT_EQ(R"(cannot read number as whole number for key "count")",
              ErrorText(readCount(fmt::format(R"({{"count": {}}})", big))))
        << "number: " << big;
  }
}

TEST(JsonFieldNamesTest, FindsKeysByTheSameRuleAsSameKey) {
  const FieldNames node{"type", "text", "children"};
  const FieldNames folding{"kind", "Style"};  // letters that other scripts fold onto
  // More names than one bucket of lengths holds, some longer than any bucket.
  const FieldNames many{"type",     "text",    "children",  "format",    "tag",
                        "listType", "url",     "assetId",   "altText",   "value",
                        "checked",  "textFormat", "textStyle", "style", "aVeryLongFieldNameBeyondTheBuckets",
                        "aVeryLongFieldNameBeyondTheBucketsToo"};
  // Find returns the index of the matching name or -1; "types", "mode" and the name one character
  // short show that neither length nor letters alone can match.
  const struct {
    const FieldNames& names;
    std::string key;
    int want;
    std::string field;  // the name found, which SameKey must accept too
  } cases[] = {
      {node, "type", 0, "type"},
      {node, "TEXT", 1, "text"},
      {node, "cHiLdReN", 2, "children"},
      {node, "types", -1, ""},
      {node, "mode", -1, ""},
      {node, "", -1, ""},
      {node, "t\xC3\xBDpe", -1, ""},
      {folding, "\xE2\x84\xAAind", 0, "kind"},  // Kelvin sign
      {folding, "\xC5\xBFTYLE", 1, "Style"},     // long s
      {folding, "style", 1, "Style"},
      {folding, "kin", -1, ""},
      {many, "STYLE", 13, "style"},
      {many, "textstyle", 12, "textStyle"},
      {many, "chec\xE2\x84\xAA" "ed", 10, "checked"},
      {many, "li\xC5\xBFttype", 5, "listType"},
      {many, "version", -1, ""},
      {many, "AVERYLONGFIELDNAMEBEYONDTHEBUCKETSTOO", 15, "aVeryLongFieldNameBeyondTheBucketsToo"},
      {many, "aVeryLongFieldNameBeyondTheBucket", -1, ""},
  };
  for (const auto& c : cases) {
    // Every name found must also be accepted by SameKey, so both rules decide every listed case
    // the same way.
    EXPECT_EQ(c.want, c.names.Find(c.key)) << "key: " << c.key;
    if (!c.field.empty()) {
      EXPECT_TRUE(SameKey(c.key, c.field)) << "key: " << c.key;
    }
  }
}

}  // namespace
}  // namespace quillmere::json
