#pragma once

#include "base/error.hpp"

namespace quillmere::notes {

// Records that the first-run settings wizard was completed.
Result<void> CompleteSettingsWizard();

// The stored flag, read afresh (false when the file or the key is missing).
// On error the settings file cannot be loaded.
Result<bool> IsSettingsWizardCompleted();

}  // namespace quillmere::notes
