#pragma once

// The plain-text and Markdown export documents of a note: a header of the
// export title, the date and the participants, then the body as plain text
// or as Markdown. Lines end with a single LF. Plain functions without state
// that never fail; safe from any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "notes/lexical_node.hpp"
#include "notes/note.hpp"

namespace quillmere::notes {

// The bytes of the plain-text document.
std::string buildExportTXT(const Note& note);

// The bytes of the Markdown document. A body that does not decode is written
// as its plain text, without marks or escapes.
std::string buildExportMD(const Note& note);

// The title, an empty line, "Date: " and the trimmed date (when not blank),
// "Participants: " and the names joined by ", " (when there are any), an
// empty line; Markdown puts the two labels in bold.
std::vector<std::string> exportHeaderLines(const Note& note, bool markdown);

// The pieces of the Markdown body, each appending to out. depth is the list
// depth: lists indent by two blanks for each level.
void lexicalToMarkdown(const exportNode& node, int depth, std::string& out);
void renderChildrenMD(std::span<const exportNode> children, int depth, std::string& out);
void renderListMD(const exportNode& list, int depth, std::string& out);

// The escaped text inside its marks: code innermost, then bold, italic and
// strikethrough outermost; "" for an empty text.
std::string formatMarkdownText(std::string_view text, std::int64_t format);

// A backslash before every backslash, backquote, asterisk, underscore and "[".
std::string escapeMarkdownText(std::string_view text);

// Every "]" written "\]".
std::string escapeMarkdownLabel(std::string_view text);

// 1, 3, 4, 5 or 6 for the trimmed, lower-cased tags "h1", "h3" to "h6"; 2 for
// anything else.
int headingLevel(std::string_view tag);

// LF for a "linebreak"; else the node's text when it has one; else its
// children's raw texts one after the other.
std::string collectRawText(const exportNode& node);

// The prefix before every line that is not blank; lines stay split at LF.
std::string indentLines(std::string_view text, std::string_view prefix);

}  // namespace quillmere::notes
