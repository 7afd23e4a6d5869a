/*
 * Tests the settings functions inside a temporary home that the TempHome fixture provides, reading
 * its default data folder and settings path to build expected values. They cover how the config
 * folder follows the environment, the exact bytes of the encoded file, the decoding rules, folder
 * and file modes, error texts, and that a failed load writes nothing. The last test runs updates,
 * loads and wizard completions on several threads and checks that no change is lost and no read
 * fails.
 */
#include "notes/settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "base/file.hpp"
#include "notes/settings_wizard.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere::notes {
namespace {

using testing::ErrorText;
using testing::Exists;
using testing::FileMode;
using testing::ReadFile;
using testing::WriteFile;

class SettingsTest : public ::testing::Test {
 protected:
  // Writes raw bytes at the settings path without going through the encoder, so tests can start
  // from files that the code itself would never write.
  void writeSettings(std::string_view content) {
    ASSERT_TRUE(file::MakeDirectories(home.defaultDataDir()));
    WriteFile(home.settingsPath(), content);
  }

  testing::TempHome home;
};

// Unsetting HOME makes loading fail with the same wrapped text, because loadLocked passes the path
// error on unchanged.
TEST_F(SettingsTest, ConfigFolderFollowsXdgWhenAbsolute) {
  EXPECT_EQ(home.home() + "/.config/quillmere", *DefaultDataDirectory());
  {
    testing::ScopedEnv xdg("XDG_CONFIG_HOME", "/somewhere/conf/");
    EXPECT_EQ("/somewhere/conf/quillmere", *DefaultDataDirectory());
  }
  {
    testing::ScopedEnv xdg("XDG_CONFIG_HOME", "relative/conf");
    EXPECT_EQ(home.home() + "/.config/quillmere", *DefaultDataDirectory());
  }
  testing::ScopedEnv noHome("HOME", std::nullopt);
  EXPECT_EQ("user config dir: $HOME is not defined", ErrorText(DefaultDataDirectory()));
  EXPECT_EQ("user config dir: $HOME is not defined", ErrorText(LoadAppSettings()));
}

TEST_F(SettingsTest, EncodesToTheByte) {
  const struct {
    AppSettings settings;
    std::string want;
  } cases[] = {
      {{}, "{}"},
      {{"", "hu", false}, "{\n  \"language\": \"hu\"\n}"},
      {{"/d/a&b<c>", "en", true},
       "{\n  \"dataDirectory\": \"/d/a\\u0026b\\u003cc\\u003e\",\n  \"language\": \"en\",\n"
       "  \"settingsWizardCompleted\": true\n}"},
      {{"/x\xE2\x80\xA8y\xFF", "", true},
       "{\n  \"dataDirectory\": \"/x\\u2028y\xEF\xBF\xBD\",\n  \"settingsWizardCompleted\": true\n}"},
  };
  // Each case encodes, decodes and encodes again, so the wanted text must survive a round trip as
  // well as match exactly.
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, EncodeAppSettings(c.settings));
    auto back = DecodeAppSettings(c.want);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(c.want, EncodeAppSettings(*back));
  }
}

// The good cases check mixed-case keys, unknown keys, a top-level null and a null value. The bad
// cases check an empty text, an array, a string, wrong value types, a second document after the
// first, and a cut-off object.
TEST_F(SettingsTest, DecodesByTheJsonRule) {
  const struct {
    std::string content;
    AppSettings want;
  } good[] = {
      {R"({"Language": "hu", "theme": "dark"})", {"", "hu", false}},
      {"null", {}},
      {R"( {"dataDirectory": null, "SETTINGSWIZARDCOMPLETED": true} )", {"", "", true}},
  };
  for (const auto& c : good) {
    auto settings = DecodeAppSettings(c.content);
    ASSERT_TRUE(settings) << c.content << ": " << settings.error().text();
    EXPECT_EQ(c.want, *settings) << c.content;
  }
  for (std::string_view bad : {"", "[]", "\"x\"", R"({"language": 1})", R"({"settingsWizardCompleted": "true"})",
                               "{} {}", "{"}) {
    EXPECT_FALSE(DecodeAppSettings(bad)) << bad;
  }
}

