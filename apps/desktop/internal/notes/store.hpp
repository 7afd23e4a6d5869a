#pragma once

// The note store: one SQLite database "notes.db" in a data directory, whose
// schema is created or brought up to date at every opening.

#include <memory>
#include <string>
#include <string_view>

#include "../base/error.hpp"
#include "../sqlite/sqlite.hpp"

namespace quillmere::notes {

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
