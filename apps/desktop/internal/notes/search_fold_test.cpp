#include "notes/search_fold.hpp"

#include <gtest/gtest.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "base/text.hpp"

namespace quillmere::notes {
namespace {

constexpr std::string_view kLanguages[] = {"en", "hu", "es", "fr"};

TEST(SearchFoldTest, LanguageTagOfACode) {
  EXPECT_EQ("hu", searchLanguageTag(" HU "));
  EXPECT_EQ("es", searchLanguageTag("es"));
  EXPECT_EQ("fr", searchLanguageTag("Fr"));
  EXPECT_EQ("en", searchLanguageTag("de"));
  EXPECT_EQ("en", searchLanguageTag("hu-HU"));
  EXPECT_EQ("en", searchLanguageTag(""));
}

TEST(SearchFoldTest, FullLowerCasingAndNothingElse) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},           // ÉTÉ: été, accents stay
      {"STRASSE", "strasse"},                              // no ß from ss
      {"Stra\xC3\x9F" "e", "stra\xC3\x9F" "e"},            // Straße stays
      {"\xE1\xBA\x9E", "\xC3\x9F"},                        // capital sharp s: ß
      {"\xC4\xB0", "i\xCC\x87"},                           // İ: i and a combining dot
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ: final sigma
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},            // ΣΑ: sigma
      {"\xCE\xA3", "\xCF\x83"},                            // Σ alone: sigma
      {"\xE2\x84\xAA", "k"},                               // Kelvin sign
      {"A\xFF" "B", "a\xEF\xBF\xBD" "b"},                  // an invalid byte reads as U+FFFD
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},            // Deseret capital long I
  };
  for (const auto& c : cases) {
    for (std::string_view language : kLanguages) {
      EXPECT_EQ(c.want, foldSearchString(c.in, language)) << "input: " << c.in << " in " << language;
    }
  }
}

// The one-character form of every code point, straight from ICU.
std::string icuLowerOfOne(char32_t c, const char* locale) {
  UChar src[2];
  int32_t len = 0;
  U16_APPEND_UNSAFE(src, len, static_cast<UChar32>(c));
  UChar dst[16];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = u_strToLower(dst, 16, src, len, locale, &err);
  EXPECT_TRUE(U_SUCCESS(err));
  std::string out;
  for (int32_t i = 0; i < n;) {
    UChar32 d;
    U16_NEXT(dst, i, n, d);
    text::AppendUtf8(out, static_cast<char32_t>(d));
  }
  return out;
}

TEST(SearchFoldTest, CharacterFormsAreIcusForEveryCodePoint) {
  int mismatches = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    char buf[kMaxCharFold];
    bool expands = false;
    const std::string got(buf, foldCharacter(c, buf, expands));
    const std::string want = icuLowerOfOne(c, "en");
    if (got != want || expands != (text::CodePointCount(want) > 1)) {
      if (++mismatches < 10) ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
    }
  }
  EXPECT_EQ(0, mismatches);
}

// Every code point between neighbours that would wake the rules of other
// languages (Turkish dotted and dotless i, Lithuanian dots, Greek sigma):
// the four languages give the same text, and each character, but the capital
// sigma, lower-cases as it does on its own.
TEST(SearchFoldTest, TheFourLanguagesLowerCaseAlikeInEveryContext) {
  const std::pair<std::string, std::string> contexts[] = {
      {"A", "a"}, {"I", "\xCC\x87"}, {"\xCC\x87", "I"}, {"\xC4\xB0", "\xCC\x81"}, {"J\xCC\x80", ""},
  };
  for (const auto& [before, after] : contexts) {
    std::string all;
    std::string want;
    // foldCharacter is ICU's form of one character (test above).
    const auto appendForm = [&want](char32_t c) {
      char buf[kMaxCharFold];
      bool expands = false;
      want.append(buf, foldCharacter(c, buf, expands));
    };
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if ((c >= 0xD800 && c <= 0xDFFF) || c == 0x3A3) continue;
      for (const std::string& part : {before, std::string(), after, std::string("\n")}) {
        if (part.empty()) {
          text::AppendUtf8(all, c);
          appendForm(c);
          continue;
        }
        all += part;
        for (std::size_t pos = 0; pos < part.size();) appendForm(text::DecodeAt(part, pos));
      }
    }
    for (std::string_view language : kLanguages) {
      EXPECT_TRUE(foldSearchString(all, language) == want) << "context " << before << "_" << after << " in " << language;
    }
  }
}

// The search's form of a whole text is the forms of its characters one
// after another, a final sigma written as a sigma, whatever the bytes around
// them: every code point, invalid and cut-off sequences, runs of ASCII of
// every length.
TEST(SearchFoldTest, TextFormIsTheCharacterFormsInARow) {
  std::string text;
  for (char32_t c = 0; c <= 0x10FFFF; c += (c < 0x3000 ? 1 : 7)) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    text::AppendUtf8(text, c);
    if (c % 5 == 0) text += std::string("ABCDEFGHIJKLMN").substr(0, c % 13);
    if (c % 97 == 0) text += "\xFF";
    if (c % 89 == 0) text += "\xE2\x82";
    if (c % 83 == 0) text += "\xED\xA0\x80";  // a surrogate: three invalid bytes
  }
  text += "\xCF";  // cut off at the end

  std::string want;
  bool wantExpanded = false;
  for (std::size_t pos = 0; pos < text.size();) {
    char buf[kMaxCharFold];
    bool expands = false;
    const std::size_t n = foldCharacter(text::DecodeAt(text, pos), buf, expands);
    mergeFinalSigma(buf, n);
    want.append(buf, n);
    wantExpanded |= expands;
  }
  for (std::size_t skip : {0, 1, 2, 3, 5, 7}) {
    const std::string_view part = std::string_view(text).substr(skip);
    std::string expectedPart;
    for (std::size_t pos = 0; pos < part.size();) {
      char buf[kMaxCharFold];
      bool expands = false;
      const std::size_t n = foldCharacter(text::DecodeAt(part, pos), buf, expands);
      mergeFinalSigma(buf, n);
      expectedPart.append(buf, n);
    }
    std::string out = "reused";
    bool expanded = false;
    const std::size_t len = foldCharacters(part, out, expanded);
    EXPECT_TRUE(std::string_view(out).substr(0, len) == expectedPart) << "skipping " << skip;
    EXPECT_EQ(wantExpanded, expanded);
  }
  std::string out;
  bool expanded = true;
  EXPECT_EQ(0u, foldCharacters("", out, expanded));
  EXPECT_FALSE(expanded);
  EXPECT_EQ(10u, foldCharacters("ABC\xCE\xA3\xCF\x82\xC4\xB0", out, expanded));
  EXPECT_EQ("abc\xCF\x83\xCF\x83i\xCC\x87", out.substr(0, 10));
  EXPECT_TRUE(expanded);
}

}  // namespace
}  // namespace quillmere::notes
