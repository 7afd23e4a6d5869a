#pragma once

// The note store: one SQLite database "notes.db" in a data directory, whose
// schema is created or brought up to date at every opening.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../base/error.hpp"
#include "../sqlite/sqlite.hpp"

namespace quillmere::notes {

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
  Result<std::string> ImportNoteImageFromPath(std::string_view noteId, const std::string& filePath);
  // The picture as a data URL. The returned string has room for two more
  // bytes, so a caller can quote it in place.
  Result<std::string> NoteImageDataURL(std::string_view noteId, std::string_view assetId);
  std::string assetsRoot() const;

  // Welcome texts (welcome_content.cpp).
  // Fills an empty welcome table with the built-in rows.
  Result<void> seedDefaultWelcomeContent();

 private:
  std::unique_ptr<sqlite::Pool> db_;
  const std::string dataDir_;
};

// Opens the store in dataDir, which must be an absolute path of an existing
// folder, and runs the migration.
[[nodiscard]] Result<std::shared_ptr<Store>> openAt(std::string_view dataDir);

// The texts of the creating statements, as SQLite keeps them in the schema.
extern const std::string kNotesSchema;
extern const std::string kParticipantsSchema;
extern const std::string kBlockHighlightColorsSchema;
extern const std::string kWelcomeContentSchema;

}  // namespace quillmere::notes
