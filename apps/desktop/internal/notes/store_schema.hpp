#pragma once

// The database's schema and its migration, run at every opening of the
// store: the database keeps no schema version, so every step is written to
// do nothing where it has been done.

#include "base/error.hpp"

namespace quillmere::sqlite {
class Pool;
}

namespace quillmere::notes {

// Creates the tables that are missing, adds the columns that older
// databases lack, fills in missing note dates and seeds an empty palette and
// welcome table. Each step's failure is named after it ("migrate notes: ...").
Result<void> migrate(sqlite::Pool& db);

}  // namespace quillmere::notes
