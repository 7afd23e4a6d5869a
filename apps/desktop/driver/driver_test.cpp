// The driver as a separate process, the way the integration scripts use it.

#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <thread>

#include "base/base64.hpp"
#include "base/json_writer.hpp"
#include "notes/export.hpp"
#include "notes/export_body.hpp"
#include "notes/export_html_context.hpp"
#include "notes/store.hpp"
#include "sqlite/sqlite.hpp"
#include "testing/editor_documents.hpp"
#include "testing/pdf_probe.hpp"
#include "testing/temp_dir.hpp"

extern char** environ;

namespace quillmere {
namespace {

// Runs the driver with HOME set to a test folder, and the variables of moreEnv
// besides, and exchanges lines with it.
class Driver {
 public:
  explicit Driver(const std::string& home, const std::string& path = "/usr/bin:/bin", const std::string& tmpdir = "",
                  std::vector<std::string> options = {}, const std::vector<std::string>& moreEnv = {}) {
    // The in pipe carries requests to the driver's standard input, and the out pipe carries its
    // answer lines back.
    int in[2];
    int out[2];
    // Close-on-exec, so that a driver started later holds no end of this one's pipes.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These run in the child. dup2 gives the new descriptors 0 and 1 without close-on-exec, so
    // they survive the exec while the pipe originals close.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The child sees only HOME, PATH, TMPDIR when given, and the moreEnv entries; nothing else of
    // the test's environment reaches it.
    std::vector<std::string> env = {"HOME=" + home, "PATH=" + path};
    if (!tmpdir.empty()) env.push_back("TMPDIR=" + tmpdir);
    env.insert(env.end(), moreEnv.begin(), moreEnv.end());
    std::vector<char*> envp;
    // envp and argv point into env and options, so those vectors must live until posix_spawn
    // returns.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(QUILLMERE_DRIVER_PATH)};
    for (auto& o : options) argv.push_back(o.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, QUILLMERE_DRIVER_PATH, &actions, nullptr, argv.data(), envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends. Otherwise closing to_ would never give the driver end of
    // input, and a driver that dies would never give fgetc EOF.
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }

  ~Driver() { Finish(); }

  pid_t pid() const { return pid_; }

  // Sends a request without waiting for its answer.
  void Send(const std::string& request) {
    std::fputs((request + "\n").c_str(), to_);
    std::fflush(to_);
  }

  // Call reads byte by byte up to the newline. If the driver dies, the partial line read so far
  // comes back, possibly empty, and is compared like any answer.
  std::string Call(const std::string& request) {
    std::fputs((request + "\n").c_str(), to_);
    std::fflush(to_);
    std::string line;
    for (int c; (c = std::fgetc(from_)) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
    return line;
  }

  // Ends the input and returns the exit status.
  int Finish() {
    // Finish can be called more than once. A repeated call returns the saved status, which lets
    // the destructor call it after a test already has.
    if (to_ == nullptr) return status_;
    // Closing the request stream is the driver's end of input, so it runs its shut-down hook and
    // exits. waitpid then reaps it, and a death by signal reports -1.
    std::fclose(to_);
    to_ = nullptr;
    std::fclose(from_);
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }

 private:
  pid_t pid_ = 0;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
  int status_ = -1;
};

TEST(DriverTest, StorageMethodsRoundTrip) {
  testing::TempDir home;
  const std::string def = home.path() + "/.config/quillmere";
  Driver driver(home.path());

  // This is the default StorageInfo in encode's key order. For a HOME of /h, every path here lies
  // under /h/.config/quillmere, and isCustom is false.
  const std::string info = R"({"dataDirectory":")" + def + R"(","databasePath":")" + def +
                           R"(/notes.db","defaultDataDirectory":")" + def + R"(","settingsPath":")" + def +
                           R"(/settings.json","isCustom":false})";
  EXPECT_EQ(R"({"result":)" + info + "}", driver.Call(R"({"method": "GetStorageInfo", "args": []})"));
  EXPECT_TRUE(testing::Exists(def + "/notes.db"));  // start-up opened the store

  const std::string custom = home.path() + "/Custom";
  // "~/Custom" expands against the driver's HOME. The data directory and database move, while the
  // default directory and the settings path stay where they were.
  EXPECT_EQ(R"({"result":{"dataDirectory":")" + custom + R"(","databasePath":")" + custom +
                R"(/notes.db","defaultDataDirectory":")" + def + R"(","settingsPath":")" + def +
                R"(/settings.json","isCustom":true}})",
            driver.Call(R"({"method": "SetDataDirectory", "args": ["~/Custom"]})"));
  // The new folder is created owner-only, and the store is reopened there at once.
  EXPECT_EQ(0700, testing::FileMode(custom));
  EXPECT_TRUE(testing::Exists(custom + "/notes.db"));

  testing::WriteFile(home.path() + "/file", "");
  // A regular file as the target is refused. The store stays on Custom, as the settings file
  // written next shows.
  EXPECT_EQ(R"({"error":"data path is not a directory"})",
            driver.Call(R"({"method": "SetDataDirectory", "args": [")" + home.path() + R"(/file"]})"));

  EXPECT_EQ(R"({"result":null})", driver.Call(R"({"method": "CompleteSettingsWizard", "args": []})"));
  // Settings are written as two-space-indented JSON, and the wizard flag joins the data directory
  // override already stored.
  EXPECT_EQ("{\n  \"dataDirectory\": \"" + custom + "\",\n  \"settingsWizardCompleted\": true\n}",
            testing::ReadFile(def + "/settings.json"));

  EXPECT_EQ(R"({"result":)" + info + "}", driver.Call(R"({"method": "ClearDataDirectory", "args": []})"));
  // Clearing removes only the dataDirectory key and keeps the wizard flag. The answer equals the
  // first StorageInfo again.
  EXPECT_EQ("{\n  \"settingsWizardCompleted\": true\n}", testing::ReadFile(def + "/settings.json"));
  EXPECT_EQ(0, driver.Finish());
}

TEST(DriverTest, RefusesMalformedRequestsAndGoesOn) {
  testing::TempDir home;
  Driver driver(home.path());
  const struct {
    std::string request, answer;
  } cases[] = {
      {"not json", R"({"error":"Problem while parsing an atom starting with the letter 'n'"})"},
      {R"({"args": []})", R"({"error":"request needs a \"method\" text"})"},
      // The table's own refusals (bound_methods_test) come back as errors.
      {R"({"method": "SetDataDirectory", "args": [5]})",
       R"({"error":"SetDataDirectory: argument 1: cannot read number as text"})"},
      {R"({"method": "NotifySaveFlushDone"})", R"({"result":null})"},
  };
  // Every case goes to the same driver, so each answer also shows that an earlier bad line did not
  // stop the loop.
  for (const auto& c : cases) EXPECT_EQ(c.answer, driver.Call(c.request)) << c.request;
}

TEST(DriverTest, DialogsAnswerFromTheQueueAndTheLogShowsThem) {
  testing::TempDir home;
  Driver driver(home.path());
  // Queued answers are used one per dialog, in order. Once the queue is empty, the next dialog
  // answers an empty text, as the second pick shows.
  EXPECT_EQ(R"({"result":null})", driver.Call(R"({"method": "driver.answerDialogs", "args": [["/picked"]]})"));
  EXPECT_EQ(R"({"result":"/picked"})", driver.Call(R"({"method": "PickDataDirectory", "args": []})"));
  EXPECT_EQ(R"({"result":""})", driver.Call(R"({"method": "PickDataDirectory", "args": []})"));
  const std::string log = driver.Call(R"({"method": "driver.shellLog", "args": []})");
  // The shell log records each dialog's options, including the title that PickDataDirectory sets.
  EXPECT_NE(std::string::npos, log.find(R"("title":"Choose data folder")")) << log;
}

TEST(DriverTest, StoreThatCannotOpenIsReportedAndMethodsStillAnswer) {
  testing::TempDir home;
  const std::string def = home.path() + "/.config/quillmere";
  // A notes.db of 2048 'x' bytes is not a database, so start-up fails to open the store and the
  // driver must still start.
  ASSERT_EQ(0, system(("mkdir -p '" + def + "' && head -c 2048 /dev/zero | tr '\\0' x > '" + def + "/notes.db'").c_str()));
  Driver driver(home.path());
  // GetStorageInfo answers from the settings alone, so it succeeds without a store.
  EXPECT_NE(std::string::npos, driver.Call(R"({"method": "GetStorageInfo", "args": []})").find(R"("result")"));
  EXPECT_EQ(0, driver.Finish());
}

