#pragma once

// The names of the files that a data folder holds. The settings file lies
// in the default data folder only.

#include <string_view>

namespace quillmere::notes {

inline constexpr std::string_view kDatabaseFile = "notes.db";
inline constexpr std::string_view kAssetsFolder = "assets";
inline constexpr std::string_view kSettingsFile = "settings.json";

}  // namespace quillmere::notes
