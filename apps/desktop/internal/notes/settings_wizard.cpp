#include "settings_wizard.hpp"

#include "settings.hpp"

namespace quillmere::notes {

Result<void> CompleteSettingsWizard() {
  return UpdateAppSettings([](AppSettings& settings) -> Result<void> {
    settings.settingsWizardCompleted = true;
    return {};
  });
}

}  // namespace quillmere::notes
