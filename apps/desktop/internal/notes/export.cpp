/*
 * Picks the title an exported note carries and builds the resolver that turns a note's image asset
 * ids into data URLs through the store.
 */
#include "notes/export.hpp"

#include "base/text.hpp"
#include "notes/plaintext.hpp"
#include "notes/store.hpp"

namespace quillmere::notes {

// Trimming first skips leading blank lines; with no LF, find gives npos and substr takes the whole
// trimmed text.
std::string firstLine(std::string_view text) {
  const std::string_view trimmed = text::Trim(text);
  return std::string(text::Trim(trimmed.substr(0, trimmed.find('\n'))));
}

// The title is checked before converting the body, so plain text is extracted only when the title
// is blank.
std::string noteExportTitle(const Note& note) {
  const std::string_view title = text::Trim(note.title);
  if (!title.empty()) return std::string(title);
  return noteExportTitle(note, BodyPlainText(note.body));
}

std::string noteExportTitle(const Note& note, std::string_view plainText) {
  if (const std::string_view title = text::Trim(note.title); !title.empty()) return std::string(title);
  if (std::string line = firstLine(plainText); !line.empty()) return line;
  return "note";
}

ImageResolver storeImageResolver(Store& store, std::string noteId) {
  // The store is captured by reference and the id moved in, so the resolver owns its note id but
  // not the store.
  return [&store, noteId = std::move(noteId)](std::string_view assetId) {
    return store.NoteImageDataURL(noteId, assetId);
  };
}

}  // namespace quillmere::notes
