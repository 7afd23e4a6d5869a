#include "notes/search.hpp"

#include <cstdint>
#include <cstring>

#include "base/text.hpp"
#include "notes/search_fold.hpp"

namespace quillmere::notes {
namespace {

std::string_view normalizeSearchQuery(std::string_view query) { return text::Trim(query); }

bool holdsSigma(std::string_view folded) {
  return folded.find("\xCF\x83") != std::string_view::npos || folded.find("\xCF\x82") != std::string_view::npos;
}

// Thread-local buffers, so matching many notes allocates nothing after the
// first ones.
thread_local std::string tlsFolded;
thread_local std::string tlsJoined;

std::size_t foldedSize(char32_t c) {
  if (c < 0x80) return 1;
  char scratch[kMaxCharFold];
  bool expands = false;
  return foldCharacter(c, scratch, expands);
}

// Whether a window lower-cases to the query's form. Without a capital sigma
// every character of the window lower-cases as it does on its own, so ICU is
// asked only for windows that hold one.
bool windowMatches(std::string_view window, std::string_view folded, std::string_view query,
                   std::string_view languageTag) {
  if (window.find("\xCE\xA3") != std::string_view::npos) return runesMatchFold(window, query, languageTag);
  std::size_t at = 0;
  for (std::size_t pos = 0; pos < window.size();) {
    char form[kMaxCharFold];
    bool expands = false;
    const std::size_t n = foldCharacter(text::DecodeAt(window, pos), form, expands);
    if (folded.substr(at, n) != std::string_view(form, n)) return false;
    at += n;
  }
  return at == folded.size();
}

// A place in the text and the same place in its folded form.
struct Cursor {
  std::size_t text = 0;
  std::size_t folded = 0;
  std::size_t index = 0;  // characters before it

  void step(std::string_view s) {
    const auto b = static_cast<unsigned char>(s[text]);
    if (b < 0x80) {
      ++text;
      ++folded;
    } else {
      folded += foldedSize(text::DecodeAt(s, text));
    }
    ++index;
  }
};

}  // namespace

// Finds the first window of a text whose lower-case form equals the query's,
// without lower-casing window by window: the text is folded once, character
// by character, and the query's form is searched in it. This is exact
// because every character lower-cases alike on its own and within a window,
// except the capital sigma. A found place counts only where it starts and
// ends on characters of the text and spans as many characters as the query;
// and when the query's form holds a sigma, the window is compared on its own
// as well.
class FoldMatcher {
 public:
  static std::optional<FoldMatch> find(std::string_view text, const SearchQuery& q, bool wantPosition) {
    if (q.blank() || text.empty()) return std::nullopt;
    bool expanded = false;
    const std::size_t len = foldCharacters(text, tlsFolded, expanded);
    const char* folded = tlsFolded.data();
    // Without expanding characters each character is one code point of the
    // folded text, so a window of the query's length folds to as many.
    if (!expanded && q.keyPoints_ != q.points_) return std::nullopt;

    Cursor at;
    std::size_t from = 0;
    while (from + q.key_.size() <= len) {
      const void* hit = memmem(folded + from, len - from, q.key_.data(), q.key_.size());
      if (hit == nullptr) return std::nullopt;
      const std::size_t p = static_cast<std::size_t>(static_cast<const char*>(hit) - folded);
      from = p + 1;
      if (!expanded && !q.sigma_ && !wantPosition) return FoldMatch{};

      while (at.folded < p) at.step(text);
      if (at.folded != p) continue;  // inside the form of one character
      Cursor end = at;
      for (std::size_t i = 0; i < q.points_ && end.text < text.size(); ++i) end.step(text);
      if (end.index - at.index != q.points_ || end.folded != p + q.key_.size()) continue;
      if (q.sigma_ &&
          !windowMatches(text.substr(at.text, end.text - at.text), q.folded_, q.trimmed_, q.languageTag_)) {
        continue;
      }
      return FoldMatch{at.index, end.index};
    }
    return std::nullopt;
  }
};

SearchQuery::SearchQuery(std::string_view query, std::string_view languageCode)
    : trimmed_(normalizeSearchQuery(query)), languageTag_(searchLanguageTag(languageCode)) {
  points_ = text::CodePointCount(trimmed_);
  folded_ = foldSearchString(trimmed_, languageTag_);
  key_ = folded_;
  sigma_ = holdsSigma(key_);
  mergeFinalSigma(key_.data(), key_.size());
  keyPoints_ = text::CodePointCount(key_);
}

bool runesMatchFold(std::string_view window, std::string_view query, std::string_view languageTag) {
  if (query.empty() || text::CodePointCount(window) != text::CodePointCount(query)) return false;
  return foldSearchString(window, languageTag) == foldSearchString(query, languageTag);
}

std::optional<FoldMatch> indexFoldRunes(std::string_view text, const SearchQuery& query) {
  return FoldMatcher::find(text::Trim(text), query, true);
}

bool textMatchesQuery(std::string_view title, std::string_view plainText, std::string_view names,
                      const SearchQuery& query) {
  if (query.blank()) return true;
  // Trimming the joined text cannot change whether it matches: a trimmed
  // query neither starts nor ends with white space, and white space
  // lower-cases to itself.
  std::string& joined = tlsJoined;
  joined.clear();
  joined.append(title).push_back('\n');
  joined.append(plainText).push_back('\n');
  joined.append(names);
  return FoldMatcher::find(joined, query, false).has_value();
}

}  // namespace quillmere::notes
