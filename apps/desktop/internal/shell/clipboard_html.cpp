/*
 * Reads the clipboard's "text/html" target asynchronously and turns the offered bytes into UTF-8.
 * ReadClipboardHtml moves the callback to the heap and passes it as GTK user data; onHtml takes it
 * back into a unique_ptr, calls it once and frees it. htmlText picks the decoding by byte order
 * mark, then drops trailing NULs.
 */
#include "shell/clipboard_html.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <string_view>
#include <utility>

#include "base/text.hpp"

namespace quillmere::shell {
namespace {

using Done = std::move_only_function<void(std::optional<std::string>)>;

// UTF-16 code units of one byte order to UTF-8; a lone surrogate becomes
// U+FFFD, and so does an odd last byte.
std::string fromUtf16(std::string_view bytes, bool bigEndian) {
  // Puts two bytes together in the given order; for example, little-endian bytes 41 00 give
  // 0x0041.
  auto unit = [&](std::size_t i) -> char32_t {
    const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    return static_cast<char32_t>(hi << 8 | lo);
  };
  std::string text;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    // A high surrogate joins with the next unit only when a whole low surrogate follows; D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    text::AppendUtf8(text, c);
  }
  // Only an odd byte count leaves one byte behind after the loop.
  if (i < bytes.size()) text::AppendUtf8(text, 0xFFFD);
  return text;
}

// Some programs end the text with a NUL, which is no part of it.
std::string htmlText(std::string_view bytes) {
  std::string text;
  if (bytes.starts_with("\xFF\xFE")) {
    text = fromUtf16(bytes.substr(2), false);
  } else if (bytes.starts_with("\xFE\xFF")) {
    text = fromUtf16(bytes.substr(2), true);
  } else {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    text = text::ToValidUtf8(bytes);
  }
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

void onHtml(GtkClipboard*, GtkSelectionData* data, gpointer user) {
  std::unique_ptr<Done> done(static_cast<Done*>(user));
  const guchar* bytes = data != nullptr ? gtk_selection_data_get_data(data) : nullptr;
  const gint length = data != nullptr ? gtk_selection_data_get_length(data) : -1;
  // Data that is null, empty or has a negative length counts as no HTML, not as an error.
  if (bytes == nullptr || length <= 0) {
    (*done)(std::nullopt);
    return;
  }
  (*done)(htmlText(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length))));
}

}  // namespace

void ReadClipboardHtml(Done done) {
  gtk_clipboard_request_contents(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                                 gdk_atom_intern_static_string("text/html"), onHtml, new Done(std::move(done)));
}

}  // namespace quillmere::shell
