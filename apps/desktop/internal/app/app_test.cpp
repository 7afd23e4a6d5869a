/*
 * Tests the App against a scripted shell whose before-close hook calls app.beforeClose, so shell
 * quits run the real save-flush handshake. Each test gets a temporary home, a gate, an App with
 * short timings and the shell. Assertions read the shell's JSON log, captured stderr and files on
 * disk. Some tests use inotify to count how often the settings file is opened, or a second SQLite
 * connection to hold a write lock.
 */
#include "app/app.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <thread>

#include "base/file.hpp"
#include "driver/scripted_shell.hpp"
#include "notes/language.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere {
namespace {

using namespace std::chrono_literals;
using testing::ErrorText;

// Short enough for tests that wait them out, long enough for an answer
// that is on its way.
constexpr AppTimings kTimings{.saveFlushWait = 400ms, .scheduledQuitDelay = 20ms};

class AppTest : public ::testing::Test {
 protected:
  // The shell is built from options(), which captures this; its hook reaches app, which is
  // declared earlier and so already exists.
  AppTest() : shell(options()) {}

  // Waits (up to 10 s) until the shell's log holds what at least n times.
  void waitForLog(std::string_view what, std::size_t n = 1) {
    // At the deadline the loop just returns, and the assertions that follow then fail.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (count(shell.LogJson(), what) < n && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  static std::size_t count(const std::string& log, std::string_view what) {
    std::size_t n = 0;
    // The search restarts one character after each match, so overlapping matches count: "aa"
    // occurs twice in "aaa".
    for (std::size_t pos = log.find(what); pos != std::string::npos; pos = log.find(what, pos + 1)) ++n;
    return n;
  }

  shell::Options options() {
    shell::Options o;
    o.beforeClose = [this](shell::Context& ctx) { return app.beforeClose(ctx); };
    return o;
  }

  // The shell is declared last, so it is destroyed first; its destructor joins hook threads that
  // still call app.
  testing::TempHome home;
  app::SaveFlushGate gate;
  App app{gate, kTimings};
  driver::ScriptedShell shell;
};

TEST_F(AppTest, StartupOpensTheStoreOfTheSettings) {
  EXPECT_EQ("notes database is not available", ErrorText(app.requireStore()));
  app.startup(shell);
  auto store = app.requireStore();
  ASSERT_TRUE(store) << store.error().text();
  EXPECT_EQ(home.defaultDataDir() + "/notes.db", (*store)->DatabasePath());
  // A freshly created data folder is expected to be private to its owner.
  EXPECT_EQ(0700, testing::FileMode(home.defaultDataDir()));
}

TEST_F(AppTest, StartupOpensTheCustomFolderAndCreatesIt) {
  ASSERT_TRUE(file::MakeDirectories(home.defaultDataDir()));
  // The "~" in the setting is expanded against the temporary home.
  testing::WriteFile(home.settingsPath(), R"({"dataDirectory": "~/custom/notes"})");
  app.startup(shell);
  auto store = app.requireStore();
  ASSERT_TRUE(store) << store.error().text();
  EXPECT_EQ(home.home() + "/custom/notes", (*store)->DataDirectory());
  EXPECT_EQ(0700, testing::FileMode(home.home() + "/custom/notes"));
}

TEST_F(AppTest, UnreadableSettingsOpenNoStoreAndSearchByEnglishRules) {
  ASSERT_TRUE(file::MakeDirectories(home.defaultDataDir()));
  // "[]" is valid JSON but not an object, so reading the settings fails.
  testing::WriteFile(home.settingsPath(), "[]");
  ::testing::internal::CaptureStderr();
  app.startup(shell);
  EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStderr().find(" notes store: parse settings: "));
  EXPECT_EQ("notes database is not available", ErrorText(app.requireStore()));

  // A store opened before the file broke still lists and searches.
  testing::WriteFile(home.settingsPath(), "{}");
  ASSERT_TRUE(app.SetDataDirectory(home.defaultDataDir()));
  auto note = app.CreateNote();
  ASSERT_TRUE(note);
  ASSERT_TRUE(app.SaveNoteTitle(note->id, "ISTANBUL"));
  testing::WriteFile(home.settingsPath(), "[]");
  auto found = app.ListNotes("", "istanbul");
  ASSERT_TRUE(found) << found.error().text();
  EXPECT_EQ(1u, found->size());
}

