#pragma once

// The texts of the first page of the first-run wizard, one row a language in
// `welcome_content`. Store::GetWelcomeContent is defined in
// welcome_content.cpp.

#include <string>
#include <vector>

#include "base/error.hpp"

namespace quillmere::sqlite {
class Pool;
}

namespace quillmere::notes {

// The texts of the first page of the first-run wizard, in one language.
struct WelcomeContent {
  std::string locale;
  std::string title;
  std::string lead;
  std::string body;
  std::string nextHint;

  bool operator==(const WelcomeContent&) const = default;
};

// The four built-in rows: en, hu, es, fr.
const std::vector<WelcomeContent>& defaultWelcomeContent();

// Fills an empty welcome table with the built-in rows.
Result<void> seedDefaultWelcomeContent(sqlite::Pool& db);

}  // namespace quillmere::notes
