/*
 * Tests the JSON writer. AppendString's escapes are checked for JSON and HTML, and a counting
 * writer must report the same size. ArrayText must match StringArray on lists below and above the
 * slice size, and commas must be placed right across nested calls.
 */
#include "base/json_writer.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quillmere::json {
namespace {

TEST(JsonStringTest, EscapesForJsonAndHtml) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"<b>&</b>", R"("\u003cb\u003e\u0026\u003c/b\u003e")"},
      {"\n\r\t\x01\x1f", R"("\n\r\t\u0001\u001f")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"x\xFFy", "\"x\xEF\xBF\xBDy\""},
      {"é\xF0\x9F\x98\x80", "\"é\xF0\x9F\x98\x80\""},
      {"\xE2\x82\xAC\xE2\x80\xA8", R"("€\u2028")"},
      // Past runs of plain ASCII, which are looked at eight bytes at once.
      {"abcdefghijklmno<", R"("abcdefghijklmno\u003c")"},
      {"abcdefgh\x7f\x20&ijklmnop", "\"abcdefgh\x7f \\u0026ijklmnop\""},
      {"abcdefghijkl\xC3\xA9\"", R"("abcdefghijklé\"")"},
      {"abcdefghijklmnop\xC3", "\"abcdefghijklmnop\xEF\xBF\xBD\""},
      {"abcdefghijk\xE2\x80\xA9\n\xFF", "\"abcdefghijk\\u2029\\n\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendString(out, c.in);
    EXPECT_EQ(c.want, out) << "input: " << c.in;
    Writer counter;
    counter.String(c.in);
    // ArrayText sizes its buffer with a counting writer and aborts when the written text differs,
    // so the count must match byte for byte.
    EXPECT_EQ(out.size(), counter.Counted()) << "input: " << c.in;
  }
}

TEST(JsonWriterTest, ArrayTextIsTheListWrittenOneValueAfterAnother) {
  // Long enough lists are written in slices on several threads.
  for (std::size_t n : {0, 1, 3, 5000, 20011}) {
    std::vector<std::string> values;
    // Each value mixes HTML characters, a newline, valid and invalid UTF-8, with lengths varying
    // through i % 37.
    for (std::size_t i = 0; i < n; ++i) values.push_back(fmt::format("<{}>\n\xC3\xA9\xFF", std::string(i % 37, 'x')));
    std::string want;
    Writer(want).StringArray(values);
    const std::string got = ArrayText(values, [](Writer& w, const std::string& value) { w.String(value); });
    // EXPECT_TRUE keeps a failure from printing both long texts.
    EXPECT_TRUE(want == got) << n << " values";
  }
}

TEST(JsonWriterTest, PlacesCommas) {
  std::string out;
  Writer w(out);
  // After Key no comma is written before the value, and after EndArray the next Key gets one.
  w.BeginObject().Key("a").Int(-3).Key("b").BeginArray().String("x").Null().Bool(true).EndArray();
  w.Key("c").BeginObject().EndObject().Key("d").StringArray({}).EndObject();
  EXPECT_EQ(R"({"a":-3,"b":["x",null,true],"c":{},"d":[]})", out);
}

}  // namespace
}  // namespace quillmere::json