TEST_F(AppTest, StoreThatCannotOpenLeavesOneLineAndNoStore) {
  ASSERT_TRUE(file::MakeDirectories(home.defaultDataDir()));
  // 1024 bytes of text are not a SQLite database, so the open fails in the migration step.
  testing::WriteFile(home.defaultDataDir() + "/notes.db", std::string(1024, 'x'));

  ::testing::internal::CaptureStderr();
  app.startup(shell);
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_TRUE(std::regex_match(
      err, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d notes store: migrate notes: file is not a database \(26\)\n)")))
      << err;
  EXPECT_EQ("notes database is not available", ErrorText(app.requireStore()));
  // Storage info and the context stay available without a store.
  EXPECT_TRUE(app.GetStorageInfo());
  EXPECT_TRUE(app.requireContext());

  // Another folder opens a store again.
  ASSERT_TRUE(app.SetDataDirectory(home.home() + "/fresh"));
  EXPECT_TRUE(app.requireStore());
}

// How many times fn opens the settings file.
int settingsOpens(const testing::TempHome& home, const std::function<void()>& fn) {
  // Non-blocking, so the read loop ends once the queued events are drained; -1 means no watch
  // could be set.
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 || inotify_add_watch(fd, home.defaultDataDir().c_str(), IN_OPEN) < 0) return -1;
  fn();
  int opens = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if (event->len > 0 && std::string_view(event->name) == "settings.json") ++opens;
      // Each event is its header followed by len bytes of name padding, so the next one starts
      // after both.
      p += sizeof(inotify_event) + event->len;
    }
  }
  close(fd);
  return opens;
}

TEST_F(AppTest, SetDataDirectoryReadsTheSettingsFileOnce) {
  app.startup(shell);
  // Writing a language creates the settings file, so there is something to open.
  ASSERT_TRUE(notes::SetLanguage("fr"));  // a file to read
  Result<notes::StorageInfo> info = Fail("not called");
  // Exactly one open of the settings file during the whole SetDataDirectory call.
  EXPECT_EQ(1, settingsOpens(home, [&] { info = app.SetDataDirectory("~/elsewhere/"); }));
  ASSERT_TRUE(info) << info.error().text();
  // The "~" is expanded and the trailing slash is dropped.
  EXPECT_EQ(home.home() + "/elsewhere", info->dataDirectory);
  EXPECT_EQ(home.home() + "/elsewhere/notes.db", info->databasePath);
  EXPECT_TRUE(info->isCustom);
  EXPECT_EQ(info->dataDirectory, (*app.requireStore())->DataDirectory());
}

TEST_F(AppTest, ReloadReplacesTheStoreAndCallsKeepTheOldOneOpen) {
  app.startup(shell);
  auto old = app.requireStore();
  ASSERT_TRUE(old);
  // Even the same folder gives a new store object, because openStore always reopens.
  auto info = app.SetDataDirectory(home.defaultDataDir());  // the same folder again
  ASSERT_TRUE(info) << info.error().text();
  auto fresh = app.requireStore();
  ASSERT_TRUE(fresh);
  EXPECT_NE(old->get(), fresh->get());
  // The old store still answers the call that holds it.
  EXPECT_TRUE((*old)->NavCounts());
}

TEST_F(AppTest, FailedReloadLeavesNoStoreButTheNewSettings) {
  app.startup(shell);
  const std::string bad = home.home() + "/bad";
  ASSERT_TRUE(file::MakeDirectories(bad));
  testing::WriteFile(bad + "/notes.db", std::string(1024, 'x'));
  // The open fails after the setting was written, as the next two lines show.
  EXPECT_EQ("migrate notes: file is not a database (26)", ErrorText(app.SetDataDirectory(bad)));
  EXPECT_EQ("notes database is not available", ErrorText(app.requireStore()));
  EXPECT_EQ(bad, app.GetStorageInfo()->dataDirectory);
}

TEST_F(AppTest, SetDataDirectoryToAFileKeepsTheOpenStore) {
  app.startup(shell);
  auto before = app.requireStore();
  testing::WriteFile(home.home() + "/file", "x");
  // Validation rejects a regular file before openStore, so no swap happens.
  EXPECT_EQ("data path is not a directory", ErrorText(app.SetDataDirectory(home.home() + "/file")));
  EXPECT_EQ(before->get(), app.requireStore()->get());
}

