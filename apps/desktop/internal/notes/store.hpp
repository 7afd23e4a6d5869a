#pragma once

// The note store: one SQLite database "notes.db" in a data directory, whose
// schema is created or brought up to date at every opening.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "notes/welcome_content.hpp"
#include "sqlite/sqlite.hpp"

namespace quillmere::notes {

enum class ExportFormat;
struct PdfConversionOptions;

struct BlockHighlightColor {
  std::string id;
  std::string name;
  std::string backgroundColor;
  std::string color;
  std::int64_t sortOrder = 0;

  bool operator==(const BlockHighlightColor&) const = default;
};

struct BlockHighlightColorInput {
  std::string id;  // optional: blank gives a new UUID
  std::string name;
  std::string backgroundColor;
  std::string color;
};

// One note as the page sees it.
struct Note {
  std::string id;
  std::string title;      // as written, untrimmed
  std::string noteDate;   // the effective note date
  std::string createdAt;
  std::string updatedAt;
  std::string body;       // the body document as JSON text; empty when never edited
  bool isPinned = false;
  std::vector<std::string> participants;  // NOCASE order; empty when none

  bool operator==(const Note&) const = default;
};

// The counts of the side navigation.
struct NavCounts {
  std::int64_t notes = 0;   // not in the trash, pinned ones included
  std::int64_t pinned = 0;  // pinned and not in the trash
  std::int64_t trash = 0;

  bool operator==(const NavCounts&) const = default;
};

// One row of the notes list.
struct ListItem {
  std::string id;
  std::string title;     // the display title: trimmed title, else first line of the text
  std::string noteDate;  // the effective note date
  std::string preview;
  int lineCount = 0;
  bool isPinned = false;
  bool isTrashed = false;
  std::vector<std::string> participants;  // NOCASE order; empty when none

  bool operator==(const ListItem&) const = default;
};

// Every operation may run on any thread at the same time as the others.
// Writes go through the pool's writer lock, so writes of this process wait
// for each other instead of failing with SQLITE_BUSY.
class Store {
 public:
  Store(std::unique_ptr<sqlite::Pool> db, std::string dataDir) : db_(std::move(db)), dataDir_(std::move(dataDir)) {}
  // Closes the database if Close was not called.
  ~Store() = default;

  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Opens the store in the data directory that the settings name, preparing
  // the folder first.
  [[nodiscard]] static Result<std::shared_ptr<Store>> Open();

  std::string DatabasePath() const;
  const std::string& DataDirectory() const { return dataDir_; }

  // Closes the pool's connections; a leased connection closes when it is
  // given back. The store takes no further calls afterwards.
  Result<void> Close();

  sqlite::Pool& db() const { return *db_; }

  // Highlight palette (block_highlight_colors.cpp).
  Result<std::vector<BlockHighlightColor>> ListBlockHighlightColors();
  Result<BlockHighlightColor> CreateBlockHighlightColor(const BlockHighlightColorInput& input);
  Result<BlockHighlightColor> UpdateBlockHighlightColor(const BlockHighlightColor& color);
  Result<void> DeleteBlockHighlightColor(std::string_view id);
  Result<void> ResetBlockHighlightColors();
  // Fills an empty palette with the six defaults; leaves any other as it is.
  Result<void> seedDefaultBlockHighlightColors();

  // Note images (assets.cpp): files under <data>/assets/<note id>/. A note id
  // that is not one plain path element is refused before the file system is
  // touched.
  Result<std::string> SaveNoteImage(std::string_view noteId, std::string_view bytes, std::string_view mediaType);
  // Reads a regular file only (links followed); a path holding a NUL byte is
  // refused before anything else.
  Result<std::string> ImportNoteImageFromPath(std::string_view noteId, const std::string& filePath);
  // The picture as a data URL. The returned string has room for two more
  // bytes, so a caller can quote it in place.
  Result<std::string> NoteImageDataURL(std::string_view noteId, std::string_view assetId);
  std::string assetsRoot() const;

  // Export (export_format.cpp): the bytes of the note's export file. "pdf"
  // prints the backend's HTML document with the browser, whose error passes
  // up unchanged.
  [[nodiscard]] Result<std::string> BuildExportBytes(const Note& note, ExportFormat format,
                                                     const PdfConversionOptions& pdf);

  // Welcome texts (welcome_content.cpp).
  // Fills an empty welcome table with the built-in rows.
  Result<void> seedDefaultWelcomeContent();
  // The texts of a language code ("hu", "es", "fr"; anything else reads as
  // "en"), or the English ones when that language has no row.
  Result<WelcomeContent> GetWelcomeContent(std::string_view locale) const;
  // The one row that query (with the locale as its parameter) selects.
  Result<WelcomeContent> scanWelcomeContent(std::string_view query, std::string_view locale) const;

  // Notes. Ids are used exactly as passed. Every change of one note fails
  // with "note not found" when the id names no note or the note is in the
  // trash; RestoreFromTrash fails so when the note is not in the trash.

  // Adds an empty, unpinned note dated now.
  [[nodiscard]] Result<Note> Create();
  // The note with its participants, also when it is in the trash.
  [[nodiscard]] Result<Note> Get(std::string_view id) const;
  [[nodiscard]] Result<void> SaveBody(std::string_view id, std::string_view body);
  [[nodiscard]] Result<void> SaveTitle(std::string_view id, std::string_view title);
  // Stores the date in UTC, whatever form parseNoteDate read it in.
  [[nodiscard]] Result<void> SaveDate(std::string_view id, std::string_view date);
  // Returns the note as read after the change.
  [[nodiscard]] Result<Note> SetPinned(std::string_view id, bool pinned);
  // Also unpins the note.
  [[nodiscard]] Result<void> MoveToTrash(std::string_view id);
  // Returns the note, active and unpinned, as read after the change.
  [[nodiscard]] Result<Note> RestoreFromTrash(std::string_view id);
  // Three counts read one after the other, not as one snapshot.
  [[nodiscard]] Result<notes::NavCounts> NavCounts() const;

  // The notes of a view ("trash", "pinned", anything else: every note not
  // in the trash), newest first, kept when they match the query (a blank
  // query keeps all). The table is read and its bodies reduced in ranges on
  // several threads.
  [[nodiscard]] Result<std::vector<ListItem>> List(std::string_view view, std::string_view query) const;

  // Participants (participants.cpp).

  // Every participant name ever stored, in NOCASE order.
  [[nodiscard]] Result<std::vector<std::string>> ListParticipantNames() const;
  // Replaces the note's participants by the cleaned names in one
  // transaction: on any failure nothing changes.
  [[nodiscard]] Result<void> SetNoteParticipants(std::string_view id, const std::vector<std::string>& names);

 private:
  std::unique_ptr<sqlite::Pool> db_;
  const std::string dataDir_;
};

// Opens the store in dataDir, which must be an absolute path of an existing
// folder, and runs the migration.
[[nodiscard]] Result<std::shared_ptr<Store>> openAt(std::string_view dataDir);

// The statement that reads the rows of a view for Store::List, in the
// table's order, each with the time it is listed by (datetime() of the trash
// time in "trash", of the effective note date in the other views) and its
// rowid. The list sorts the rows itself, so that no body passes through
// SQLite's sorter, which would copy it and, for large ones, spill it to disk.
std::string listStatement(std::string_view view);

// The texts of the creating statements, as SQLite keeps them in the schema.
extern const std::string kNotesSchema;
extern const std::string kParticipantsSchema;
extern const std::string kBlockHighlightColorsSchema;
extern const std::string kWelcomeContentSchema;

}  // namespace quillmere::notes