TEST(DriverTest, PicturesTravelAsBase64AndComeBackAsDataUrls) {
  testing::TempDir home;
  Driver driver(home.path());
  // Malformed base64 is refused, with the input byte offset that the decoder reports for each of
  // the three inputs.
  EXPECT_EQ(R"({"error":"decode image: illegal base64 data at input byte 4"})",
            driver.Call(R"({"method": "SaveNoteImage", "args": ["n", "Zm9vY", "image/png"]})"));
  EXPECT_EQ(R"({"error":"decode image: illegal base64 data at input byte 3"})",
            driver.Call(R"({"method": "SaveNoteImage", "args": ["n", "Zm9*", "image/png"]})"));
  EXPECT_EQ(R"({"error":"decode image: illegal base64 data at input byte 4"})",
            driver.Call(R"({"method": "SaveNoteImage", "args": ["n", "QUJDRA=", "image/png"]})"));
  // An empty image is its own error, raised before any store work.
  EXPECT_EQ(R"({"error":"image is empty"})", driver.Call(R"({"method": "SaveNoteImage", "args": ["n", "", "image/png"]})"));

  // The newline inside the base64 text is skipped by the decoder, as the data URL below shows the
  // two parts joined.
  const std::string saved = driver.Call(R"({"method": "SaveNoteImage", "args": ["n", "Zm9v\nYmFy", "image/png"]})");
  // 49 is the 11 characters of {"result":" plus the 36-character id plus the closing "}. That is
  // why substr(11, 36) takes the id.
  ASSERT_EQ(49u, saved.size()) << saved;  // {"result":"<36-character id>"}
  const std::string assetId = saved.substr(11, 36);
  EXPECT_EQ(R"({"result":"data:image/png;base64,Zm9vYmFy"})",
            driver.Call(R"({"method": "GetNoteImageDataURL", "args": ["n", ")" + assetId + R"("]})"));
}

TEST(DriverTest, PathsHoldingANulByteAreRefusedBeforeAnythingHappens) {
  testing::TempDir home;
  const std::string def = home.path() + "/.config/quillmere";
  Driver driver(home.path());
  const std::string requests[] = {
      R"({"method": "SetDataDirectory", "args": [")" + home.path() + R"(/x\u0000/y"]})",
      R"({"method": "SetDataDirectory", "args": ["\u0000"]})",
      R"({"method": "ImportNoteImageFromPath", "args": ["n", "/etc/passwd\u0000.png"]})",
  };
  for (const auto& request : requests) {
    EXPECT_EQ(R"({"error":"path contains a NUL byte"})", driver.Call(request)) << request;
  }
  EXPECT_FALSE(testing::Exists(home.path() + "/x"));
  EXPECT_FALSE(testing::Exists(def + "/settings.json"));
  EXPECT_FALSE(testing::Exists(def + "/assets"));
  EXPECT_EQ(0, driver.Finish());
}

