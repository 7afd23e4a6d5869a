/*
 * Sets and reads the first-run wizard flag; completing it goes through UpdateAppSettings, so the
 * other known fields are kept.
 */
#include "notes/settings_wizard.hpp"

#include "notes/settings.hpp"

namespace quillmere::notes {

Result<void> CompleteSettingsWizard() {
  return UpdateAppSettings([](AppSettings& settings) -> Result<void> {
    settings.settingsWizardCompleted = true;
    return {};
  });
}

Result<bool> IsSettingsWizardCompleted() {
  auto settings = LoadAppSettings();
  if (!settings) return std::unexpected(settings.error());
  return settings->settingsWizardCompleted;
}

}  // namespace quillmere::notes
