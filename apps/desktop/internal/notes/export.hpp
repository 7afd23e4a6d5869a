#pragma once

// What the export documents and the export file name share: the export title
// of a note, and how the HTML document reaches the note's images. Plain
// functions without state; safe from any thread.

#include <functional>
#include <string>
#include <string_view>

#include "../base/error.hpp"
#include "store.hpp"

namespace quillmere::notes {

// The first line of the trimmed text (the part before its first LF),
// trimmed; "" for a blank text.
std::string firstLine(std::string_view text);

// The trimmed title, else the first line of the body's plain text, else
// "note". Neither escaped nor shortened.
std::string noteExportTitle(const Note& note);

// The same, with the body's plain text already at hand.
std::string noteExportTitle(const Note& note, std::string_view plainText);

// Turns an image's asset id into a data URL, or fails. An empty resolver
// stands for none: every image then gets its placeholder.
using ImageResolver = std::function<Result<std::string>(std::string_view assetId)>;

// The images of one note of the store (Store::NoteImageDataURL). The store
// must outlive the resolver.
ImageResolver storeImageResolver(Store& store, std::string noteId);

}  // namespace quillmere::notes
