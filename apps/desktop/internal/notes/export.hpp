#pragma once

// What the export documents and the export file name share: the export title
// of a note, and how the HTML document reaches the note's images. Plain
// functions without state; safe from any thread.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "notes/note.hpp"

namespace quillmere::notes {

class Store;

// The first line of the trimmed text (the part before its first LF),
// trimmed; "" for a blank text.
std::string firstLine(std::string_view text);

// The trimmed title, else the first line of the body's plain text, else
// "note". Neither escaped nor shortened.
std::string noteExportTitle(const Note& note);

// The same, with the body's plain text already at hand.
std::string noteExportTitle(const Note& note, std::string_view plainText);

// A text format bit and the marks that draw it.
struct FormatMark {
  std::int64_t bit;
  std::string_view open;
  std::string_view close;
};

// The opening marks of the bits set in format (the table goes from the
// outermost mark in), what inner appends, then the closing marks.
template <typename Inner>
void appendMarked(std::string& out, std::int64_t format, std::span<const FormatMark> outsideIn, Inner inner) {
  for (const FormatMark& mark : outsideIn) {
    if (format & mark.bit) out += mark.open;
  }
  inner();
  for (auto mark = outsideIn.rbegin(); mark != outsideIn.rend(); ++mark) {
    if (format & mark->bit) out += mark->close;
  }
}

// Turns an image's asset id into a data URL, or fails. An empty resolver
// stands for none: every image then gets its placeholder.
using ImageResolver = std::function<Result<std::string>(std::string_view assetId)>;

// The images of one note of the store (Store::NoteImageDataURL). The store
// must outlive the resolver.
ImageResolver storeImageResolver(Store& store, std::string noteId);

}  // namespace quillmere::notes
