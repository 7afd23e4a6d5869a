#pragma once

// The reset of the preferences kept in the settings file.

#include <string>

#include "base/error.hpp"

namespace quillmere::notes {

struct AppPreferencesState {
  std::string language;  // the language in force after the reset

  bool operator==(const AppPreferencesState&) const = default;
};

// Rewrites the settings file with the language "en" and the wizard not
// completed; a custom data folder stays. Nothing is written when the load
// fails.
Result<AppPreferencesState> ResetAppPreferences();

}  // namespace quillmere::notes
