#pragma once

// The standalone HTML export document of a note: a fixed head with its style
// sheet, the export title, the date and participants, and the body rendered
// element by element with its text formats, paragraph highlights and images
// as data URLs. Plain functions without state that never fail; safe from any
// thread, as far as the resolver is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "notes/export.hpp"
#include "notes/lexical_node.hpp"
#include "notes/note.hpp"

namespace quillmere::notes {

// The bytes of the document. The resolver is asked once for every image
// with an asset id; an image it does not resolve is written as a
// placeholder naming the asset id.
std::string buildExportHTML(const Note& note, const ImageResolver& resolver);

// Replaces &, ', <, > and " by their character references, in one pass.
std::string escapeHTML(std::string_view text);

// The text format that a node hands down to the text below it.
struct htmlExportCtx {
  std::int64_t format = 0;
  std::string_view style;  // CSS declarations, in the decoded document

  // The context for the children of a node: its "textFormat" bits added,
  // its "textStyle" in place of the style when not blank; unchanged when
  // either has another JSON type.
  htmlExportCtx withElementRaw(const exportNode& node) const;
};

// The HTML of a body's document, from one decode of the whole body; nothing
// when the body does not decode ("" when it decodes with nothing to show).
std::optional<std::string> lexicalBodyToHTML(std::string_view body, const ImageResolver& resolver);

// The HTML of one decoded node and its subtree, appended to out.
void lexicalNodeToHTML(const exportNode& node, const ImageResolver& resolver, const htmlExportCtx& ctx,
                       std::string& out);

// ` style="background-color:…;color:…"` for a highlighted paragraph, else "".
std::string paragraphBlockStyle(const exportNode& paragraph);

// The escaped run in its marks, inside a span with the style when there is
// one; "" for an empty run.
std::string formatHTMLTextWithStyle(std::string_view text, std::int64_t format, std::string_view style);

// A heading's tag when it is "h1" to "h6", else "h2": a stored tag can
// neither add markup nor make an element that runs or loads something.
std::string_view htmlHeadingTag(std::string_view tag);

// The inline CSS without the declarations that could load or hide a
// resource: those holding, in any letter case, "url(", "image(",
// "image-set(", "cross-fade(", "element(", "expression(", "src(", "@import"
// or a backslash. Declarations end at a ";" outside strings and
// parentheses. A style that loses nothing comes back as it is; otherwise
// the kept declarations, with their own separators, trimmed.
std::string safeStyleDeclarations(std::string_view style);

// Whether a stored highlight colour is a colour alone: no ";", ":" or
// backslash, and no parenthesis but those of rgb(), rgba(), hsl() and
// hsla().
bool isPlainColor(std::string_view color);

// The address of a link, or "about:blank" when it names a scheme other than
// http, https, mailto, sms and tel (javascript:, data:, ...), as the editor's
// own link node writes it: the scheme is looked for after taking out C0
// controls, DEL and white space, which browsers skip there too.
std::string_view htmlLinkHref(std::string_view url);

// The escaped run in its marks: code innermost, then strong, em, u and s
// outermost; "" for an empty run.
std::string formatHTMLText(std::string_view text, std::int64_t format);

}  // namespace quillmere::notes