// Reading alone must create nothing: the default folder is reported but still does not exist.
TEST_F(SettingsTest, NoFileReadsAsEmptyAndCreatesNothing) {
  auto info = BuildStorageInfo();
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_EQ((StorageInfo{home.defaultDataDir(), home.defaultDataDir() + "/notes.db", home.defaultDataDir(),
                         home.settingsPath(), false}),
            *info);
  EXPECT_FALSE(Exists(home.defaultDataDir()));
}

// Clearing always saves, so it creates the folder at 0700 and the file at 0600 even though nothing
// was stored before.
TEST_F(SettingsTest, ClearCreatesTheFolderAndAnEmptyObject) {
  ASSERT_TRUE(ClearDataDirectoryOverride());
  EXPECT_EQ("{}", ReadFile(home.settingsPath()));
  EXPECT_EQ(0700, FileMode(home.defaultDataDir()));
  EXPECT_EQ(0600, FileMode(home.settingsPath()));
}

TEST_F(SettingsTest, SetExpandsHomeAndTrims) {
  auto info = SetDataDirectoryOverride("  ~/Notes/  ");
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_TRUE(info->isCustom);
  EXPECT_EQ(home.home() + "/Notes", info->dataDirectory);
  EXPECT_EQ(0700, FileMode(home.home() + "/Notes"));
  EXPECT_EQ("{\n  \"dataDirectory\": \"" + home.home() + "/Notes\"\n}", ReadFile(home.settingsPath()));
}

// The path expands to exactly the default folder, so the override stores no key.
TEST_F(SettingsTest, SetToTheDefaultFolderStoresNoKey) {
  auto info = SetDataDirectoryOverride("~/.config/quillmere");
  ASSERT_TRUE(info) << info.error().text();
  EXPECT_FALSE(info->isCustom);
  EXPECT_EQ("{}", ReadFile(home.settingsPath()));
}

TEST_F(SettingsTest, SetCreatesMissingParentsPrivately) {
  const std::string target = home.home() + "/a/b/c";
  ASSERT_TRUE(SetDataDirectoryOverride(target));
  for (const char* dir : {"/a", "/a/b", "/a/b/c"}) EXPECT_EQ(0700, FileMode(home.home() + dir)) << dir;
}

// Both refusals happen in validation, before any update, so no settings file appears.
TEST_F(SettingsTest, SetRefusesFilesAndBlankPaths) {
  const std::string file = home.home() + "/plain.txt";
  WriteFile(file, "keep");
  EXPECT_EQ("data path is not a directory", ErrorText(SetDataDirectoryOverride(file)));
  EXPECT_EQ("keep", ReadFile(file));
  EXPECT_EQ("path is empty", ErrorText(SetDataDirectoryOverride(" \t ")));
  EXPECT_FALSE(Exists(home.settingsPath()));
}

TEST_F(SettingsTest, RelativePathsJoinTheWorkingFolderAndOnlyTildeSlashExpands) {
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  // The working folder belongs to the whole process. It is restored before any assertion can end
  // the test early.
  ASSERT_EQ(0, chdir(home.home().c_str()));
  auto notes = SetDataDirectoryOverride("Notes");
  auto other = SetDataDirectoryOverride("~other/x");
  ASSERT_EQ(0, chdir(cwd));
  ASSERT_TRUE(notes && other);
  EXPECT_EQ(home.home() + "/Notes", notes->dataDirectory);
  // "~other/x" is not expanded; it becomes a relative path under the working folder.
  EXPECT_EQ(home.home() + "/~other/x", other->dataDirectory);
}

TEST_F(SettingsTest, AmpersandRoundTrips) {
  const std::string dir = home.home() + "/R&D";
  ASSERT_TRUE(SetDataDirectoryOverride(dir));
  // On disk the ampersand is written escaped; the next line checks that it decodes back to the
  // same folder.
  EXPECT_NE(std::string::npos, ReadFile(home.settingsPath()).find("R\\u0026D"));
  EXPECT_EQ(dir, BuildStorageInfo()->dataDirectory);
}

