/*
 * Searches a query in text by brute force with ICU lower-casing. Both strings are trimmed and
 * decoded to code points. Every window of the query's length is then lower-cased on its own and
 * compared with the lower-cased query, so match positions count code points. The string overloads
 * wrap a fixed locale code in a LanguageSource, and literalMatches searches title, plain text and
 * names joined by line feeds.
 */
#include "testing/literal_search.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <vector>

#include "base/text.hpp"

namespace quillmere::testing {
namespace {

std::vector<char32_t> decode(std::string_view s) {
  std::vector<char32_t> out;
  // DecodeAt moves pos past each decoded character.
  for (std::size_t pos = 0; pos < s.size();) out.push_back(text::DecodeAt(s, pos));
  return out;
}

icu::UnicodeString lower(const std::vector<char32_t>& chars, std::size_t from, std::size_t count,
                         const LanguageSource& language) {
  icu::UnicodeString s;
  for (std::size_t i = from; i < from + count; ++i) s.append(static_cast<UChar32>(chars[i]));
  // The locale is fetched anew for every lower-casing.
  return s.toLower(icu::Locale(language().c_str()));
}

LanguageSource fixed(std::string_view language) {
  return [code = std::string(language)] { return code; };
}

}  // namespace

std::optional<notes::FoldMatch> literalIndex(std::string_view text, std::string_view query,
                                             const LanguageSource& language) {
  const std::vector<char32_t> t = decode(text::Trim(text));
  const std::vector<char32_t> q = decode(text::Trim(query));
  // An empty query, or one longer than the text, never matches.
  if (q.empty() || q.size() > t.size()) return std::nullopt;
  for (std::size_t i = 0; i + q.size() <= t.size(); ++i) {
    // The query is lowered again for every window.
    if (lower(t, i, q.size(), language) == lower(q, 0, q.size(), language)) return notes::FoldMatch{i, i + q.size()};
  }
  return std::nullopt;
}

std::optional<notes::FoldMatch> literalIndex(std::string_view text, std::string_view query, std::string_view language) {
  return literalIndex(text, query, fixed(language));
}

bool literalMatches(std::string_view title, std::string_view plain, std::string_view names, std::string_view query,
                    const LanguageSource& language) {
  // A blank query matches without any search.
  if (text::IsBlank(query)) return true;
  std::string joined = std::string(title) + "\n" + std::string(plain) + "\n" + std::string(names);
  return literalIndex(joined, query, language).has_value();
}

bool literalMatches(std::string_view title, std::string_view plain, std::string_view names, std::string_view query,
                    std::string_view language) {
  return literalMatches(title, plain, names, query, fixed(language));
}

}  // namespace quillmere::testing
