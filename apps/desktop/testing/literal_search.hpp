#pragma once

// The search comparison done the slow way, as a reference for the fast
// matcher: every window of the trimmed text as long as the query is
// lower-cased on its own with ICU and compared with the lower-cased query.
// Shared by the tests and the benchmark.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "notes/search.hpp"

namespace quillmere::testing {

// Gives the ICU locale of one lower-casing; called again for every
// lower-casing, of each window and of the query alike.
using LanguageSource = std::function<std::string()>;

// The first window of the trimmed text that lower-cases to the trimmed
// query's form; positions in characters of the trimmed text.
std::optional<notes::FoldMatch> literalIndex(std::string_view text, std::string_view query,
                                             const LanguageSource& language);
std::optional<notes::FoldMatch> literalIndex(std::string_view text, std::string_view query, std::string_view language);

// Whether title, LF, plain text, LF, names holds the query; a blank query
// matches.
bool literalMatches(std::string_view title, std::string_view plain, std::string_view names, std::string_view query,
                    const LanguageSource& language);
bool literalMatches(std::string_view title, std::string_view plain, std::string_view names, std::string_view query,
                    std::string_view language);

}  // namespace quillmere::testing
