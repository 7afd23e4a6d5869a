#pragma once

// The interface language: "en", "hu", "es" or "fr", kept in the settings
// file. Every operation reads the file afresh; safe from any thread.

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quillmere::notes {

// Trimmed and lower-cased; "es", "fr" and "hu" stay, everything else
// (region forms such as "hu-HU" included) becomes "en".
std::string NormalizeLanguage(std::string_view code);

// The normalised stored language ("en" when none is stored). On error the
// settings file cannot be loaded and the language in force is "en"; callers
// that need a language take "en" then.
Result<std::string> ResolvedLanguage();

// Stores the normalised code (always written, "en" included) and returns
// it. Any code is accepted. Nothing is written when the load fails.
Result<std::string> SetLanguage(std::string_view code);

}  // namespace quillmere::notes
