#pragma once

// The note store: one SQLite database "notes.db" in a data folder, whose
// schema is created or brought up to date at every opening, and the note
// pictures under "assets" beside it. Its operations live with their subject:
// notes here, the list in store_list, participants, the palette, welcome
// texts, pictures (assets) and export in files of their own.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "notes/block_highlight_colors.hpp"
#include "notes/note.hpp"
#include "notes/welcome_content.hpp"

namespace quillmere::sqlite {
class Pool;
}

namespace quillmere::notes {

enum class ExportFormat;
struct PdfConversionOptions;

// Every operation may run on any thread at the same time as the others.
// Writes of this process wait for each other instead of failing with
// SQLITE_BUSY.
class Store {
 public:
  // Opens the store in dataDir, the absolute path of an existing folder, and
  // runs the migration. The opening waits a while for another copy of the
  // application that opens or writes the same database; every later write
  // fails at once instead.
  static Result<std::shared_ptr<Store>> Open(std::string_view dataDir);

  // Closes the database if Close was not called.
  ~Store();

  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  std::string DatabasePath() const;
  const std::string& DataDirectory() const { return dataDir_; }

  // Closes the pool's connections; a leased connection closes when it is
  // given back. The store takes no further calls afterwards.
  Result<void> Close();

  // Notes. Ids are used exactly as passed. Every change of one note fails
  // with "note not found" (ErrorCode::kNotFound) when the id names no note or
  // the note is in the trash; RestoreFromTrash fails so when the note is not
  // in the trash.

  // Adds an empty, unpinned note dated now.
  Result<Note> Create();
  // The note with its participants, also when it is in the trash.
  Result<Note> Get(std::string_view id) const;
  Result<void> SaveBody(std::string_view id, std::string_view body);
  Result<void> SaveTitle(std::string_view id, std::string_view title);
  // Stores the date in UTC, whatever form parseNoteDate read it in.
  Result<void> SaveDate(std::string_view id, std::string_view date);
  // Returns the note as read after the change.
  Result<Note> SetPinned(std::string_view id, bool pinned);
  // Also unpins the note.
  Result<void> MoveToTrash(std::string_view id);
  // Returns the note, active and unpinned, as read after the change.
  Result<Note> RestoreFromTrash(std::string_view id);
  // Three counts read one after the other, not as one snapshot.
  Result<notes::NavCounts> NavCounts() const;

  // The list (store_list.cpp): the notes of a view ("trash", "pinned",
  // anything else: every note not in the trash), newest first, kept when
  // they match the query (a blank query keeps all), lower-cased by the rules
  // of the interface language languageCode. The table is read and its bodies
  // reduced in ranges on several threads.
  Result<std::vector<ListItem>> List(std::string_view view, std::string_view query,
                                     std::string_view languageCode) const;

  // Participants (participants.cpp).

  // Every participant name ever stored, in NOCASE order.
  Result<std::vector<std::string>> ListParticipantNames() const;
  // Replaces the note's participants by the cleaned names in one
  // transaction: on any failure nothing changes.
  Result<void> SetNoteParticipants(std::string_view id, const std::vector<std::string>& names);

  // Highlight palette (block_highlight_colors.cpp).
  Result<std::vector<BlockHighlightColor>> ListBlockHighlightColors();
  Result<BlockHighlightColor> CreateBlockHighlightColor(const BlockHighlightColorInput& input);
  Result<BlockHighlightColor> UpdateBlockHighlightColor(const BlockHighlightColor& color);
  Result<void> DeleteBlockHighlightColor(std::string_view id);
  // Empties the palette and fills it with the six defaults.
  Result<void> ResetBlockHighlightColors();

  // Welcome texts (welcome_content.cpp): the texts of a language code ("hu",
  // "es", "fr"; anything else reads as "en"), or the English ones when that
  // language has no row.
  Result<WelcomeContent> GetWelcomeContent(std::string_view locale) const;

  // Note pictures (assets.cpp): files under <data>/assets/<note id>/. A note
  // id that is not one plain path element is refused before the file system
  // is touched.
  Result<std::string> SaveNoteImage(std::string_view noteId, std::string_view bytes, std::string_view mediaType);
  // Reads a regular file only (links followed); a path holding a NUL byte is
  // refused before anything else.
  Result<std::string> ImportNoteImageFromPath(std::string_view noteId, const std::string& filePath);
  // The picture as a data URL.
  Result<std::string> NoteImageDataURL(std::string_view noteId, std::string_view assetId);
  // The same, appended to out with room for roomAfter more bytes, so that a
  // caller can write around it without a copy; out is unchanged on failure.
  Result<void> AppendNoteImageDataURL(std::string_view noteId, std::string_view assetId, std::string& out,
                                      std::size_t roomAfter);

  // Export (export_format.cpp): the bytes of the note's export file. "pdf"
  // prints the backend's HTML document with the browser, whose error passes
  // up unchanged.
  Result<std::string> BuildExportBytes(const Note& note, ExportFormat format, const PdfConversionOptions& pdf);

 private:
  Store(std::unique_ptr<sqlite::Pool> db, std::string dataDir);

  // The folder of every note's pictures.
  std::string assetsRoot() const;

  std::unique_ptr<sqlite::Pool> db_;
  const std::string dataDir_;
};

}  // namespace quillmere::notes