TEST_F(AppTest, QuitBeforeStartupClosesWithoutEvent) {
  // With no context, beforeClose logs nothing and returns false at once.
  EXPECT_FALSE(app.beforeClose(shell));
  EXPECT_EQ("[]", shell.LogJson());
}

TEST_F(AppTest, AnsweredHandshakeLogsNoWarning) {
  app.startup(shell);
  std::thread page([&] {
    // Signals only after the event appears, so the signal lands after Prepare.
    waitForLog("quillmere:request-save-flush");  // answers the event, as the page does
    app.NotifySaveFlushDone();
  });
  EXPECT_FALSE(app.beforeClose(shell));
  page.join();
  EXPECT_EQ(R"([{"kind":"event","name":"quillmere:request-save-flush"}])", shell.LogJson());
}

TEST_F(AppTest, StaleAnswerDoesNotEndALaterWaitAndSilenceTimesOut) {
  app.startup(shell);
  // Both signals come before any Prepare, so the handshake below waits the full timeout.
  app.NotifySaveFlushDone();  // no handshake running: dropped by the next Prepare
  app.NotifySaveFlushDone();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(app.beforeClose(shell));
  EXPECT_GE(std::chrono::steady_clock::now() - start, kTimings.saveFlushWait);
  EXPECT_EQ(R"([{"kind":"event","name":"quillmere:request-save-flush"},)"
            R"({"kind":"warning","text":"save flush timed out before close"}])",
            shell.LogJson());
}

// Both hook threads run beforeClose on the same gate; one signal releases one wait, the other
// times out and warns, and both still record "quit".
TEST_F(AppTest, TwoQuitRequestsAtOnceBothReachTheHookAndOneAnswerReleasesOne) {
  app.startup(shell);
  shell.Quit();
  shell.Quit();
  // Waiting for both events makes sure both Prepare calls came before the single signal.
  waitForLog("quillmere:request-save-flush", 2);  // both hooks are waiting
  app.NotifySaveFlushDone();
  shell.JoinQuits();
  const std::string log = shell.LogJson();
  EXPECT_EQ(2u, count(log, "quitRequested"));
  EXPECT_EQ(2u, count(log, "quillmere:request-save-flush"));
  EXPECT_EQ(1u, count(log, "save flush timed out before close"));
  EXPECT_EQ(2u, count(log, R"({"kind":"quit"})"));
}

TEST_F(AppTest, ScheduledQuitAsksTheShellAfterTheDelay) {
  app.startup(shell);
  const auto start = std::chrono::steady_clock::now();
  app.scheduleApplicationQuit();
  // Nothing is logged yet because the thread is still sleeping out the delay.
  EXPECT_EQ("[]", shell.LogJson());
  waitForLog("quillmere:request-save-flush");
  EXPECT_GE(std::chrono::steady_clock::now() - start, kTimings.scheduledQuitDelay);
  app.NotifySaveFlushDone();
  shell.JoinQuits();
  EXPECT_EQ(R"([{"kind":"quitRequested"},{"kind":"event","name":"quillmere:request-save-flush"},{"kind":"quit"}])",
            shell.LogJson());
}

TEST_F(AppTest, ScheduledQuitWithoutContextDoesNothing) {
  app.scheduleApplicationQuit();
  // Ten times the delay, 200 ms, gives the thread ample time; with no context it never calls Quit.
  std::this_thread::sleep_for(10 * kTimings.scheduledQuitDelay);
  EXPECT_EQ("[]", shell.LogJson());
}

TEST_F(AppTest, PickDataDirectoryNeedsTheContextAndAnExistingStartFolder) {
  EXPECT_EQ("application context is not ready", ErrorText(app.PickDataDirectory()));
  app.startup(shell);
  // The empty answer comes back as a successful empty string, which means cancelled.
  shell.QueueDialogAnswers({"/chosen", ""});
  EXPECT_EQ("/chosen", *app.PickDataDirectory());
  EXPECT_EQ("", *app.PickDataDirectory());
  const std::string dialog = R"({"kind":"folderDialog","title":"Choose data folder","defaultDirectory":")" +
                             home.defaultDataDir() + R"("})";
  EXPECT_EQ("[" + dialog + "," + dialog + "]", shell.LogJson());

  // The settings name a folder that no longer exists: the dialog refuses.
  const std::string gone = home.home() + "/gone";
  testing::WriteFile(home.settingsPath(), R"({"dataDirectory": ")" + gone + R"("})");
  // The scripted dialog refuses the missing start folder and logs nothing.
  EXPECT_EQ("default directory '" + gone + "' does not exist", ErrorText(app.PickDataDirectory()));
}

