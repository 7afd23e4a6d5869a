#pragma once

// The note search: a query matches a text when some stretch of the text as
// long as the query (in characters) lower-cases to the same text as the
// query, each lower-cased on its own in the locale of the interface
// language (search_fold.hpp). Plain functions without state; safe from any
// thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere::notes {

// Positions in characters of the trimmed text: [start, end).
struct FoldMatch {
  std::size_t start = 0;
  std::size_t end = 0;

  bool operator==(const FoldMatch&) const = default;
};

// A query prepared once for many texts: trimmed, and lower-cased in the
// locale of a language that is resolved once, not per comparison. The four
// languages lower-case every character alike (search_fold_test shows it), so
// this gives the matches of resolving it at every comparison.
class SearchQuery {
 public:
  SearchQuery(std::string_view query, std::string_view languageCode);

  bool blank() const { return trimmed_.empty(); }
  const std::string& trimmed() const { return trimmed_; }
  std::string_view languageTag() const { return languageTag_; }

 private:
  friend class FoldMatcher;

  std::string trimmed_;
  std::string_view languageTag_;
  std::size_t points_ = 0;     // characters of trimmed_
  std::string folded_;         // lower-cased trimmed_
  std::string key_;            // folded_ with a final sigma written as sigma
  std::size_t keyPoints_ = 0;  // code points of key_
  bool sigma_ = false;         // the lower-case query holds a sigma
};

// The comparison of one window of a text with a query: false for an empty
// query or a different number of characters, else whether both lower-case
// to the same text.
bool runesMatchFold(std::string_view window, std::string_view query, std::string_view languageTag);

// The first match of the query in the trimmed text; none for a blank query.
std::optional<FoldMatch> indexFoldRunes(std::string_view text, const SearchQuery& query);

// Whether a note matches: a blank query matches every note; otherwise the
// query must occur in title, LF, plain text, LF, names (the participant
// names joined by LF). The title may be untrimmed.
bool textMatchesQuery(std::string_view title, std::string_view plainText, std::string_view names,
                      const SearchQuery& query);

}  // namespace quillmere::notes
