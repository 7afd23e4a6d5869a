#pragma once

// The plain text of a note body document and what the note list makes of
// it: display titles, previews, line counts and search snippets. Lengths
// and positions are in characters (code points); lines end at LF. Plain
// functions without state; safe from any thread.

#include <cstddef>
#include <string>
#include <string_view>

#include "notes/search.hpp"

namespace quillmere::notes {

inline constexpr std::size_t kPreviewLength = 160;

// The body's text, trimmed: "linebreak" gives LF, every other node its
// "text" and then its children's, and "paragraph", "quillmere-paragraph",
// "heading" and "quote" end with LF. A body that does not decode into a
// document (not JSON, or JSON of another shape) gives itself, trimmed; the
// JSON null, or a document without "root" or with a null one, gives "".
std::string BodyPlainText(std::string_view body);

struct PlainTextSummary {
  std::string preview;  // the first kPreviewLength characters, "…" when cut
  int lineCount = 0;

  bool operator==(const PlainTextSummary&) const = default;
};

// The preview and line count of the body's plain text; empty and 0 when it
// has none.
PlainTextSummary PlainTextFromBody(std::string_view body);

// The number of LF-separated lines of the trimmed text; 0 when it is blank.
int countLines(std::string_view text);

// text itself when it has at most max characters, else its first max
// characters trimmed and "…".
std::string truncateRunes(std::string_view text, std::size_t max);

// The first line that is not blank, trimmed; "" when there is none.
std::string firstNonEmptyLine(std::string_view text);

// The list's title: the trimmed title, else the first non-blank line of the
// plain text, else "".
std::string displayListTitle(std::string_view title, std::string_view plainText);

// The trimmed text around the first match: a third of max (at least 20)
// characters before it and twice that after it, with "…" where the window
// does not reach the start or the end. Without a match or a query, the text
// cut to max characters.
std::string snippetAroundMatch(std::string_view text, const SearchQuery& query, std::size_t max);

// The preview of a listed note: the plain text cut to the preview length for
// a blank query; else a snippet of the shown title when it matches, else a
// snippet of the plain text.
std::string previewForList(std::string_view title, std::string_view plainText, const SearchQuery& query);

}  // namespace quillmere::notes
