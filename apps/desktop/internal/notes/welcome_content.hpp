#pragma once

#include <string>
#include <vector>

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

}  // namespace quillmere::notes
