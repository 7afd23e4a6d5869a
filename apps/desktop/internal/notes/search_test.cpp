/*
 * Tests the note search against a reference that compares the query window by window. Fixed cases
 * cover lower-casing that depends on the window or changes length, and each is checked for both
 * indexFoldRunes and the reference literalIndex in every language. Further tests cover note
 * matching over title, plain text and names, and runesMatchFold on single windows. A seeded random
 * test builds texts and queries from pools of characters with special lower case and requires the
 * fast path and the reference to agree on every one.
 */
#include "notes/search.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/text.hpp"
#include "testing/literal_search.hpp"

namespace quillmere::notes {
namespace {

// The four tags searchLanguageTag can return; every case runs in each of them.
constexpr std::string_view kLanguages[] = {"en", "hu", "es", "fr"};

// Characters of a UTF-8 text.
std::vector<char32_t> decode(std::string_view s) {
  std::vector<char32_t> out;
  // DecodeAt moves pos past the character it reads, so the loop ends once the whole text is read.
  for (std::size_t pos = 0; pos < s.size();) out.push_back(text::DecodeAt(s, pos));
  return out;
}

using testing::literalIndex;
using testing::literalMatches;

// Gives readable failure messages: FoldMatch{2, 3} prints as "2..3" and no match as "none".
std::string show(const std::optional<FoldMatch>& m) {
  return m ? std::to_string(m->start) + ".." + std::to_string(m->end) : "none";
}

// Each case is checked against both the prepared query and the reference, so a wrong expectation
// fails too. For the trimming case, "  ééx " trims to "ééx", where X is character 2, giving 2..3.
TEST(SearchTest, CasesWhereLowerCasingDependsOnTheWindowOrChangesLength) {
  const struct {
    std::string name, text, query;
    std::optional<FoldMatch> want;
  } cases[] = {
      {"accents must match", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", FoldMatch{0, 3}},
      {"no accent folding", "\xC3\xA9t\xC3\xA9", "ete", std::nullopt},
      {"no sharp s folding", "Stra\xC3\x9F" "e", "STRASSE", std::nullopt},
      {"capital sharp s", "gro\xE1\xBA\x9E", "\xC3\x9F", FoldMatch{3, 4}},
      {"Kelvin sign", "5 \xE2\x84\xAA", "k", FoldMatch{2, 3}},
      {"positions in characters of the trimmed text", "  \xC3\xA9\xC3\xA9x ", "X", FoldMatch{2, 3}},
      // ΑΣ Α: the window ΑΣ ends in a final sigma, unlike Σ in the whole text.
      {"final sigma at a window's end", "\xCE\x91\xCE\xA3 \xCE\x91", "\xCE\xB1\xCF\x82", FoldMatch{0, 2}},
      {"final sigma inside a word", "\xCE\x91\xCE\xA3\xCE\x91", "\xCE\xB1\xCF\x82", FoldMatch{0, 2}},
      {"medial sigma never at a window's end", "\xCE\x91\xCE\xA3\xCE\x91", "\xCE\xB1\xCF\x83", std::nullopt},
      {"sigma at a window's start", "\xCE\x91\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1", FoldMatch{1, 3}},
      {"query with a final sigma of its own", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
       FoldMatch{0, 4}},
      // İ lower-cases to two code points, so windows and forms do not line up.
      {"dotted capital I is not i", "x\xC4\xB0", "i", std::nullopt},
      {"dotted capital I is i and a dot", "x\xC4\xB0y", "i\xCC\x87", std::nullopt},
      {"dotted capital I crosses positions", "\xC4\xB0i\xCC\x87", "i\xCC\x87\xC4\xB0", FoldMatch{0, 3}},
      {"dotted capital I matches itself", "a\xC4\xB0" "b", "\xC4\xB0" "B", FoldMatch{1, 3}},
      {"the dot alone", "\xC4\xB0", "\xCC\x87", std::nullopt},
      {"query longer than the text", "ab", "abc", std::nullopt},
      {"blank query", "abc", " \t", std::nullopt},
      {"emoji", "a\xF0\x9F\x98\x80" "B", "\xF0\x9F\x98\x80" "b", FoldMatch{1, 3}},
  };
  for (const auto& c : cases) {
    for (std::string_view language : kLanguages) {
      EXPECT_EQ(show(c.want), show(indexFoldRunes(c.text, SearchQuery(c.query, language))))
          << c.name << " in " << language;
      EXPECT_EQ(show(c.want), show(literalIndex(c.text, c.query, language))) << "reference: " << c.name;
    }
  }
}

TEST(SearchTest, NoteMatchesOnTitleTextOrNames) {
  // A query of only white space trims to empty, so it is blank and matches even a note with every
  // field empty.
  const SearchQuery blank("   ", "en");
  EXPECT_TRUE(textMatchesQuery("", "", "", blank));
  EXPECT_TRUE(textMatchesQuery("Title", "body", "Alice", SearchQuery("TITLE", "en")));
  EXPECT_TRUE(textMatchesQuery("Title", "body", "Alice", SearchQuery("alice", "en")));
  EXPECT_TRUE(textMatchesQuery("Title", "body", "Alice\nBob", SearchQuery("alice\nbob", "en")));
  // The fields are joined as title, LF, plain text, LF, names, so "title\nbo" finds "Title\nbody"
  // across the join.
  EXPECT_TRUE(textMatchesQuery("Title", "body", "", SearchQuery("title\nbo", "en")));  // across the LF
  EXPECT_FALSE(textMatchesQuery("Title", "body", "Alice", SearchQuery("carol", "en")));
  // Empty fields still join to "\n\n", which holds no x.
  EXPECT_FALSE(textMatchesQuery("", "", "", SearchQuery("x", "en")));
}

TEST(SearchTest, RunesMatchFoldComparesOneWindow) {
  // On its own, ΑΣ ends in a final sigma, so it matches ας but not ασ.
  EXPECT_TRUE(runesMatchFold("\xCE\x91\xCE\xA3", "\xCE\xB1\xCF\x82", "en"));
  EXPECT_FALSE(runesMatchFold("\xCE\x91\xCE\xA3", "\xCE\xB1\xCF\x83", "en"));
  EXPECT_FALSE(runesMatchFold("ab", "abc", "en"));
  // An empty query never matches, even an empty window.
  EXPECT_FALSE(runesMatchFold("", "", "en"));
}

// Random texts and queries from characters whose lower case is special:
// both sigmas and the capital, the dotted capital I, the capital sharp s,
// combining marks, signs that lower-case to ASCII, emoji and invalid bytes.
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  std::string text(const std::vector<std::string>& pool, std::size_t maxChars) {
    std::string out;
    // Counts pool entries, not characters: an entry such as "ss" or "i\xCC\x87" adds two, so a
    // text can hold more than maxChars characters.
    const std::size_t n = pick(maxChars + 1);
    for (std::size_t i = 0; i < n; ++i) out += pool[pick(pool.size())];
    return out;
  }

  // A stretch of the text with some characters swapped for another case
  // form, or a random text; sometimes with white space around it.
  std::string query(const std::string& source, const std::vector<std::string>& pool) {
    std::string q;
    // One query in four is random text of up to four entries, which usually gives no match.
    if (pick(4) == 0) {
      q = text(pool, 4);
    } else {
      const std::vector<char32_t> chars = decode(source);
      // Copies up to six characters starting at a random one. An empty source gives an empty
      // stretch, and then only the padding below.
      const std::size_t from = chars.empty() ? 0 : pick(chars.size());
      const std::size_t count = 1 + pick(6);
      for (std::size_t i = from; i < chars.size() && i < from + count; ++i) {
        const std::string one = [&] {
          std::string s;
          text::AppendUtf8(s, chars[i]);
          return s;
        }();
        // Each copied character is swapped for another case form one time in three.
        q += pick(3) == 0 ? swapCase(one) : one;
      }
    }
    // One time in five each, a leading space or a trailing U+00A0 is added.
    if (pick(5) == 0) q = " " + q;
    if (pick(5) == 0) q += "\xC2\xA0";
    return q;
  }

  // Uniform in [0, n-1]; n must be at least 1.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

 private:
  // Returns a random member of the character's group, which may be the character itself. Any other
  // text has its ASCII letters flipped byte by byte, and its other bytes are kept.
  std::string swapCase(const std::string& c) {
    static const std::vector<std::vector<std::string>> groups = {
        {"\xCE\xA3", "\xCF\x83", "\xCF\x82"},                // Σ σ ς
        {"I", "i", "\xC4\xB0", "\xC4\xB1"},                  // I i İ ı
        {"\xE1\xBA\x9E", "\xC3\x9F"},                        // ẞ ß
        {"K", "k", "\xE2\x84\xAA"},                          // K k Kelvin
        {"\xC3\x89", "\xC3\xA9"},                            // É é
        {"\xC5\x90", "\xC5\x91"},                            // Ő ő
        {"\xCE\x91", "\xCE\xB1"},                            // Α α
        {"\xCE\x9F", "\xCE\xBF"},                            // Ο ο
    };
    for (const auto& group : groups) {
      for (const auto& member : group) {
        if (member == c) return group[pick(group.size())];
      }
    }
    std::string out;
    for (char ch : c) out.push_back(ch >= 'a' && ch <= 'z' ? ch - 32 : ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    return out;
  }

  std::mt19937 rng_;
};

const std::vector<std::string> kAscii = {"a", "b", "A", "B", "k", "K", "i", "I", "s", "S", " ", "\n", "1", "."};
const std::vector<std::string> kLatin = {"\xC3\xA9", "\xC3\x89", "e", "E", "\xC5\x91", "\xC5\x90", "\xC3\x9F",
                                         "\xE1\xBA\x9E", "ss", "SS", "\xC3\xB1", "\xC3\x91", " "};
// Besides the sigmas, this pool holds a combining acute, an apostrophe, Ά and a soft hyphen. These
// sit next to Σ and can change whether it reads as final.
const std::vector<std::string> kGreek = {"\xCE\xA3", "\xCE\xA3", "\xCF\x83", "\xCF\x82", "\xCE\x91", "\xCE\xB1",
                                         "\xCE\x9F", "\xCE\xBF", " ", "\xCC\x81", "'", "\xCE\x86", "\xC2\xAD"};
const std::vector<std::string> kTurkish = {"\xC4\xB0", "i", "I", "\xC4\xB1", "\xCC\x87", "\xCC\x81", "x", "X", " "};
// Mixes multi-code-point entries (i with a dot, an emoji with a skin tone, a joiner), the invalid
// byte 0xFF and a character outside the Basic Multilingual Plane.
const std::vector<std::string> kMixed = {"a",        "A",        "\xCE\xA3",         "\xCF\x82",
                                         "\xC4\xB0", "i\xCC\x87", "\xE1\xBA\x9E",     "\xC3\x9F",
                                         " ",        "\n",       "\xF0\x9F\x98\x80", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
                                         "\xE2\x80\x8D", "\xE2\x84\xAA", "\xFF",     "\xF0\x90\x90\x80"};

TEST(SearchTest, FastMatchingEqualsTheWindowByWindowComparison) {
  const std::vector<std::string>* pools[] = {&kAscii, &kLatin, &kGreek, &kTurkish, &kMixed};
  // A fixed seed, so any failure reproduces.
  Generator gen(20240611);
  int differences = 0;
  int matches = 0;
  for (int round = 0; round < 6000; ++round) {
    // The pools take turns, so each is used in 1200 of the 6000 rounds.
    const std::vector<std::string>& pool = *pools[round % 5];
    const std::string text = gen.text(pool, 30);
    const std::string query = gen.query(text, pool);
    const std::string_view language = kLanguages[gen.pick(4)];
    const SearchQuery prepared(query, language);

    const auto want = literalIndex(text, query, language);
    const auto got = indexFoldRunes(text, prepared);
    matches += want.has_value();
    // Every difference is counted, but only the first ten are reported.
    if (show(want) != show(got) && ++differences <= 10) {
      ADD_FAILURE() << "text " << text::Quote(text) << " query " << text::Quote(query) << ": want " << show(want)
                    << ", got " << show(got);
    }

    // The same text split into title, plain text and names.
    const std::string title = gen.text(pool, 5);
    const std::string names = gen.text(pool, 5);
    // Uses the same text as the plain text, with a random title and names around it, and compares
    // the joined-note check with the reference.
    if (literalMatches(title, text, names, query, language) != textMatchesQuery(title, text, names, prepared) &&
        ++differences <= 10) {
      ADD_FAILURE() << "note " << text::Quote(title) << " / " << text::Quote(text) << " / " << text::Quote(names)
                    << " query " << text::Quote(query);
    }
  }
  EXPECT_EQ(0, differences);
  // Makes sure the agreement is not mostly on "no match": at least 1500 rounds must really find
  // the query.
  EXPECT_GT(matches, 1500);  // the generator finds enough matches to compare
}

}  // namespace
}  // namespace quillmere::notes
