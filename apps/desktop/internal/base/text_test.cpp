#include "base/text.hpp"

#include <gtest/gtest.h>

namespace quillmere::text {
namespace {

TEST(TrimTest, RemovesUnicodeWhiteSpaceOnly) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  a b  ", "a b"},
      {"\xC2\x85x\xC2\xA0", "x"},                 // U+0085, U+00A0
      {"\xE1\x9A\x80x\xE3\x80\x80", "x"},         // U+1680, U+3000
      {"\xE2\x80\x8Ax\xE2\x80\xA8\xE2\x80\xAF", "x"},  // U+200A, U+2028, U+202F
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // U+200B is not white space
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},         // nor U+FEFF
      {" \xFF ", "\xFF"},                         // an invalid byte is kept
      {" x\xE2\x80", "x\xE2\x80"},                // a cut sequence at the end is kept
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, Trim(c.in)) << "input: " << Quote(c.in);
}

TEST(CodePointCountTest, CountsCharactersAndInvalidBytesOneEach) {
  EXPECT_EQ(0u, CodePointCount(""));
  EXPECT_EQ(5u, CodePointCount("héllo"));
  EXPECT_EQ(2u, CodePointCount("\xF0\x9F\x98\x80x"));  // emoji + x
  EXPECT_EQ(3u, CodePointCount("a\xFF\xFE"));
}

TEST(SimpleLowerTest, MapsCharacterByCharacterWithoutLanguage) {
  EXPECT_EQ("ábc ÿ", SimpleLower("ÁBC Ÿ"));
  EXPECT_EQ("i", SimpleLower("\xC4\xB0"));           // U+0130: simple mapping is plain i
  EXPECT_EQ("\u00DF", SimpleLower("\u1E9E"));  // capital sharp s to sharp s
  EXPECT_EQ("σσ", SimpleLower("ΣΣ"));                // no final-sigma rule
}

TEST(EqualFoldTest, IgnoresLetterCase) {
  EXPECT_TRUE(EqualFold("language", "LANGUAGE"));
  EXPECT_TRUE(EqualFold("dataDirectory", "datadirectory"));
  EXPECT_TRUE(EqualFold("settings", "\u017Fettings"));  // long s folds to s
  EXPECT_FALSE(EqualFold("language", "languages"));
  EXPECT_FALSE(EqualFold("lang", "lanh"));
}

TEST(Utf8Test, ReplacesInvalidSequences) {
  EXPECT_TRUE(IsValidUtf8("héllo \xF0\x9F\x98\x80"));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // an encoded surrogate
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));      // overlong
  EXPECT_EQ("a\xEF\xBF\xBD" "b", ToValidUtf8("a\xFF" "b"));
  EXPECT_EQ("\xEF\xBF\xBD\xEF\xBF\xBD", ToValidUtf8("\xE2\x80"));
}

TEST(QuoteTest, EscapesLikeAnErrorTextShould) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"2023-02-29", R"("2023-02-29")"},
      {"say \"hi\" \\", R"("say \"hi\" \\")"},
      {"a\nb\tc\rd", R"("a\nb\tc\rd")"},
      {std::string("\0\x7f", 2), R"("\x00\x7f")"},
      {"\xFF", R"("\xff")"},
      {"é ünï", "\"é ünï\""},
      {"\xC2\xA0", R"("\u00a0")"},                 // no-break space is not printable
      {"\xE2\x80\x8B", R"("\u200b")"},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},  // emoji are printable
      {"\xF3\xA0\x80\x81", R"("\U000e0001")"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, Quote(c.in)) << "input bytes: " << c.in.size();
}

}  // namespace
}  // namespace quillmere::text