TEST(DriverTest, ImportReadsOnlyRegularFiles) {
  testing::TempDir home;
  testing::TempDir files;
  // The files are a regular file, a link to it, a link to /dev/null, a named pipe, and a
  // directory, each ending in .png.
  testing::WriteFile(files / "photo.png", "png");
  ASSERT_EQ(0, symlink((files / "photo.png").c_str(), (files / "linked.png").c_str()));
  ASSERT_EQ(0, symlink("/dev/null", (files / "null.png").c_str()));
  ASSERT_EQ(0, mkfifo((files / "pipe.png").c_str(), 0600));
  std::filesystem::create_directory(files / "shot.png");
  // Should the pipe be opened for reading, a writer that comes and goes ends
  // the wait, so a failure shows as a wrong answer rather than a hang.
  std::atomic<bool> done{false};
  // The helper polls every 30 ms for at most 100 turns, about three seconds, then opens the pipe's
  // write end without blocking. With no reader that open fails and nothing happens.
  std::thread unblock([&] {
    for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (const int fd = open((files / "pipe.png").c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) close(fd);
  });

  Driver driver(home.path());
  auto import = [&](const std::string& name) {
    return driver.Call(R"({"method": "ImportNoteImageFromPath", "args": ["n", ")" + (files / name) + R"("]})");
  };
  // The link is followed to the regular file, and the import answers an id, 49 characters like a
  // saved image.
  EXPECT_EQ(49u, import("linked.png").size()) << "a link to a regular file is read";
  const struct {
    std::string name, cause;
  } refused[] = {
      {"pipe.png", "not a regular file"},
      {"null.png", "not a regular file"},
      {"shot.png", "is a directory"},
  };
  for (const auto& c : refused) {
    // Each refusal reads "read image file: read <path>: <cause>", and the cause tells a
    // non-regular file apart from a directory.
    EXPECT_EQ(R"({"error":"read image file: read )" + (files / c.name) + ": " + c.cause + R"("})", import(c.name));
  }
  done = true;
  unblock.join();
  EXPECT_EQ(0, driver.Finish());
}

TEST(DriverTest, PaletteRecordsCrossAsObjects) {
  testing::TempDir home;
  Driver driver(home.path());
  const std::string list = driver.Call(R"({"method": "ListBlockHighlightColors", "args": []})");
  // The built-in palette lists yellow first, with sortOrder 0.
  EXPECT_TRUE(list.starts_with(
      R"({"result":[{"id":"yellow","name":"Yellow","backgroundColor":"#FEF3C7","color":"#78350F","sortOrder":0},)"))
      << list;
  // The answer shows id c taken from the key "ID", the colours turned to upper case, the unknown
  // "extra" key ignored, and the next free sort order, 6.
  EXPECT_EQ(R"({"result":{"id":"c","name":"Mint","backgroundColor":"#A7F3D0","color":"#064E3B","sortOrder":6}})",
            driver.Call(R"({"method": "CreateBlockHighlightColor", "args": [{"ID": "c", "name": "Mint", )"
                        R"("backgroundColor": "#a7f3d0", "color": "#064e3b", "extra": 1}]})"));
  // The update answers sortOrder 6, not the 0 it was sent.
  EXPECT_EQ(R"({"result":{"id":"c","name":"Mint","backgroundColor":"#A7F3D0","color":"#064E3B","sortOrder":6}})",
            driver.Call(R"({"method": "UpdateBlockHighlightColor", "args": [{"id": "c", "name": "Mint", )"
                        R"("backgroundColor": "#A7F3D0", "color": "#064E3B", "sortOrder": 0}]})"));
  // A type mismatch inside the object names the key that failed.
  EXPECT_EQ(R"({"error":"UpdateBlockHighlightColor: argument 1: cannot read string as whole number for key \"sortOrder\""})",
            driver.Call(R"({"method": "UpdateBlockHighlightColor", "args": [{"id": "c", "sortOrder": "1"}]})"));
  EXPECT_EQ(R"({"result":null})", driver.Call(R"({"method": "DeleteBlockHighlightColor", "args": ["c"]})"));
}

// The JSON of a note whose three timestamps are not known in advance.
std::string noteJson(const std::string& id, const std::string& title, const std::string& noteDate,
                     const std::string& body, bool pinned, const std::string& participants) {
  // The note's fields are in the order the backend writes them. Both times are the placeholder TS,
  // which masked puts into real answers.
  return R"({"id":")" + id + R"(","title":)" + title + R"(,"noteDate":)" + noteDate +
         R"(,"createdAt":"TS","updatedAt":"TS","body":)" + body + R"(,"isPinned":)" + (pinned ? "true" : "false") +
         R"(,"participants":)" + participants + "}";
}

// The answer with the creation and change times replaced by TS, and so the
// note date when it is one of them.
std::string masked(const std::string& answer) {
  // The quoted creation time is replaced wherever it occurs, so a noteDate equal to it also turns
  // into TS. updatedAt can differ, so a regex replaces it separately.
  static const std::regex created(R"re("createdAt":("[^"]*"))re");
  std::smatch m;
  if (!std::regex_search(answer, m, created)) return answer;
  std::string out = answer;
  const std::string createdAt = m[1];
  // The loop ends because "TS" in quotes never contains a full time stamp, so each pass removes
  // one occurrence.
  for (std::size_t pos; (pos = out.find(createdAt)) != std::string::npos;) {
    out.replace(pos, createdAt.size(), "\"TS\"");
  }
  static const std::regex updated(R"re("updatedAt":"[^"]*")re");
  return std::regex_replace(out, updated, R"("updatedAt":"TS")");
}

TEST(DriverTest, NoteMethodsRoundTrip) {
  testing::TempDir home;
  Driver driver(home.path());
  EXPECT_EQ(R"({"result":[]})", driver.Call(R"({"method": "ListParticipantNames", "args": []})"));
  EXPECT_EQ(R"({"result":{"notes":0,"pinned":0,"trash":0}})",
            driver.Call(R"({"method": "GetNavCounts", "args": []})"));

  const std::string created = driver.Call(R"({"method": "CreateNote", "args": []})");
  std::smatch m;
  // The id is 36 characters of lowercase hex digits and dashes.
  ASSERT_TRUE(std::regex_search(created, m, std::regex(R"re("id":"([0-9a-f-]{36})")re"))) << created;
  const std::string id = m[1];
  // A new note has an empty title and body, no participants, is not pinned, and has a note date
  // equal to its creation time.
  EXPECT_EQ(R"({"result":)" + noteJson(id, R"("")", R"("TS")", R"("")", false, "[]") + "}", masked(created));

  const std::string idArg = "\"" + id + "\"";
  auto call = [&](const std::string& method, const std::string& args) {
    return driver.Call(R"({"method": ")" + method + R"(", "args": [)" + args + "]}");
  };
  EXPECT_EQ(R"({"result":null})", call("SaveNoteTitle", idArg + R"(, " Hi <b> ")"));
  EXPECT_EQ(R"({"result":null})", call("SaveNoteBody", idArg + R"(, "{\"root\":{}}")"));
  // A date with an offset is stored in UTC: 10:30 at +02:00 reads back as 08:30Z.
  EXPECT_EQ(R"({"result":null})", call("SaveNoteDate", idArg + R"(, "2024-05-01T10:30:00+02:00")"));
  // Participants are trimmed, blanks are dropped, and case-insensitive duplicates keep the first
  // spelling, so [" Anna ", "anna", "", "Bob"] becomes ["Anna", "Bob"].
  EXPECT_EQ(R"({"result":null})", call("SetNoteParticipants", idArg + R"(, [" Anna ", "anna", "", "Bob"])"));
  const std::string stored = noteJson(id, R"(" Hi \u003cb\u003e ")", R"("2024-05-01T08:30:00Z")",
                                      R"("{\"root\":{}}")", false, R"(["Anna","Bob"])");
  EXPECT_EQ(R"({"result":)" + stored + "}", masked(call("GetNote", idArg)));

  const std::string pinned = noteJson(id, R"(" Hi \u003cb\u003e ")", R"("2024-05-01T08:30:00Z")",
                                      R"("{\"root\":{}}")", true, R"(["Anna","Bob"])");
  // SetNotePinned answers the updated note rather than null.
  EXPECT_EQ(R"({"result":)" + pinned + "}", masked(call("SetNotePinned", idArg + ", true")));
  EXPECT_EQ(R"({"result":{"notes":1,"pinned":1,"trash":0}})", call("GetNavCounts", ""));

  EXPECT_EQ(R"({"result":null})", call("TrashNote", idArg));
  EXPECT_EQ(R"({"result":{"notes":0,"pinned":0,"trash":1}})", call("GetNavCounts", ""));
  // A trashed note is not found by saves or by a second trash. RestoreNote answers the note as
  // stored, and restoring it again fails.
  EXPECT_EQ(R"({"error":"note not found"})", call("SaveNoteTitle", idArg + R"(, "x")"));
  EXPECT_EQ(R"({"error":"note not found"})", call("TrashNote", idArg));
  EXPECT_EQ(R"({"result":)" + stored + "}", masked(call("RestoreNote", idArg)));
  EXPECT_EQ(R"({"error":"note not found"})", call("RestoreNote", idArg));

  // 2023 is not a leap year, so February 29 is refused; the error quotes the trimmed text.
  EXPECT_EQ(R"({"error":"invalid note date \"2023-02-29T10:00\""})",
            call("SaveNoteDate", idArg + R"(, " 2023-02-29T10:00 ")"));
  // 23:30 at -01:00 is 00:30 UTC on the first day of year 10000, past the range, so the date is
  // refused.
  EXPECT_EQ(R"({"error":"invalid note date \"9999-12-31T23:30:00-01:00\""})",
            call("SaveNoteDate", idArg + R"(, "9999-12-31T23:30:00-01:00")"));
  // A date that trims to nothing has its own error.
  EXPECT_EQ(R"({"error":"note date is empty"})", call("SaveNoteDate", idArg + R"(, "  ")"));
  EXPECT_EQ(R"({"error":"note not found"})", call("GetNote", R"("nope")"));
  EXPECT_EQ(R"({"error":"SetNotePinned: argument 2: cannot read string as boolean"})",
            call("SetNotePinned", idArg + R"(, "yes")"));

  // A null list clears the participants; the names stay listed.
  EXPECT_EQ(R"({"result":null})", call("SetNoteParticipants", idArg + ", null"));
  // The participants list is empty right after the null.
  EXPECT_NE(std::string::npos, call("GetNote", idArg).find(R"("participants":[]})"));
  EXPECT_EQ(R"({"result":["Anna","Bob"]})", call("ListParticipantNames", ""));
  EXPECT_EQ(0, driver.Finish());
}

TEST(DriverTest, ValidJsonIsAlwaysReadAsJson) {
  testing::TempDir home;
  const std::string def = home.path() + "/.config/quillmere";
  std::filesystem::create_directories(def);
  // Numbers beyond 64 bits and beyond the double range and deep nesting, in
  // a key that nothing reads, do not keep the settings from being read.
  testing::WriteFile(def + "/settings.json", R"({"theme": [123456789012345678901234567890, 1e400, )" +
                                                 std::string(1100, '[') + std::string(1100, ']') +
                                                 R"(], "language": "fr"})");
  // The settings file with out-of-range numbers and 1100 levels of nesting still yields the
  // language "fr".
  Driver driver(home.path());
  EXPECT_EQ(R"({"result":"fr"})", driver.Call(R"({"method": "GetLanguage", "args": []})"));

  const std::string created = driver.Call(R"({"method": "CreateNote", "args": []})");
  // 6 is the length of "id":" including its quotes, and the id runs 36 characters after it.
  const std::string id = "\"" + created.substr(created.find(R"("id":")") + 6, 36) + "\"";
  auto call = [&](const std::string& method, const std::string& args) {
    return driver.Call(R"({"method": ")" + method + R"(", "args": [)" + args + "]}");
  };
  // A lone surrogate, as JSON.stringify writes broken text, reads as U+FFFD.
  EXPECT_EQ(R"({"result":null})", call("SaveNoteTitle", id + R"(, "a\ud800b")"));
  EXPECT_NE(std::string::npos, call("GetNote", id).find("\"title\":\"a\xEF\xBF\xBD" "b\""));

  // A body 600 nodes deep, with a lone surrogate in its text.
  std::string body = R"({\"text\":\"deep \\ud83d\"})";
  // Each pass wraps the text node one level deeper, so after 600 passes the text sits 600 levels
  // down inside the root.
  for (int i = 0; i < 600; ++i) body = R"({\"children\":[)" + body + "]}";
  EXPECT_EQ(R"({"result":null})", call("SaveNoteBody", id + R"(, "{\"root\":)" + body + R"(}")"));
  // The list preview comes from the deepest text, with the lone surrogate again read as U+FFFD.
  EXPECT_NE(std::string::npos, call("ListNotes", R"("", "")").find("\"preview\":\"deep \xEF\xBF\xBD\""));

  // A number out of range in a field that is read fails that field.
  EXPECT_EQ(R"({"error":"UpdateBlockHighlightColor: argument 1: cannot read number as whole number for key \"sortOrder\""})",
            call("UpdateBlockHighlightColor", R"({"id": "yellow", "sortOrder": 1e400})"));
  EXPECT_EQ(0, driver.Finish());
}

// Each round sends all sixteen calls through driver.concurrently, and 300 rounds give 4800
// answers, of which none may be an error.
TEST(DriverTest, ConcurrentCallsOfThisProcessNeverFailBecauseOfEachOther) {
  testing::TempDir home;
  Driver driver(home.path());
  const std::string created = driver.Call(R"({"method": "CreateNote", "args": []})");
  const std::string id = "\"" + created.substr(created.find(R"("id":")") + 6, 36) + "\"";
  // Sixteen calls of every kind at once, as the window's workers make them:
  // reads, writes, the one transaction, and new connections opened while
  // others write.
  const std::vector<std::string> calls = {
      R"({"method": "ListNotes", "args": ["", ""]})",
      R"({"method": "SaveNoteBody", "args": [)" + id + R"(, "{\"root\":{\"text\":\"x\"}}"]})",
      R"({"method": "GetNavCounts", "args": []})",
      R"({"method": "SaveNoteTitle", "args": [)" + id + R"(, "t"]})",
      R"({"method": "CreateBlockHighlightColor", "args": [{"name": "C", "backgroundColor": "#000000", "color": "#FFFFFF"}]})",
      R"({"method": "GetNote", "args": [)" + id + R"(]})",
      R"({"method": "SetNoteParticipants", "args": [)" + id + R"(, ["Ann", "Bo"]]})",
      R"({"method": "ListNotes", "args": ["all", "x"]})",
      R"({"method": "SaveNoteDate", "args": [)" + id + R"(, "2024-05-01T10:00:00Z"]})",
      R"({"method": "ListBlockHighlightColors", "args": []})",
      R"({"method": "CreateNote", "args": []})",
      R"({"method": "ListParticipantNames", "args": []})",
      R"({"method": "SetNotePinned", "args": [)" + id + R"(, true]})",
      R"({"method": "GetWelcomeContent", "args": ["hu"]})",
      R"({"method": "SetLanguage", "args": ["fr"]})",
      R"({"method": "ListNotes", "args": ["pinned", ""]})",
  };
  std::string all;
  for (const auto& call : calls) all += (all.empty() ? "" : ",") + call;
  const std::string request = R"({"method": "driver.concurrently", "args": [[)" + all + "]]}";
  int failures = 0;
  std::string firstFailure;
  for (int round = 0; round < 300; ++round) {
    const std::string answer = driver.Call(request);
    ASSERT_TRUE(answer.starts_with(R"({"result":[)")) << answer.substr(0, 300);
    // Every {"error": in the answer counts, and the first is kept up to its closing brace for the
    // failure message.
    for (std::size_t at = 0; (at = answer.find(R"({"error":)", at)) != std::string::npos; ++at) {
      ++failures;
      if (firstFailure.empty()) firstFailure = answer.substr(at, answer.find('}', at) - at + 1);
    }
  }
  EXPECT_EQ(0, failures) << "first: " << firstFailure;
  EXPECT_EQ(0, driver.Finish());
}

// Each round gets a fresh HOME, so all four copies find no data folder and race to create it and
// its database.
TEST(DriverTest, CopiesStartedAtOnceEachOpenTheStore) {
  // Four copies at once on a data folder that none has made yet, a few
  // times over: each must come up with its store.
  for (int round = 0; round < 8; ++round) {
    testing::TempDir home;
    std::vector<std::unique_ptr<Driver>> copies;
    // All four processes are spawned before any of them is asked, so their start-ups overlap.
    for (int i = 0; i < 4; ++i) copies.push_back(std::make_unique<Driver>(home.path()));
    for (auto& copy : copies) {
      EXPECT_EQ(R"({"result":{"notes":0,"pinned":0,"trash":0}})",
                copy->Call(R"({"method": "GetNavCounts", "args": []})"))
          << "round " << round;
    }
  }
}

TEST(DriverTest, SettingTheFolderInUseWhileSavesRunReopensTheStore) {
  testing::TempDir home;
  Driver driver(home.path());
  const std::string created = driver.Call(R"({"method": "CreateNote", "args": []})");
  const std::string id = "\"" + created.substr(created.find(R"("id":")") + 6, 36) + "\"";
  // The first call sets the data directory to the folder already in use, which still reopens the
  // store while the fifteen saves run.
  std::string calls = R"({"method": "SetDataDirectory", "args": [")" + home.path() + R"(/.config/quillmere"]})";
  for (int i = 0; i < 15; ++i) {
    calls += R"(,{"method": "SaveNoteBody", "args": [)" + id + R"(, "{\"root\":{\"text\":\"x\"}}"]})";
  }
  // Saves that begin while the store is being replaced find none, as the
  // service has no store for that moment; none may find the database locked.
  for (int round = 0; round < 40; ++round) {
    const std::string answer = driver.Call(R"({"method": "driver.concurrently", "args": [[)" + calls + "]]}");
    // The answers keep the list's order, so the SetDataDirectory answer comes first, and it must
    // be a StorageInfo.
    EXPECT_TRUE(answer.starts_with(R"({"result":[{"result":{"dataDirectory")")) << "round " << round << ": "
                                                                                 << answer.substr(0, 400);
    // A save may fail because the store is briefly missing, but none may report a locked database.
    EXPECT_EQ(std::string::npos, answer.find("locked")) << "round " << round << ": " << answer.substr(0, 400);
  }
  // After the forty rounds, the one note created at the start is still the only one.
  EXPECT_EQ(R"({"result":{"notes":1,"pinned":0,"trash":0}})", driver.Call(R"({"method": "GetNavCounts", "args": []})"));
}

TEST(DriverTest, StoreBackedMethodsWithoutAStoreSayTheDatabaseIsNotAvailable) {
  testing::TempDir home;
  const std::string def = home.path() + "/.config/quillmere";
  std::filesystem::create_directories(def);
  // A corrupt database file keeps the store closed for the whole run.
  testing::WriteFile(def + "/notes.db", std::string(2048, 'x'));
  Driver driver(home.path());
  // The store check comes before argument checks: an invalid date, bad base64 and a missing note
  // all answer that the database is not available.
  for (const std::string request : {
           R"({"method": "CreateNote", "args": []})",
           R"({"method": "GetNavCounts", "args": []})",
           R"({"method": "SaveNoteDate", "args": ["id", "not even a date"]})",
           R"({"method": "SetNoteParticipants", "args": ["id", ["Anna"]]})",
           R"({"method": "ListParticipantNames", "args": []})",
           R"({"method": "ListBlockHighlightColors", "args": []})",
           R"({"method": "SaveNoteImage", "args": ["n", "!!", "image/png"]})",
           R"({"method": "GetNoteImageDataURL", "args": ["n", "a"]})",
           R"({"method": "ExportNote", "args": ["n", "txt"]})",
           R"({"method": "SaveNoteExport", "args": ["n", "txt", ""]})",
       }) {
    EXPECT_EQ(R"({"error":"notes database is not available"})", driver.Call(request)) << request;
  }
  // Answering the flush handshake needs no store.
  EXPECT_EQ(R"({"result":null})", driver.Call(R"({"method": "NotifySaveFlushDone", "args": []})"));
}

TEST(DriverTest, ListNotesCrossesAsAnArrayOfRows) {
  testing::TempDir home;
  Driver driver(home.path());
  EXPECT_EQ(R"({"result":[]})", driver.Call(R"({"method": "ListNotes", "args": ["", ""]})"));
  const std::string created = driver.Call(R"({"method": "CreateNote", "args": []})");
  const std::string id = created.substr(created.find(R"("id":")") + 6, 36);
  // 12 is the length of "noteDate":" including its quotes; the date itself runs to the next quote.
  const std::string date = created.substr(created.find(R"("noteDate":")") + 12);
  const std::string row = R"({"result":[{"id":")" + id + R"(","title":"","noteDate":")" +
                          date.substr(0, date.find('"')) +
                          R"(","preview":"","lineCount":0,"isPinned":false,"isTrashed":false,"participants":[]}]})";
  EXPECT_EQ(row, driver.Call(R"({"method": "ListNotes", "args": ["", ""]})"));
  // The filter "all" and a blank query behave like empty ones, so the same single row comes back.
  // The trash is empty.
  EXPECT_EQ(row, driver.Call(R"({"method": "ListNotes", "args": ["all", " "]})"));
  EXPECT_EQ(R"({"result":[]})", driver.Call(R"({"method": "ListNotes", "args": ["trash", ""]})"));
}

TEST(DriverTest, ResetPreferencesQuitsShortlyAfterAndOnlyOnSuccess) {
  constexpr auto kDelay = std::chrono::milliseconds(20);
  // The quit delay is 20 ms, and the flush wait is 400 ms instead of the application's.
  const std::vector<std::string> timings = {"--scheduled-quit-delay", std::to_string(kDelay.count()),
                                            "--save-flush-wait", "400"};
  testing::TempDir home;
  Driver driver(home.path(), "/usr/bin:/bin", "", timings);
  const auto start = std::chrono::steady_clock::now();
  // The reset answers the preferences it leaves, here the default language.
  EXPECT_EQ(R"({"result":{"language":"en"}})", driver.Call(R"({"method": "ResetPreferences", "args": []})"));
  std::string log;
  // The shell log is polled every 10 ms, for at most five seconds, until a quit request shows up.
  while (log.find("quitRequested") == std::string::npos &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    log = driver.Call(R"({"method": "driver.shellLog", "args": []})");
  }
  // The quit came no sooner than the configured delay after the reset was sent.
  EXPECT_GE(std::chrono::steady_clock::now() - start, kDelay);
  // The quit request is the first entry of the log.
  EXPECT_TRUE(log.starts_with(R"({"result":[{"kind":"quitRequested"})")) << log;
  EXPECT_EQ(R"({"result":null})", driver.Call(R"({"method": "NotifySaveFlushDone", "args": []})"));
  EXPECT_EQ(0, driver.Finish());

  // A reset that fails schedules nothing.
  testing::TempDir broken;
  const std::string def = broken.path() + "/.config/quillmere";
  std::filesystem::create_directories(def);
  Driver second(broken.path(), "/usr/bin:/bin", "", timings);
  EXPECT_NE(std::string::npos, second.Call(R"({"method": "GetStorageInfo", "args": []})").find("result"));
  // A settings file holding a JSON array cannot be read, so the reset fails with a "parse
  // settings" error.
  testing::WriteFile(def + "/settings.json", "[]");
  EXPECT_NE(std::string::npos, second.Call(R"({"method": "ResetPreferences", "args": []})").find("parse settings"));
  std::this_thread::sleep_for(10 * kDelay);
  // After ten times the delay, 200 ms, the log is still empty, so the failed reset scheduled no
  // quit.
  EXPECT_EQ(R"({"result":[]})", second.Call(R"({"method": "driver.shellLog", "args": []})"));
}

TEST(DriverTest, LinkedSettingsFileStaysALinkAndCrashLeftoversGo) {
  testing::TempDir home;
  testing::TempDir dotfiles;
  const std::string def = home.path() + "/.config/quillmere";
  std::filesystem::create_directories(def);
  testing::WriteFile(dotfiles / "quillmere.json", R"({"language": "hu"})");
  ASSERT_EQ(0, chmod((dotfiles / "quillmere.json").c_str(), 0640));
  // A chain of two links, the first relative.
  ASSERT_EQ(0, symlink((dotfiles / "quillmere.json").c_str(), (def + "/linked.json").c_str()));
  // The chain is settings.json to linked.json, relatively, and linked.json to the dotfiles target,
  // absolutely.
  ASSERT_EQ(0, symlink("linked.json", (def + "/settings.json").c_str()));
  const std::string leftover = "/.quillmere.json.0b6f3e0c-4a8e-4a57-9d0e-2f1c3b5a7d90.tmp";
  // This file is named like a temporary file of quillmere.json beside the link's target. keep.tmp
  // does not have that form.
  testing::WriteFile(dotfiles.path() + leftover, "{");
  testing::WriteFile(dotfiles / "keep.tmp", "");

  Driver driver(home.path());
  EXPECT_EQ(R"({"result":"hu"})", driver.Call(R"({"method": "GetLanguage", "args": []})"));
  EXPECT_EQ(R"({"result":null})", driver.Call(R"({"method": "CompleteSettingsWizard", "args": []})"));
  EXPECT_EQ(0, driver.Finish());

  // The write goes through both links to the final target, so the link stays a link, the target
  // gets the merged JSON, and its 0640 mode survives.
  EXPECT_TRUE(std::filesystem::is_symlink(def + "/settings.json"));
  EXPECT_EQ("{\n  \"language\": \"hu\",\n  \"settingsWizardCompleted\": true\n}",
            testing::ReadFile(dotfiles / "quillmere.json"));
  EXPECT_EQ(0640, testing::FileMode(dotfiles / "quillmere.json"));
  // The leftover beside the target is removed, and the unrelated .tmp file stays.
  EXPECT_FALSE(testing::Exists(dotfiles.path() + leftover));
  EXPECT_TRUE(testing::Exists(dotfiles / "keep.tmp"));
  // No hidden temporary file is left in the settings folder beside the link.
  for (const auto& entry : std::filesystem::directory_iterator(def)) {
    EXPECT_NE('.', entry.path().filename().string()[0]) << "no temporary file beside the link: " << entry.path();
  }
}

TEST(DriverTest, LanguageAndWizardFlag) {
  testing::TempDir home;
  const std::string settings = home.path() + "/.config/quillmere/settings.json";
  Driver driver(home.path());
  EXPECT_EQ(R"({"result":"en"})", driver.Call(R"({"method": "GetLanguage", "args": []})"));
  EXPECT_EQ(R"({"result":false})", driver.Call(R"({"method": "GetSettingsWizardCompleted", "args": []})"));
  // "Fr " is trimmed and lowercased before it is stored.
  EXPECT_EQ(R"({"result":"fr"})", driver.Call(R"({"method": "SetLanguage", "args": ["Fr "]})"));
  EXPECT_EQ(R"({"result":"fr"})", driver.Call(R"({"method": "GetLanguage", "args": []})"));
  // An unsupported code resolves to "en", and "en" is what the settings file then holds.
  EXPECT_EQ(R"({"result":"en"})", driver.Call(R"({"method": "SetLanguage", "args": ["de"]})"));
  EXPECT_EQ(R"({"error":"SetLanguage: argument 1: cannot read number as text"})",
            driver.Call(R"({"method": "SetLanguage", "args": [5]})"));
  EXPECT_EQ(R"({"result":null})", driver.Call(R"({"method": "CompleteSettingsWizard", "args": []})"));
  EXPECT_EQ(R"({"result":true})", driver.Call(R"({"method": "GetSettingsWizardCompleted", "args": []})"));
  EXPECT_EQ("{\n  \"language\": \"en\",\n  \"settingsWizardCompleted\": true\n}", testing::ReadFile(settings));

  // A broken settings file fails both reads, and no store is open.
  testing::WriteFile(settings, "{");
  const std::string broken = driver.Call(R"({"method": "GetLanguage", "args": []})");
  // The error starts with "parse settings: ", and the wizard read fails with the same text.
  EXPECT_EQ(0u, broken.find(R"({"error":"parse settings: )")) << broken;
  EXPECT_EQ(broken, driver.Call(R"({"method": "GetSettingsWizardCompleted", "args": []})"));
  EXPECT_EQ(0, driver.Finish());
}

// An "xdg-open" that appends its arguments to a file, one call a line.
std::string fakeOpener(const testing::TempDir& bin) {
  testing::WriteFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" >> \"$0.calls\"\necho >> \"$0.calls\"\n");
  chmod((bin / "xdg-open").c_str(), 0700);
  return bin / "xdg-open.calls";
}

std::string waitForLines(const std::string& file, int lines) {
  // The opener runs apart from the answer, so the file is polled every 10 ms for up to five
  // seconds. If it never appears, the result reads "(no call)".
  for (int i = 0; i < 500; ++i) {
    if (testing::Exists(file)) {
      const std::string content = testing::ReadFile(file);
      if (std::count(content.begin(), content.end(), '\n') >= lines) return content;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return testing::Exists(file) ? testing::ReadFile(file) : "(no call)";
}

TEST(DriverTest, FileManagerActionsUseTheOpenStore) {
  testing::TempDir home;
  testing::TempDir bin;
  const std::string calls = fakeOpener(bin);
  const std::string def = home.path() + "/.config/quillmere";
  Driver driver(home.path(), bin.path() + ":/usr/bin:/bin");

  // Without a session bus the database's folder is opened.
  EXPECT_EQ(R"({"result":null})", driver.Call(R"({"method": "RevealDatabaseInFinder", "args": []})"));
  // With no session bus, revealing the database opens the folder that holds notes.db, here the
  // default data folder.
  EXPECT_EQ(def + "|\n", waitForLines(calls, 1));
  EXPECT_EQ(R"({"result":null})", driver.Call(R"({"method": "OpenDataDirectoryInFinder", "args": []})"));
  EXPECT_EQ(def + "|\n" + def + "|\n", waitForLines(calls, 2));

  // The open store's folder, not the one that the settings name now.
  testing::WriteFile(def + "/settings.json", R"({"dataDirectory": "/elsewhere"})");
  // The settings now name another folder, but no reload happened, so the action still opens the
  // open store's folder.
  EXPECT_EQ(R"({"result":null})", driver.Call(R"({"method": "OpenDataDirectoryInFinder", "args": []})"));
  EXPECT_EQ(def + "|\n" + def + "|\n" + def + "|\n", waitForLines(calls, 3));
  EXPECT_EQ(0, driver.Finish());
}

TEST(DriverTest, FileManagerActionsNeedTheStore) {
  testing::TempDir home;
  testing::TempDir bin;
  const std::string calls = fakeOpener(bin);
  // A regular file named .config keeps the settings folder from being created, so start-up opens
  // no store.
  testing::WriteFile(home / ".config", "");  // no settings folder, no store
  Driver driver(home.path(), bin.path() + ":/usr/bin:/bin");
  EXPECT_EQ(R"({"error":"notes database is not available"})",
            driver.Call(R"({"method": "RevealDatabaseInFinder", "args": []})"));
  EXPECT_EQ(R"({"error":"notes database is not available"})",
            driver.Call(R"({"method": "OpenDataDirectoryInFinder", "args": []})"));
  EXPECT_EQ(0, driver.Finish());
  // Neither action reached the opener; its calls file was never created.
  EXPECT_FALSE(testing::Exists(calls));
}

TEST(DriverTest, FileManagerThatCannotStartIsTheError) {
  testing::TempDir home;
  testing::TempDir emptyBin;
  Driver driver(home.path(), emptyBin.path());
  // With no opener on PATH, the error is the launcher's own text, passed through as-is.
  EXPECT_EQ("{\"error\":\"Failed to execute child process \xE2\x80\x9Cxdg-open\xE2\x80\x9D (No such file or directory)\"}",
            driver.Call(R"({"method": "OpenDataDirectoryInFinder", "args": []})"));
  EXPECT_EQ(0, driver.Finish());
}

// ---- Export ----

std::string quotedText(const std::string& text) { return "\"" + text + "\""; }

std::string callOf(const std::string& method, const std::string& args) {
  // The args text is placed inside the list brackets as-is, so callers pass comma-separated JSON
  // values.
  return R"({"method": ")" + method + R"(", "args": [)" + args + "]}";
}

// The id of a note that the driver creates.
std::string createNote(Driver& driver) {
  const std::string created = driver.Call(callOf("CreateNote", ""));
  // 6 is the length of "id":" including its quotes, and 36 the length of the id that follows.
  return created.substr(created.find(R"("id":")") + 6, 36);
}

// A driver with one note, whose PDF conversions print through a stand-in
// browser into a temporary folder of their own.
class ExportTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, and home and tmp come before driver, so both paths
  // exist when the Driver is spawned here.
  ExportTest() : driver(home.path(), "/usr/bin:/bin", tmp.path()) {
    // Prints "%PDF-fake", the page it was given and a line of 64 zeros.
    testing::WriteFile(bin / "browser",
                       "#!/bin/sh\n"
                       "for a; do case $a in --print-to-pdf=*) out=${a#--print-to-pdf=};; esac; done\n"
                       "{ echo %PDF-fake; cat \"$(dirname \"$out\")/note.html\"; printf '%064d\\n' 0; } > \"$out\"\n");
    chmod((bin / "browser").c_str(), 0700);
    // The browser list is replaced before any export, so PDF conversions use the script.
    EXPECT_EQ(R"({"result":null})", call("driver.pdfBrowsers", "[\"" + bin / "browser" + "\"]"));
    id = createNote(driver);
    EXPECT_EQ(R"({"result":null})", call("SaveNoteTitle", quotedText(id) + R"(, "Q3: plan / draft?")"));
  }

  // Every conversion must remove its temporary folder, so tmp is empty when the fixture ends.
  ~ExportTest() override {
    EXPECT_EQ(0, driver.Finish());
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "a conversion left its folder behind";
  }

  std::string call(const std::string& method, const std::string& args) { return driver.Call(callOf(method, args)); }

  std::string answer(const std::string& path) { return call("driver.answerDialogs", "[" + quotedText(path) + "]"); }

  // The save dialogs that the shell has shown so far.
  std::vector<std::string> dialogs() {
    const std::string log = call("driver.shellLog", "");
    // The lazy match runs from a saveDialog entry through the closing bracket of its filter list
    // and then to the next closing brace.
    static const std::regex dialog(R"(\{"kind":"saveDialog".*?\]\,[^}]*\})");
    std::vector<std::string> found;
    for (std::sregex_iterator it(log.begin(), log.end(), dialog), end; it != end; ++it) found.push_back(it->str());
    return found;
  }

  testing::TempDir home;
  testing::TempDir tmp;
  testing::TempDir bin;
  testing::TempDir out;
  // driver is declared after the four folders, which the constructor relies on.
  Driver driver;
  std::string id;
};

TEST_F(ExportTest, EachFormatIsWrittenAtTheAnsweredPathWithTheRenderersDocument) {
  // Saving the image gives an asset id, which the image node of the body refers to.
  const std::string saved = call("SaveNoteImage", quotedText(id) + R"(, "iVBORw0KGgo=", "image/png")");
  const std::string assetId = saved.substr(11, 36);
  std::string body;
  json::Writer(body).String(
      testing::DocumentOf({testing::ParagraphNode({testing::TextNode("Hello")}), testing::ImageNode(assetId, "dot")}));
  EXPECT_EQ(R"({"result":null})", call("SaveNoteBody", quotedText(id) + ", " + body));
  EXPECT_EQ(R"({"result":null})", call("SetNoteParticipants", quotedText(id) + R"(, ["Anna", "Bob"])"));

  const struct {
    std::string format, file;
  } cases[] = {{"txt", "n.txt"}, {"Md", "n.md"}, {" HTML ", "export.html"}, {"pdf", "n.pdf"}};
  for (const auto& c : cases) {
    answer(out / c.file);
    EXPECT_EQ(R"({"result":null})", call("ExportNote", quotedText(id) + ", " + quotedText(c.format))) << c.format;
    // A newly created export file is owner-only.
    EXPECT_EQ(0600, testing::FileMode(out / c.file)) << c.file;
  }

  // The store is opened directly on the default folder while the driver still runs, so the files
  // can be compared byte for byte with the renderers' own output.
  auto store = notes::Store::Open(home.path() + "/.config/quillmere");
  ASSERT_TRUE(store) << store.error().text();
  auto note = (*store)->Get(id);
  ASSERT_TRUE(note);
  const std::string html = testing::ReadFile(out / "export.html");
  EXPECT_EQ(notes::buildExportTXT(*note), testing::ReadFile(out / "n.txt"));
  EXPECT_EQ(notes::buildExportMD(*note), testing::ReadFile(out / "n.md"));
  EXPECT_EQ(notes::buildExportHTML(*note, notes::storeImageResolver(**store, id)), html);
  // The picture is embedded as a data URL, not linked.
  EXPECT_NE(std::string::npos, html.find("data:image/png;base64,iVBORw0KGgo=")) << html;
  // The fake PDF is the header, the exported HTML and the zero line, so the PDF was printed from
  // the same HTML document.
  EXPECT_EQ("%PDF-fake\n" + html + std::string(64, '0') + "\n", testing::ReadFile(out / "n.pdf"));
}

TEST_F(ExportTest, TheDialogProposesTheCleanedTitleWithTheFormatsOnlyFilter) {
  const struct {
    std::string method, args, name, filter;
  } cases[] = {
      {"ExportNote", R"("md")", "Q3- plan - draft-.md", R"j({"displayName":"Markdown (*.md)","pattern":"*.md"})j"},
      {"ExportNote", R"("markdown")", "Q3- plan - draft-.txt",
       R"j({"displayName":"Plain text (*.txt)","pattern":"*.txt"})j"},
      {"ExportNote", R"(" PDF ")", "Q3- plan - draft-.pdf", R"j({"displayName":"PDF (*.pdf)","pattern":"*.pdf"})j"},
      {"SaveNoteExport", R"("Html", "<p>x</p>")", "Q3- plan - draft-.html",
       R"j({"displayName":"HTML (*.html)","pattern":"*.html"})j"},
  };
  for (const auto& c : cases) {
    // Both an empty answer and a blank one cancel, so each call answers null and writes nothing.
    answer(c.method == "ExportNote" ? "" : " \t ");  // cancelled, and a blank answer counts as cancelled
    EXPECT_EQ(R"({"result":null})", call(c.method, quotedText(id) + ", " + c.args)) << c.args;
    EXPECT_EQ(R"({"kind":"saveDialog","title":"Export note","defaultFilename":")" + c.name + R"(","filters":[)" +
                  c.filter + R"(],"showHiddenFiles":false,"canCreateDirectories":false})",
              dialogs().back());
  }
  // One save dialog was shown per case, four in all.
  EXPECT_EQ(4u, dialogs().size());
  EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

TEST_F(ExportTest, SaveNoteExportWritesTheReceivedDocumentByteForByte) {
  answer(out / "page.html");
  EXPECT_EQ(R"({"result":null})",
            call("SaveNoteExport", quotedText(id) + R"(, "html", "<p>\r\nÁrvíz \u0000 Καλη</p>")"));
  using namespace std::string_literals;
  // The received text is written unchanged: CRLF, the NUL byte and the non-ASCII letters included.
  EXPECT_EQ("<p>\r\nÁrvíz \0 Καλη</p>"s, testing::ReadFile(out / "page.html"));
  answer(out / "empty.html");
  EXPECT_EQ(R"({"result":null})", call("SaveNoteExport", quotedText(id) + R"(, "html", "")"));
  // An empty document writes an empty file rather than failing.
  EXPECT_EQ("", testing::ReadFile(out / "empty.html"));

  answer(out / "page.pdf");
  EXPECT_EQ(R"({"result":null})", call("SaveNoteExport", quotedText(id) + R"(, "pdf", "<p>page</p>")"));
  // The PDF prints the HTML it was sent, not the renderer's document.
  EXPECT_EQ("%PDF-fake\n<p>page</p>" + std::string(64, '0') + "\n", testing::ReadFile(out / "page.pdf"));
}

TEST_F(ExportTest, RefusalsComeBeforeAnyDialog) {
  answer(out / "never");
  const struct {
    std::string method, args, error;
  } cases[] = {
      {"SaveNoteExport", quotedText(id) + R"(, "txt", "<p>x</p>")", "SaveNoteExport supports html and pdf only"},
      {"SaveNoteExport", quotedText(id) + R"(, " MD ", "<p>x</p>")", "SaveNoteExport supports html and pdf only"},
      {"ExportNote", R"("nope", "txt")", "note not found"},
      {"SaveNoteExport", R"("nope", "html", "<p>x</p>")", "note not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(R"({"error":")" + c.error + R"("})", call(c.method, c.args)) << c.args;
  }
  // The queued answer is never used: no dialog appears, and nothing is written.
  EXPECT_TRUE(dialogs().empty());
  EXPECT_FALSE(testing::Exists(out / "never"));
}

// The existing file keeps its 0644 mode instead of getting the 0600 of new files, and its longer
// old content is replaced entirely.
TEST_F(ExportTest, AnExistingFileIsOverwrittenAndKeepsItsMode) {
  const std::string file = out / "old.txt";
  testing::WriteFile(file, std::string(4096, 'x'));
  chmod(file.c_str(), 0644);
  answer(file);
  EXPECT_EQ(R"({"result":null})", call("SaveNoteExport", quotedText(id) + R"(, "html", "<p>new</p>")"));
  EXPECT_EQ("<p>new</p>", testing::ReadFile(file));
  EXPECT_EQ(0644, testing::FileMode(file));
}

TEST_F(ExportTest, APathInAMissingFolderFailsWithTheSystemsText) {
  answer(out / "missing/n.txt");
  // The error carries the open call's text, and the missing folder is not created.
  EXPECT_EQ(R"({"error":"write export file: open )" + out / "missing/n.txt" + R"(: no such file or directory"})",
            call("ExportNote", quotedText(id) + R"(, "txt")"));
  EXPECT_FALSE(testing::Exists(out / "missing"));
}

TEST_F(ExportTest, WithoutABrowserPdfFailsAfterTheDialogAndTheOtherFormatsWork) {
  // An empty list leaves no browser to find.
  EXPECT_EQ(R"({"result":null})", call("driver.pdfBrowsers", "[]"));
  const std::string noBrowser =
      R"j({"error":"pdf export needs Google Chrome, Chromium, Edge, or Brave (none found in /usr/bin or /snap/bin)"})j";
  answer(out / "n.pdf");
  EXPECT_EQ(noBrowser, call("ExportNote", quotedText(id) + R"(, "pdf")"));
  answer(out / "page.pdf");
  EXPECT_EQ(noBrowser, call("SaveNoteExport", quotedText(id) + R"(, "pdf", "<p>x</p>")"));
  // Both PDF attempts got as far as the dialog and then failed, so two dialogs were shown and
  // nothing was written.
  EXPECT_EQ(2u, dialogs().size());
  EXPECT_TRUE(std::filesystem::is_empty(out.path()));

  for (const std::string format : {"txt", "md", "html"}) {
    answer(out / ("n." + format));
    EXPECT_EQ(R"({"result":null})", call("ExportNote", quotedText(id) + ", " + quotedText(format))) << format;
    EXPECT_TRUE(testing::Exists(out / ("n." + format))) << format;
  }
}

TEST_F(ExportTest, ABodyNestedAHundredThousandDeepIsExportedAsItsPlainText) {
  for (const bool lists : {false, true}) {
    std::string body;
    // The same depth is tried once as plain nesting and once as lists.
    json::Writer(body).String(testing::NestedDocument(100000, lists));
    EXPECT_EQ(R"({"result":null})", call("SaveNoteBody", quotedText(id) + ", " + body));
    for (const std::string format : {"txt", "md", "html", "pdf"}) {
      answer(out / ("n." + format));
      EXPECT_EQ(R"({"result":null})", call("ExportNote", quotedText(id) + ", " + quotedText(format))) << format;
    }
    // After the header (title and date), the plain text alone.
    EXPECT_TRUE(testing::ReadFile(out / "n.txt").ends_with("Z\n\ndeep\n"));
    EXPECT_TRUE(testing::ReadFile(out / "n.md").ends_with("Z\n\ndeep\n"));
    const std::string html = testing::ReadFile(out / "n.html");
    EXPECT_TRUE(html.ends_with("Z</p>\n<p>deep</p>\n</body>\n</html>\n")) << html;
    EXPECT_EQ("%PDF-fake\n" + html + std::string(64, '0') + "\n", testing::ReadFile(out / "n.pdf"));
    // The list preview also reaches the deep text.
    EXPECT_NE(std::string::npos, call("ListNotes", R"("", "")").find(R"("preview":"deep")"));
  }
}

TEST_F(ExportTest, TargetsThatAreNoRegularFileAreRefusedAtOnceAndLeftAsTheyWere) {
  // A conversion that started would fail for want of a browser.
  EXPECT_EQ(R"({"result":null})", call("driver.pdfBrowsers", "[]"));
  ASSERT_EQ(0, mkfifo((out / "pipe").c_str(), 0600));
  // The socket is bound and then closed. The socket file stays in the folder as a non-regular
  // target.
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string socketPath = out / "socket";
  // The path must leave room in sun_path for the terminating NUL, which the zeroed addr supplies.
  ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
  socketPath.copy(addr.sun_path, socketPath.size());
  ASSERT_EQ(0, bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
  close(sock);
  // Should the pipe be opened to write, a reader that comes and goes ends
  // the wait, so a failure shows as a wrong answer rather than a hang.
  std::atomic<bool> done{false};
  std::thread unblock([&] {
    for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // This mirrors the import test's helper, opening the read end without blocking.
    if (const int fd = open((out / "pipe").c_str(), O_RDONLY | O_NONBLOCK); fd >= 0) close(fd);
  });
  const struct {
    std::string path, format;
    mode_t type;
  } cases[] = {
      {out / "pipe", "txt", S_IFIFO},
      {out / "pipe", "pdf", S_IFIFO},
      {socketPath, "md", S_IFSOCK},
      {"/dev/null", "html", S_IFCHR},
  };
  for (const auto& c : cases) {
    answer(c.path);
    EXPECT_EQ(R"({"error":"write export file: )" + c.path + R"(: not a regular file"})",
              call("ExportNote", quotedText(id) + ", " + quotedText(c.format)))
        << c.path << " " << c.format;
    struct stat st {};
    // lstat shows the target kept its type, so the export neither replaced nor removed it.
    EXPECT_TRUE(lstat(c.path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == c.type) << c.path;
  }
  done = true;
  unblock.join();

  // A link to a regular file is followed, and stays a link.
  testing::WriteFile(out / "target.txt", "old");
  ASSERT_EQ(0, symlink((out / "target.txt").c_str(), (out / "link.txt").c_str()));
  answer(out / "link.txt");
  EXPECT_EQ(R"({"result":null})", call("ExportNote", quotedText(id) + R"(, "txt")"));
  // The export wrote through the link into the target, starting with the title line.
  EXPECT_TRUE(testing::ReadFile(out / "target.txt").starts_with("Q3: plan / draft?\n"));
  EXPECT_TRUE(std::filesystem::is_symlink(out / "link.txt"));
}

TEST_F(ExportTest, AnAnswerHoldingANulByteIsRefusedBeforeAnythingIsWritten) {
  for (const std::string format : {"txt", "pdf"}) {
    answer(out / "nul.txt\\u0000.evil");
    EXPECT_EQ(R"({"error":"write export file: path contains a NUL byte"})",
              call("ExportNote", quotedText(id) + ", " + quotedText(format)));
    answer(out / "nul.html\\u0000.evil");
    EXPECT_EQ(R"({"error":"write export file: path contains a NUL byte"})",
              call("SaveNoteExport", quotedText(id) + ", " + quotedText(format == "txt" ? "html" : "pdf") + R"(, "<p>x</p>")"));
  }
  // Neither format wrote anything for either method.
  EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

TEST_F(ExportTest, TheProgramsOwnFilesAreRefusedAtOnceAndLeftAsTheyWere) {
  const std::string data = home / ".config/quillmere";
  const std::string other = createNote(driver);
  const std::string saved = call("SaveNoteImage", quotedText(id) + R"(, "iVBORw0KGgo=", "image/png")");
  const std::string picture = data + "/assets/" + id + "/" + saved.substr(11, 36) + ".png";
  ASSERT_TRUE(testing::Exists(picture)) << saved;
  // The WAL file exists because the store has written since start-up.
  ASSERT_TRUE(testing::Exists(data + "/notes.db-wal"));
  ASSERT_EQ(0, symlink((data + "/notes.db").c_str(), (out / "db.txt").c_str()));
  // The hard link names the picture's own file under another name, so the refusal cannot rest on
  // the path text alone.
  ASSERT_EQ(0, link(picture.c_str(), (out / "picture.txt").c_str()));
  ASSERT_EQ(0, symlink(data.c_str(), (out / "data").c_str()));
  // A conversion that started would fail for want of a browser.
  EXPECT_EQ(R"({"result":null})", call("driver.pdfBrowsers", "[]"));

  const std::string targets[] = {
      data + "/notes.db",
      data + "/notes.db-wal",
      data + "/settings.json",        // not written yet
      out / "data/notes.db-journal",  // nor this one, named through a link to its folder
      out / "db.txt",
      out / "picture.txt",
  };
  const std::string exports[][2] = {
      {"ExportNote", R"("txt")"}, {"ExportNote", R"("pdf")"}, {"SaveNoteExport", R"("html", "<p>x</p>")"}};
  for (const std::string& target : targets) {
    for (const auto& [method, args] : exports) {
      answer(target);
      // Every target is refused by every export before anything is written.
      EXPECT_EQ(R"({"error":"write export file: )" + target + R"(: is one of the program's own files"})",
                call(method, quotedText(id) + ", " + args))
          << target << " " << method << " " << args;
    }
  }

  sqlite::Pool db(data + "/notes.db");
  auto checked =
      db.ReadOne("", "PRAGMA integrity_check", [](const sqlite::Row& row) { return std::string(row.Text(0)); });
  // On failure, value_or puts the error text in place of "ok", so the message shows it.
  EXPECT_EQ("ok", checked.value_or(checked.error().text()));
  const std::string listed = call("ListNotes", R"("", "")");
  EXPECT_NE(std::string::npos, listed.find(id)) << listed;
  EXPECT_NE(std::string::npos, listed.find(other)) << listed;
  // The picture's bytes are unchanged.
  EXPECT_EQ(base64::Decode("iVBORw0KGgo=").value(), testing::ReadFile(picture));
  EXPECT_FALSE(testing::Exists(data + "/settings.json"));
  // The two refused targets that did not exist were not created.
  EXPECT_FALSE(testing::Exists(data + "/notes.db-journal"));
}

TEST_F(ExportTest, ATitleOfNinetyEmojiProposesANameThatFitsAndSaves) {
  std::string title;
  // 90 four-byte emoji make a 360-byte title, longer than the 255 bytes checked below.
  for (int i = 0; i < 90; ++i) title += "😀";
  EXPECT_EQ(R"({"result":null})", call("SaveNoteTitle", quotedText(id) + ", " + quotedText(title)));
  answer("");
  EXPECT_EQ(R"({"result":null})", call("ExportNote", quotedText(id) + R"(, "html")"));
  const std::string dialog = dialogs().back();
  // 19 is the length of "defaultFilename":" including its quotes.
  const std::size_t start = dialog.find(R"("defaultFilename":")") + 19;
  const std::string name = dialog.substr(start, dialog.find('"', start) - start);
  EXPECT_LE(name.size(), 255u) << name;
  // The shortened name still ends in a whole emoji before the extension.
  EXPECT_TRUE(name.ends_with("😀.html")) << name;

  answer(out / name);
  EXPECT_EQ(R"({"result":null})", call("ExportNote", quotedText(id) + R"(, "html")"));
  EXPECT_TRUE(testing::Exists(out / name));
}

// ---- PDF export with the installed browser ----

// Stored bodies that try to make the printer run a script, read a file or
// reach an address, through the backend's own HTML document.
TEST(DriverTest, HostileBodiesExportNothingLiveAndThePrinterReachesNothing) {
  testing::TempDir files;
  testing::WriteFile(files / "secret.txt", "SENTINEL-FILE-TEXT");
  testing::WriteFile(files / "secret.png", base64::Decode(testing::kOddPngBase64).value());
  // The listener counts connections, and none may reach it from any case.
  const testing::LoopbackListener listener;
  using testing::TextNode;
  const std::string script = "document.body.innerHTML=`X`;var f=document.createElement(`iframe`);f.src=`file://" +
                             files / "secret.txt" + "`;document.body.appendChild(f);";
  const struct {
    std::string name, body;
  } cases[] = {
      {"script heading", testing::DocumentOf({testing::HeadingNode("script", {TextNode(script)})})},
      {"style heading",
       testing::DocumentOf({testing::HeadingNode("style", {TextNode("@import \"" + listener.url("/h") + "\";")})})},
      {"iframe, object, textarea and noscript headings",
       testing::DocumentOf({testing::HeadingNode("iframe", {TextNode("a")}), testing::HeadingNode("object", {TextNode("b")}),
                            testing::HeadingNode("textarea", {TextNode("c")}),
                            testing::HeadingNode("noscript", {TextNode("d")})})},
      {"picture in a run's style",
       testing::DocumentOf({testing::ParagraphNode({TextNode("a", 0, "content:url(file://" + files / "secret.png" + ")")})})},
      {"address in a run's style",
       testing::DocumentOf({testing::ParagraphNode({TextNode("a", 0, "background-image:url(" + listener.url("/run") + ")")})})},
      {"address in a paragraph's text style",
       testing::DocumentOf(
           {testing::ParagraphNode({TextNode("a")}, 0, "background-image:url(" + listener.url("/paragraph") + ")")})},
      {"address in a highlight colour",
       testing::DocumentOf({testing::HighlightedParagraphNode(
           {TextNode("a")}, "red;background:url(" + listener.url("/highlight") + ")", "#000")})},
      {"escaped address in a run's style",
       testing::DocumentOf(
           {testing::ParagraphNode({TextNode("a", 0, "background:u\\72 l(" + listener.url("/escaped") + ")")})})},
  };
  // Each body in a program of its own, all at once: the printing takes seconds.
  std::vector<std::thread> runs;
  // Each case runs in a driver of its own, with its own HOME and output folder, on a thread of its
  // own.
  for (const auto& c : cases) {
    runs.emplace_back([&c] {
      testing::TempDir home;
      testing::TempDir out;
      Driver driver(home.path());
      const std::string id = createNote(driver);
      std::string body;
      json::Writer(body).String(c.body);
      // The body is a JSON document passed as a text argument, so json::Writer quotes it once
      // more.
      EXPECT_EQ(R"({"result":null})", driver.Call(callOf("SaveNoteBody", quotedText(id) + ", " + body))) << c.name;
      for (const std::string format : {"html", "pdf"}) {
        driver.Call(callOf("driver.answerDialogs", "[" + quotedText(out / ("n." + format)) + "]"));
        EXPECT_EQ(R"({"result":null})", driver.Call(callOf("ExportNote", quotedText(id) + ", " + quotedText(format))))
            << c.name << " " << format;
      }
      std::string html = testing::ReadFile(out / "n.html");
      // Lowercasing makes the element searches below match regardless of case.
      for (char& ch : html) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      for (const std::string element : {"<script", "<iframe", "<object", "<textarea", "<noscript"}) {
        EXPECT_EQ(std::string::npos, html.find(element)) << c.name << ": " << element;
      }
      // Finding the first and the last "<style" at one offset means the document has exactly one
      // style sheet.
      EXPECT_EQ(html.find("<style"), html.rfind("<style")) << c.name << ": the template's style sheet alone";
      EXPECT_EQ(std::string::npos, html.find("url(")) << c.name;
      // With no backslash left in the document, a CSS escape such as u\72 l cannot rebuild a url(
      // reference.
      EXPECT_EQ(std::string::npos, html.find('\\')) << c.name;
      const std::string pdf = testing::ReadFile(out / "n.pdf");
      EXPECT_TRUE(pdf.starts_with("%PDF-")) << c.name;
      // The printed PDF holds neither the secret file's text nor any picture.
      EXPECT_EQ(std::string::npos, testing::PdfText(pdf).find("SENTINEL")) << c.name;
      EXPECT_EQ(std::vector<std::string>{}, testing::PdfPictureSizes(pdf)) << c.name;
    });
  }
  for (auto& run : runs) run.join();
  EXPECT_EQ(0, listener.connections());
}

TEST(DriverTest, ThePdfSandboxHoldsNothingOfTheProgramsEnvironment) {
  testing::TempDir home;
  testing::TempDir tmp;
  testing::TempDir bin;
  testing::TempDir out;
  // Prints its own environment and that of the sandbox's first process, a
  // variable a line.
  testing::WriteFile(bin / "browser",
                     "#!/bin/sh\n"
                     "for a; do case $a in --print-to-pdf=*) out=${a#--print-to-pdf=};; esac; done\n"
                     "{ tr '\\0' '\\n' </proc/$$/environ; tr '\\0' '\\n' </proc/1/environ; printf '%064d\\n' 0; }"
                     " > \"$out\"\n");
  chmod((bin / "browser").c_str(), 0700);
  // The sandbox's own PATH is another.
  const std::string path = "/bin:/usr/bin";
  const std::vector<std::string> env = {"HOME=" + home.path(), "PATH=" + path, "TMPDIR=" + tmp.path(),
                                        "QUILLMERE_TEST_SENTINEL=SENTINEL-ENVIRONMENT"};
  // The driver gets only the sentinel from env beyond its usual HOME, PATH and TMPDIR, and with
  // PATH written as /bin:/usr/bin.
  Driver driver(home.path(), path, tmp.path(), {}, {env.back()});
  EXPECT_EQ(R"({"result":null})", driver.Call(callOf("driver.pdfBrowsers", "[" + quotedText(bin / "browser") + "]")));
  const std::string id = createNote(driver);
  driver.Call(callOf("driver.answerDialogs", "[" + quotedText(out / "n.pdf") + "]"));
  EXPECT_EQ(R"({"result":null})", driver.Call(callOf("ExportNote", quotedText(id) + R"(, "pdf")")));

  const std::string printed = testing::ReadFile(out / "n.pdf");
  std::vector<std::string> lines;
  // The printed file is split at each newline into one variable per line.
  for (std::size_t at = 0, end; (end = printed.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(printed.substr(at, end - at));
  }
  // Exactly two lines show the sandbox's own PATH, one from each environment read. None of the
  // driver's four variables appears, nor the sentinel's value.
  EXPECT_EQ(2, std::ranges::count(lines, "PATH=/usr/bin:/bin")) << printed;  // both were read
  for (const std::string& variable : env) {
    EXPECT_EQ(0, std::ranges::count(lines, variable)) << variable << "\n" << printed;
  }
  EXPECT_EQ(std::string::npos, printed.find("SENTINEL")) << printed;
}

TEST(DriverTest, KillingTheProgramDuringAPdfExportEndsTheBrowserAndTheNextExportRemovesItsFolder) {
  testing::TempDir bin;
  // Silent, so that no failed write to the dead program's pipe ends it.
  testing::WriteFile(bin / "browser", "#!/bin/sh\nsleep 30.125 &\nsleep 30.25\n");
  chmod((bin / "browser").c_str(), 0700);
  const struct {
    std::string name, browsers, command;
  } cases[] = {
      {"a stand-in browser with a helper", "[" + quotedText(bin / "browser") + "]", "sleep"},
      {"the installed browser", "[]", "chromium"},
  };
  for (const auto& c : cases) {
    testing::TempDir home;
    testing::TempDir tmp;
    testing::TempDir out;
    std::vector<pid_t> browser;
    {
      Driver driver(home.path(), "/usr/bin:/bin", tmp.path());
      if (c.browsers != "[]") driver.Call(callOf("driver.pdfBrowsers", c.browsers));
      const std::string id = createNote(driver);
      driver.Call(callOf("driver.answerDialogs", "[" + quotedText(out / "n.pdf") + "]"));
      // Send, not Call: the export does not answer until the browser ends, and the test kills the
      // driver before that.
      driver.Send(callOf("ExportNote", quotedText(id) + R"(, "pdf")"));
      // Once the browser's command runs, with whatever it has started so far.
      for (int i = 0; i < 3000; ++i) {
        browser = testing::Descendants(driver.pid());
        const bool started = std::ranges::any_of(browser, [&](pid_t pid) {
          return testing::ReadFile("/proc/" + std::to_string(pid) + "/comm").starts_with(c.command);
        });
        if (started) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_FALSE(browser.empty()) << c.name;
      // SIGKILL ends the driver with no shut-down hook, so any clean-up has to come from
      // elsewhere.
      ASSERT_EQ(0, kill(driver.pid(), SIGKILL));
    }
    std::vector<pid_t> running;
    // Every recorded browser process must be gone within 100 turns of 10 ms, one second. Survivors
    // are killed afterwards so they outlive no round.
    for (int i = 0; i < 100; ++i) {
      running.clear();
      std::ranges::copy_if(browser, std::back_inserter(running), testing::IsRunning);
      if (running.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(std::vector<pid_t>{}, running) << c.name << ": of " << browser.size() << " processes, within a second";
    for (const pid_t pid : running) kill(pid, SIGKILL);
    EXPECT_FALSE(testing::Exists(out / "n.pdf")) << c.name;
    // Exactly one entry remains in tmp, the killed conversion's folder.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(tmp.path()), {})) << c.name << ": its folder";

    // The next conversion, in another program, removes the folder.
    {
      // A fresh driver on the same TMPDIR converts with the browser it finds itself. Its clean-up
      // must also remove the folder left behind.
      Driver driver(home.path(), "/usr/bin:/bin", tmp.path());
      const std::string id = createNote(driver);
      driver.Call(callOf("driver.answerDialogs", "[" + quotedText(out / "n.pdf") + "]"));
      EXPECT_EQ(R"({"result":null})", driver.Call(callOf("ExportNote", quotedText(id) + R"(, "pdf")"))) << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << c.name;
    EXPECT_TRUE(testing::ReadFile(out / "n.pdf").starts_with("%PDF-")) << c.name;
  }
}

}  // namespace
}  // namespace quillmere