TEST_F(SettingsTest, UnreadableFileBlocksEveryChange) {
  for (std::string_view content : {"", "[]"}) {
    writeSettings(content);
    // The expected parse message comes from DecodeAppSettings itself, so the test does not depend
    // on the parser's wording.
    const std::string want = ErrorText(DecodeAppSettings(content));
    EXPECT_EQ("parse settings: " + want, ErrorText(LoadAppSettings()));
    EXPECT_EQ("parse settings: " + want, ErrorText(BuildStorageInfo()));
    EXPECT_EQ("parse settings: " + want, ErrorText(ClearDataDirectoryOverride()));
    EXPECT_EQ("parse settings: " + want, ErrorText(CompleteSettingsWizard()));
    // Every call failed at the load, so the file still holds its original bytes.
    EXPECT_EQ(content, ReadFile(home.settingsPath()));
  }
}

TEST_F(SettingsTest, ReadFailureOtherThanMissingIsReported) {
  ASSERT_TRUE(file::MakeDirectories(home.settingsPath()));  // a folder where the file should be
  EXPECT_EQ("read settings: read " + home.settingsPath() + ": is a directory", ErrorText(LoadAppSettings()));
}

TEST_F(SettingsTest, WizardFlagKeepsTheLanguageAndDropsUnknownKeys) {
  writeSettings(R"({"theme": "dark", "language": "hu"})");
  ASSERT_TRUE(CompleteSettingsWizard());
  // "theme" is dropped because a save writes only the three known fields.
  EXPECT_EQ("{\n  \"language\": \"hu\",\n  \"settingsWizardCompleted\": true\n}", ReadFile(home.settingsPath()));
}

TEST_F(SettingsTest, ExistingFileKeepsItsMode) {
  writeSettings("{}");
  ASSERT_EQ(0, chmod(home.settingsPath().c_str(), 0644));
  ASSERT_TRUE(CompleteSettingsWizard());
  EXPECT_EQ(0644, FileMode(home.settingsPath()));
}

TEST_F(SettingsTest, DisappearedCustomFolderIsStillCustomAndIsMadeAgain) {
  const std::string dir = home.home() + "/gone";
  ASSERT_TRUE(SetDataDirectoryOverride(dir));
  ASSERT_EQ(0, rmdir(dir.c_str()));
  auto resolved = ResolveDataDirectory();
  ASSERT_TRUE(resolved);
  EXPECT_TRUE(resolved->isCustom);
  // Resolving does not check that the folder exists, so it stays custom; validating creates it
  // again at 0700.
  EXPECT_EQ(dir, *ValidateAndPrepareDataDirectory(resolved->path));
  EXPECT_EQ(0700, FileMode(dir));
}

// Threads 0 and 2 update the language, threads 1 and 3 load, and a fifth thread sets the wizard
// flag. The serialized updates must keep the data folder and the flag, and the atomic rename must
// let every load parse a whole file.
TEST_F(SettingsTest, ConcurrentUpdatesLoseNothingAndReadersSeeWholeFiles) {
  ASSERT_TRUE(SetDataDirectoryOverride(home.home() + "/data"));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const bool ok = t % 2 == 0 ? UpdateAppSettings([&](AppSettings& s) -> Result<void> {
                                       s.language = (i % 2 == 0) ? "hu" : "fr";
                                       return {};
                                     }).has_value()
                                   : LoadAppSettings().has_value();
        if (!ok) ++failures;
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 50; ++i) {
      if (!CompleteSettingsWizard()) ++failures;
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(0, failures.load());
  auto settings = LoadAppSettings();
  ASSERT_TRUE(settings);
  EXPECT_EQ(home.home() + "/data", settings->dataDirectory);
  EXPECT_TRUE(settings->settingsWizardCompleted);
  EXPECT_FALSE(settings->language.empty());
}

}  // namespace
}  // namespace quillmere::notes
