/*
 * Tests the language functions, the preferences reset and the wizard flag against a temporary home
 * whose settings file each test writes raw, checking both the returned values and the exact file
 * text and modes left behind.
 */
#include "notes/language.hpp"

#include <gtest/gtest.h>

#include "base/file.hpp"
#include "notes/preferences.hpp"
#include "notes/settings.hpp"
#include "notes/settings_wizard.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere::notes {
namespace {

using testing::ErrorText;
using testing::ReadFile;

class PreferencesTest : public ::testing::Test {
 protected:
  // Creates the default data directory before writing the settings text; an ASSERT failure here
  // returns from this helper only.
  void writeSettings(std::string_view content) {
    ASSERT_TRUE(file::MakeDirectories(home.defaultDataDir()));
    testing::WriteFile(home.settingsPath(), content);
  }

  testing::TempHome home;
};

// Trimming also removes the multi-byte white space around "es" in the last case, while region
// forms such as "hu-HU" and "en-us" fall to "en".
TEST(NormalizeLanguageTest, KeepsTheThreeOthersAndTurnsTheRestIntoEnglish) {
  const struct {
    std::string in, want;
  } cases[] = {
      {" HU\t", "hu"}, {"Fr ", "fr"}, {"es", "es"}, {"en", "en"},     {"hu-HU", "en"},
      {"en-us", "en"}, {"", "en"},    {"de", "en"}, {"\xC2\xA0" "es\xE3\x80\x80", "es"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, NormalizeLanguage(c.in)) << "input: " << c.in;
}

TEST_F(PreferencesTest, ResolvedLanguageReadsTheFileAfreshAndFallsBackToEnglish) {
  EXPECT_EQ("en", *ResolvedLanguage());  // no file
  // The mixed-case key and the padded value still give "hu".
  writeSettings(R"({"Language": " HU "})");
  EXPECT_EQ("hu", *ResolvedLanguage());
  writeSettings(R"({"language": "xx"})");
  EXPECT_EQ("en", *ResolvedLanguage());
  // Unparsable text yields the decoder's own error behind a "parse settings: " prefix, not a
  // fallback to "en".
  writeSettings("{");
  EXPECT_EQ("parse settings: " + ErrorText(DecodeAppSettings("{")), ErrorText(ResolvedLanguage()));
}

TEST_F(PreferencesTest, SetLanguageStoresTheNormalisedCode) {
  EXPECT_EQ("fr", *SetLanguage("Fr "));
  EXPECT_EQ("{\n  \"language\": \"fr\"\n}", ReadFile(home.settingsPath()));
  EXPECT_EQ(0600, testing::FileMode(home.settingsPath()));

  // Other keys survive a language change, and "de" is stored as "en".
  writeSettings(R"({"dataDirectory": "/d", "language": "hu", "settingsWizardCompleted": true})");
  EXPECT_EQ("en", *SetLanguage("de"));
  EXPECT_EQ("{\n  \"dataDirectory\": \"/d\",\n  \"language\": \"en\",\n  \"settingsWizardCompleted\": true\n}",
            ReadFile(home.settingsPath()));
}

TEST_F(PreferencesTest, NothingIsWrittenAfterAFailedLoad) {
  // "[]" is valid JSON but fails to decode as settings, so every writer and reader returns the
  // same error and the file stays as written.
  writeSettings("[]");
  const std::string want = "parse settings: " + ErrorText(DecodeAppSettings("[]"));
  EXPECT_EQ(want, ErrorText(SetLanguage("hu")));
  EXPECT_EQ(want, ErrorText(ResetAppPreferences()));
  EXPECT_EQ(want, ErrorText(IsSettingsWizardCompleted()));
  EXPECT_EQ("[]", ReadFile(home.settingsPath()));
}

TEST_F(PreferencesTest, ResetKeepsOnlyTheDataFolderAndEnglish) {
  // Reset drops the wizard flag and the unknown "theme" key.
  writeSettings(R"({"dataDirectory": "/custom", "language": "hu", "settingsWizardCompleted": true, "theme": 1})");
  EXPECT_EQ(AppPreferencesState{"en"}, *ResetAppPreferences());
  EXPECT_EQ("{\n  \"dataDirectory\": \"/custom\",\n  \"language\": \"en\"\n}", ReadFile(home.settingsPath()));
}

TEST_F(PreferencesTest, ResetWithoutAFileCreatesOneWithEnglish) {
  EXPECT_EQ(AppPreferencesState{"en"}, *ResetAppPreferences());
  // Without a file, reset creates the data directory with mode 0700.
  EXPECT_EQ(0700, testing::FileMode(home.defaultDataDir()));
  EXPECT_EQ("{\n  \"language\": \"en\"\n}", ReadFile(home.settingsPath()));
}

TEST_F(PreferencesTest, WizardFlagFollowsCompletionAndReset) {
  EXPECT_FALSE(*IsSettingsWizardCompleted());
  EXPECT_FALSE(testing::Exists(home.settingsPath()));  // reading creates nothing
  ASSERT_TRUE(CompleteSettingsWizard());
  EXPECT_TRUE(*IsSettingsWizardCompleted());
  ASSERT_TRUE(ResetAppPreferences());
  EXPECT_FALSE(*IsSettingsWizardCompleted());
}

}  // namespace
}  // namespace quillmere::notes
