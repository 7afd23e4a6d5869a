#pragma once

#include "../base/error.hpp"

namespace quillmere::notes {

// Records that the first-run settings wizard was completed.
Result<void> CompleteSettingsWizard();

}  // namespace quillmere::notes
