/*
 * Resets the saved preferences through UpdateAppSettings, keeping only the data directory, and
 * reports the language "en" once saving succeeds.
 */
#include "notes/preferences.hpp"

#include "notes/settings.hpp"

namespace quillmere::notes {

Result<AppPreferencesState> ResetAppPreferences() {
  auto saved = UpdateAppSettings([](AppSettings& settings) -> Result<void> {
    settings = AppSettings{settings.dataDirectory, "en", false};
    return {};
  });
  if (!saved) return std::unexpected(saved.error());
  return AppPreferencesState{"en"};
}

}  // namespace quillmere::notes
