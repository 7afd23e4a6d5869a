#pragma once

// The export's body renderers done the literal way, as references for the
// ones that decode a body once: the HTML renderer decodes every node again
// from its own JSON text and reads the children, the element context, the
// text fields and the highlight from that text; the Markdown renderer works
// on whole strings at every level, and turns an item's text into lines with
// a replace and a split. Slow on deep documents. Shared by the tests and the
// benchmark.

#include <optional>
#include <string>
#include <string_view>

#include "notes/export.hpp"

namespace quillmere::testing {

// The body section's HTML when the body decodes (possibly empty); nothing
// when it does not and the plain-text paragraph stands in its place.
std::optional<std::string> LiteralBodyHTML(std::string_view body, const notes::ImageResolver& resolver);

// The Markdown of the body when it decodes; nothing when the plain text
// stands in its place.
std::optional<std::string> LiteralBodyMarkdown(std::string_view body);

}  // namespace quillmere::testing
