#include "notes/welcome_content.hpp"

#include <fmt/format.h>

#include "notes/language.hpp"
#include "notes/store.hpp"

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

Result<void> Store::seedDefaultWelcomeContent() {
  // The count and the rows are one transaction that holds the write lock, so
  // that two copies opening one new database fill the table once.
  return db().WriteTransaction([](sqlite::Connection& conn) -> Result<void> {
    auto count = conn.QueryInt("SELECT COUNT(*) FROM welcome_content");
    if (!count) return Wrap("count welcome_content", count.error());
    if (count->value_or(0) > 0) return {};
    for (const WelcomeContent& w : kDefaultWelcomeContent) {
      auto inserted = conn.Change(
          "INSERT INTO welcome_content (locale, title, lead, body, next_hint) VALUES (?, ?, ?, ?, ?)", w.locale,
          w.title, w.lead, w.body, w.nextHint);
      if (!inserted) return Wrap(fmt::format("insert welcome_content {}", w.locale), inserted.error());
    }
    return {};
  });
}

Result<WelcomeContent> Store::scanWelcomeContent(std::string_view query, std::string_view locale) const {
  auto conn = db().Acquire();
  if (!conn) return std::unexpected(conn.error());
  auto stmt = (*conn)->Prepare(query);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->BindAll(locale); !bound) return std::unexpected(bound.error());
  auto row = stmt->Step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return Fail(std::string(sqlite::kNoRows));
  return WelcomeContent{std::string(stmt->ColumnText(0)), std::string(stmt->ColumnText(1)),
                        std::string(stmt->ColumnText(2)), std::string(stmt->ColumnText(3)),
                        std::string(stmt->ColumnText(4))};
}

Result<WelcomeContent> Store::GetWelcomeContent(std::string_view locale) const {
  constexpr std::string_view kQuery =
      "SELECT locale, title, lead, body, next_hint FROM welcome_content WHERE locale = ?";
  auto content = scanWelcomeContent(kQuery, NormalizeLanguage(locale));
  if (content || content.error().text() != sqlite::kNoRows) return content;
  return scanWelcomeContent(kQuery, "en");
}

}  // namespace quillmere::notes