TEST_F(AppTest, ExportsNeedTheContextAndPassADialogFailureOn) {
  EXPECT_EQ("application context is not ready", ErrorText(app.ExportNote("id", "txt")));
  EXPECT_EQ("application context is not ready", ErrorText(app.SaveNoteExport("id", "html", "")));

  // A shell whose save dialog always fails and which has no before-close hook.
  struct BrokenDialogs : driver::ScriptedShell {
    using ScriptedShell::ScriptedShell;
    Result<std::string> SaveFileDialog(const shell::SaveDialogOptions&) override { return Fail("no display"); }
  } broken{shell::Options{}};
  app.startup(broken);
  auto note = app.CreateNote();
  ASSERT_TRUE(note);
  EXPECT_EQ("no display", ErrorText(app.ExportNote(note->id, "txt")));
  // pdf passes the format check of SaveNoteExport, so the dialog failure is what comes back.
  EXPECT_EQ("no display", ErrorText(app.SaveNoteExport(note->id, "pdf", "<p>x</p>")));
}

TEST_F(AppTest, ResetPreferencesResetsPaletteAndSettingsThenQuits) {
  app.startup(shell);
  ASSERT_TRUE(app.SetDataDirectory(home.home() + "/data"));
  ASSERT_TRUE(notes::SetLanguage("hu"));
  ASSERT_TRUE(app.CompleteSettingsWizard());
  ASSERT_TRUE(app.DeleteBlockHighlightColor("pink"));

  auto state = app.ResetPreferences();
  ASSERT_TRUE(state) << state.error().text();
  EXPECT_EQ("en", state->language);
  EXPECT_EQ(6u, app.ListBlockHighlightColors()->size());
  // The reset keeps the data folder, sets the language to "en" and drops the wizard flag.
  EXPECT_EQ("{\n  \"dataDirectory\": \"" + home.home() + "/data\",\n  \"language\": \"en\"\n}",
            testing::ReadFile(home.settingsPath()));
  // The quit only follows after the scheduled delay.
  EXPECT_EQ("[]", shell.LogJson());  // the quit comes later
  waitForLog("quillmere:request-save-flush");
  app.NotifySaveFlushDone();
  shell.JoinQuits();
  EXPECT_EQ(1u, count(shell.LogJson(), R"({"kind":"quit"})"));
}

TEST_F(AppTest, FailedResetSchedulesNoQuit) {
  app.startup(shell);
  // Another connection holds the write lock: the palette reset fails first.
  sqlite3* outside = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open((*app.requireStore())->DatabasePath().c_str(), &outside));
  // BEGIN IMMEDIATE takes the write lock, so the palette reset hits SQLITE_BUSY before the
  // preferences are touched.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(outside, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
  ASSERT_TRUE(notes::SetLanguage("hu"));
  const std::string settings = testing::ReadFile(home.settingsPath());
  EXPECT_EQ("clear block highlight colors: database is locked (5) (SQLITE_BUSY)", ErrorText(app.ResetPreferences()));
  // The settings file is unchanged byte for byte after the failed palette step.
  EXPECT_EQ(settings, testing::ReadFile(home.settingsPath()));
  sqlite3_exec(outside, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(outside);

  // A settings file that cannot be read fails after the palette was reset.
  ASSERT_TRUE(app.DeleteBlockHighlightColor("pink"));
  testing::WriteFile(home.settingsPath(), "[]");
  EXPECT_TRUE(ErrorText(app.ResetPreferences()).starts_with("parse settings: "));
  // The palette reset was already done when the settings failed to parse, so the deleted colour is
  // back.
  EXPECT_EQ(6u, app.ListBlockHighlightColors()->size());

  // Neither failed reset scheduled a quit.
  std::this_thread::sleep_for(10 * kTimings.scheduledQuitDelay);
  EXPECT_EQ("[]", shell.LogJson());
}

TEST_F(AppTest, ShutdownClosesTheDatabase) {
  app.startup(shell);
  auto store = app.requireStore();
  app.shutdown(shell);
  // The held shared copy keeps the object alive, but shutdown has closed its database.
  EXPECT_EQ("count notes: sql: database is closed", ErrorText((*store)->NavCounts()));
}

}  // namespace
}  // namespace quillmere
