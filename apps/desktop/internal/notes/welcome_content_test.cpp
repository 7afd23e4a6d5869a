#include "notes/welcome_content.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unicode/normalizer2.h>

#include "notes/store.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere::notes {
namespace {

std::vector<std::string> rows(const std::string& db) {
  sqlite3* conn = nullptr;
  sqlite3_open(db.c_str(), &conn);
  std::vector<std::string> out;
  sqlite3_exec(
      conn, "SELECT locale, title, lead, body, next_hint FROM welcome_content ORDER BY rowid",
      [](void* p, int n, char** v, char**) {
        std::string row;
        for (int i = 0; i < n; ++i) row += (i ? "|" : "") + std::string(v[i]);
        static_cast<std::vector<std::string>*>(p)->push_back(row);
        return 0;
      },
      &out, nullptr);
  sqlite3_close(conn);
  return out;
}

void exec(const std::string& db, const char* sql) {
  sqlite3* conn = nullptr;
  sqlite3_open(db.c_str(), &conn);
  sqlite3_exec(conn, sql, nullptr, nullptr, nullptr);
  sqlite3_close(conn);
}

TEST(WelcomeContentTest, BuiltInTextsAreNfcWithPlainSpacesAndApostrophes) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  ASSERT_TRUE(U_SUCCESS(status));
  ASSERT_EQ(4u, defaultWelcomeContent().size());
  for (const auto& w : defaultWelcomeContent()) {
    for (const std::string& text : {w.title, w.lead, w.body, w.nextHint}) {
      EXPECT_TRUE(nfc->isNormalized(icu::UnicodeString::fromUTF8(text), status)) << text;
      EXPECT_EQ(std::string::npos, text.find("\xC2\xA0")) << text;
      EXPECT_EQ(std::string::npos, text.find("\xE2\x80\x99")) << text;
    }
  }
  EXPECT_EQ("quillmere est votre carnet numérique personnel sur Mac : un seul journal chronologique pour les "
            "réunions et les pensées du quotidien. Les notes restent sur votre Mac, s'enregistrent automatiquement "
            "et se retrouvent facilement avec la recherche.",
            defaultWelcomeContent()[3].body);
}

TEST(WelcomeContentTest, NewDatabaseHoldsTheFourRowsOnce) {
  testing::TempDir dir;
  ASSERT_TRUE(Store::Open(dir.path()));
  ASSERT_TRUE(Store::Open(dir.path()));
  const auto stored = rows(dir / "notes.db");
  ASSERT_EQ(4u, stored.size());
  const char* locales[] = {"en", "hu", "es", "fr"};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& w = defaultWelcomeContent()[i];
    EXPECT_EQ(locales[i], w.locale);
    EXPECT_EQ(w.locale + "|" + w.title + "|" + w.lead + "|" + w.body + "|" + w.nextHint, stored[i]);
  }
}

TEST(WelcomeContentTest, TableWithAnyRowIsLeftAlone) {
  testing::TempDir dir;
  ASSERT_TRUE(Store::Open(dir.path()));
  exec(dir / "notes.db", "DELETE FROM welcome_content WHERE locale != 'hu'");
  ASSERT_TRUE(Store::Open(dir.path()));
  ASSERT_EQ(1u, rows(dir / "notes.db").size());
  EXPECT_TRUE(rows(dir / "notes.db")[0].starts_with("hu|"));
}

TEST(WelcomeContentTest, LookupTakesTheLanguageOrFallsBackToEnglish) {
  testing::TempDir dir;
  auto store = Store::Open(dir.path());
  ASSERT_TRUE(store);
  const struct {
    std::string locale, want;
  } cases[] = {{" HU ", "hu"}, {"es", "es"}, {"fr", "fr"}, {"de", "en"}, {"en-US", "en"}, {"fr-FR", "en"}, {"", "en"}};
  for (const auto& c : cases) {
    auto content = (*store)->GetWelcomeContent(c.locale);
    ASSERT_TRUE(content) << c.locale;
    EXPECT_EQ(c.want, content->locale) << c.locale;
  }
  EXPECT_EQ(defaultWelcomeContent()[1], *(*store)->GetWelcomeContent("hu"));

  exec(dir / "notes.db", "DELETE FROM welcome_content WHERE locale = 'es'");
  EXPECT_EQ(defaultWelcomeContent()[0], *(*store)->GetWelcomeContent("es"));

  exec(dir / "notes.db", "DELETE FROM welcome_content WHERE locale != 'fr'");
  EXPECT_EQ("sql: no rows in result set", testing::ErrorText((*store)->GetWelcomeContent("hu")));
}

}  // namespace
}  // namespace quillmere::notes
