/*
 * Keeps the interface language in the app settings as one of four codes. Both reading and storing
 * pass the code through NormalizeLanguage, and a settings load or save error is returned
 * unchanged.
 */
#include "notes/language.hpp"

#include "base/text.hpp"
#include "notes/settings.hpp"

namespace quillmere::notes {

std::string NormalizeLanguage(std::string_view code) {
  std::string lower = text::SimpleLower(text::Trim(code));
  if (lower == "es" || lower == "fr" || lower == "hu") return lower;
  return "en";
}

Result<std::string> ResolvedLanguage() {
  auto settings = LoadAppSettings();
  if (!settings) return std::unexpected(settings.error());
  return NormalizeLanguage(settings->language);
}

Result<std::string> SetLanguage(std::string_view code) {
  // Normalised first so that the stored code and the returned code agree.
  std::string language = NormalizeLanguage(code);
  auto saved = UpdateAppSettings([&](AppSettings& settings) -> Result<void> {
    settings.language = language;
    return {};
  });
  if (!saved) return std::unexpected(saved.error());
  return language;
}

}  // namespace quillmere::notes
