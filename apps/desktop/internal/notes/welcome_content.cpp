#include "notes/welcome_content.hpp"

#include <fmt/format.h>

#include "notes/language.hpp"
#include "notes/store.hpp"
#include "sqlite/sqlite.hpp"

namespace quillmere::notes {
namespace {

// The built-in texts, in the order they are inserted; stored byte for byte.
const WelcomeContent kDefaultWelcomeContent[] = {
    {"en", "Welcome", "Welcome to quillmere.", "quillmere is your personal digital notebook on Mac: one chronological journal for meetings and everyday thoughts. Notes stay on your computer, save automatically, and are easy to find again with search.", "Next you can choose language and paragraph colors. You can change everything later in Settings."},
    {"hu", "Üdvözlünk", "Üdvözöl a quillmere.", "A quillmere a személyes digitális füzeted macOS-en: egy időrendi jegyzetfüzet megbeszélésekhez és mindennapi gondolatokhoz. A jegyzetek a gépeden maradnak, automatikusan mentődnek, és kereséssel bármikor visszakereshetők.", "A következő lépésekben nyelvet és bekezdés színeket állíthatsz be. Mindezt később a Beállításokban is módosíthatod."},
    {"es", "Bienvenida", "Te damos la bienvenida a quillmere.", "quillmere es tu cuaderno digital personal en Mac: un solo diario cronológico para reuniones y pensamientos del día a día. Las notas permanecen en tu equipo, se guardan solas y las encuentras de nuevo con la búsqueda.", "A continuación puedes elegir idioma y colores de párrafo. Todo se puede cambiar después en Ajustes."},
    {"fr", "Bienvenue", "Bienvenue dans quillmere.", "quillmere est votre carnet numérique personnel sur Mac : un seul journal chronologique pour les réunions et les pensées du quotidien. Les notes restent sur votre Mac, s'enregistrent automatiquement et se retrouvent facilement avec la recherche.", "Ensuite, choisissez la langue et les couleurs de paragraphe. Vous pourrez tout modifier plus tard dans Réglages."},
};

}  // namespace

const std::vector<WelcomeContent>& defaultWelcomeContent() {
  static const std::vector<WelcomeContent> rows(std::begin(kDefaultWelcomeContent), std::end(kDefaultWelcomeContent));
  return rows;
}

Result<void> seedDefaultWelcomeContent(sqlite::Pool& db) {
  return db.FillIfEmpty("welcome_content", [](sqlite::Connection& conn) -> Result<void> {
    for (const WelcomeContent& w : kDefaultWelcomeContent) {
      auto inserted = conn.Run(fmt::format("insert welcome_content {}", w.locale),
                               "INSERT INTO welcome_content (locale, title, lead, body, next_hint) VALUES (?, ?, ?, ?, ?)",
                               w.locale, w.title, w.lead, w.body, w.nextHint);
      if (!inserted) return std::unexpected(inserted.error());
    }
    return {};
  });
}

Result<WelcomeContent> Store::GetWelcomeContent(std::string_view locale) const {
  // The lookup has no step name of its own: the database's error passes up
  // unchanged, the single-row read's no-row error among them.
  enum Column { kLocale, kTitle, kLead, kBody, kNextHint };
  auto scan = [&](std::string_view code) {
    return db_->ReadOne(
        "", "SELECT locale, title, lead, body, next_hint FROM welcome_content WHERE locale = ?",
        [](const sqlite::Row& row) {
          return WelcomeContent{std::string(row.Text(kLocale)), std::string(row.Text(kTitle)),
                                std::string(row.Text(kLead)), std::string(row.Text(kBody)),
                                std::string(row.Text(kNextHint))};
        },
        code);
  };
  auto content = scan(NormalizeLanguage(locale));
  if (content || content.error().code() != ErrorCode::kNotFound) return content;
  return scan("en");
}

}  // namespace quillmere::notes
