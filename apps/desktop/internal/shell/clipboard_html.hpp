#pragma once

// The HTML on the desktop's clipboard, for a paste into the page. The web
// view hands the page's paste event the clipboard's HTML as it has rewritten
// it, with every ordinary space beside an inline element turned into a
// no-break space; the window reads the HTML as the other program offered it.

#include <functional>
#include <optional>
#include <string>

namespace quillmere::shell {

// Main thread only. Reads the clipboard's "text/html" and calls done on the
// main thread, once: with its text, or with nothing when the clipboard
// offers no HTML or it cannot be read. The text is UTF-8: the offered bytes
// are read as UTF-16 when they start with its byte order mark, as some
// programs write HTML, and as UTF-8 otherwise; anything not valid in its
// encoding becomes U+FFFD.
void ReadClipboardHtml(std::move_only_function<void(std::optional<std::string>)> done);

}  // namespace quillmere::shell
