// Saves and lists one note whose body is about 100 MB, through the bound
// methods as the window calls them, and does the same with bare SQLite: one
// INSERT of the same bytes into a fresh database and one SELECT that reads
// them back. Prints the times side by side, their ratio, and the peak memory
// of the bound calls as a multiple of the body's size; exits with status 1
// when a target is missed.
//
//   large_body_benchmark [MB]     (default: 100)
//
// Every round runs in a child process of its own, so that memory one round
// leaves to the allocator does not hide what the next one needs. A round's
// peak is the growth of its resident memory over what it held before it
// began (the body, already generated); for the bound calls the argument
// text that the page sends, the body as a JSON string, counts in it.

#include <fmt/format.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/bound_methods.hpp"
#include "base/json.hpp"
#include "base/json_writer.hpp"
#include "bench/timing.hpp"
#include "driver/scripted_shell.hpp"
#include "testing/editor_documents.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere::bench {
namespace {

// ---- Memory of this process ----

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
std::size_t statusBytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10) * 1024;
    }
  }
  return 0;
}

// Starts a new peak at the present resident size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// ---- Rounds ----

struct Round {
  double saveMs = 0;
  double readMs = 0;
  // Peak growth over the memory held before the save, while saving and
  // while reading.
  double savePeakBytes = 0;
  double readPeakBytes = 0;
  double totalMs() const { return saveMs + readMs; }
  double peakBytes() const { return std::max(savePeakBytes, readPeakBytes); }
};

[[noreturn]] void die(std::string_view step, std::string_view error) {
  fmt::print(stderr, "{}: {}\n", step, error);
  std::_Exit(2);
}

// Runs fn in a child process and returns what it measured.
Round inChild(const std::function<Round()>& fn) {
  int pipefd[2];
  if (pipe(pipefd) != 0) die("pipe", "failed");
  const pid_t pid = fork();
  if (pid < 0) die("fork", "failed");
  if (pid == 0) {
    close(pipefd[0]);
    const Round round = fn();
    if (write(pipefd[1], &round, sizeof round) != sizeof round) std::_Exit(3);
    std::_Exit(0);
  }
  close(pipefd[1]);
  Round round;
  const bool got = read(pipefd[0], &round, sizeof round) == sizeof round;
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) die("round", "the child process failed");
  return round;
}

void check(sqlite3* db, int rc, std::string_view step) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) die(step, sqlite3_errmsg(db));
}

// One INSERT of the body into a fresh database in write-ahead-log mode, the
// text bound without a copy, then one SELECT that reads every byte.
Round bareRound(const std::string& body) {
  testing::TempDir dir;
  sqlite3* db = nullptr;
  check(db, sqlite3_open_v2((dir / "bare.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
        "open");
  check(db, sqlite3_exec(db, "PRAGMA journal_mode(WAL)", nullptr, nullptr, nullptr), "wal");
  check(db, sqlite3_exec(db, "CREATE TABLE notes (id TEXT PRIMARY KEY, body TEXT NOT NULL)", nullptr, nullptr, nullptr),
        "create");
  Round round;
  resetPeak();
  const std::size_t before = statusBytes("VmRSS");
  auto began = Clock::now();
  sqlite3_stmt* insert = nullptr;
  check(db, sqlite3_prepare_v2(db, "INSERT INTO notes (id, body) VALUES ('n', ?)", -1, &insert, nullptr), "prepare");
  check(db, sqlite3_bind_text64(insert, 1, body.data(), body.size(), SQLITE_STATIC, SQLITE_UTF8), "bind");
  check(db, sqlite3_step(insert), "insert");
  sqlite3_finalize(insert);
  round.saveMs = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
  round.savePeakBytes = static_cast<double>(statusBytes("VmHWM") - before);

  resetPeak();
  began = Clock::now();
  sqlite3_stmt* select = nullptr;
  check(db, sqlite3_prepare_v2(db, "SELECT body FROM notes", -1, &select, nullptr), "prepare");
  check(db, sqlite3_step(select), "select");
  const auto* text = reinterpret_cast<const unsigned char*>(sqlite3_column_text(select, 0));
  const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(select, 0));
  std::size_t sum = 0;
  for (std::size_t i = 0; i < bytes; i += 4096) sum += text[i];
  round.readPeakBytes = static_cast<double>(statusBytes("VmHWM") - before);
  sqlite3_finalize(select);
  round.readMs = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
  if (bytes != body.size() || sum == 0) die("bare read", "the body read back differs");
  sqlite3_close(db);
  return round;
}

// SaveNoteBody and ListNotes through the table of bound methods, with an
// application started as the driver starts it.
Round appRound(const std::string& body) {
  testing::TempHome home;
  app::SaveFlushGate gate;
  App app(gate);
  BoundMethods methods(app);
  driver::ScriptedShell shell({});
  app.startup(shell);

  auto created = methods.Invoke("CreateNote", "[]");
  if (!created) die("create note", created.error().text());
  const std::string id = created->substr(created->find("\"id\":\"") + 6, 36);

  Round round;
  resetPeak();
  const std::size_t before = statusBytes("VmRSS");
  // The call's message, as the window's bridge hands it over: its memory
  // counts, the time of making it does not.
  std::string args;
  args.reserve(2 * body.size() + simdjson::SIMDJSON_PADDING);  // room not written to costs nothing
  args.append("[\"").append(id).append("\",");
  json::AppendString(args, body);
  args += "]";
  auto began = Clock::now();
  auto saved = methods.Invoke("SaveNoteBody", std::move(args));
  if (!saved) die("save", saved.error().text());
  round.saveMs = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
  round.savePeakBytes = static_cast<double>(statusBytes("VmHWM") - before);

  resetPeak();
  began = Clock::now();
  auto listed = methods.Invoke("ListNotes", "[\"\",\"\"]");
  if (!listed) die("list", listed.error().text());
  round.readMs = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
  round.readPeakBytes = static_cast<double>(statusBytes("VmHWM") - before);
  if (listed->find("\"lineCount\":0") != std::string::npos) die("list", "the body was not read as a document");
  app.shutdown(shell);
  return round;
}

}  // namespace
}  // namespace quillmere::bench

int main(int argc, char** argv) {
  using namespace quillmere::bench;
  const std::size_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;

  std::mt19937_64 rng(0xB16B0D1E);
  fmt::print("generating a body of {} MB...\n", megabytes);
  std::fflush(stdout);
  const std::string body = quillmere::testing::GeneratedDocument(
      rng, {.targetBytes = megabytes * 1000 * 1000, .language = &quillmere::testing::Languages()[0]});
  // The generator's pieces leave freed memory that stays resident; the
  // rounds would take it for nothing and hide their own peaks.
  malloc_trim(0);

  constexpr int kRounds = 3;
  std::vector<Round> bare, app;
  for (int i = 0; i < kRounds; ++i) {
    bare.push_back(inChild([&] { return bareRound(body); }));
    app.push_back(inChild([&] { return appRound(body); }));
  }
  auto medianOf = [](const std::vector<Round>& rounds, double (*field)(const Round&)) {
    std::vector<double> v;
    for (const Round& r : rounds) v.push_back(field(r));
    return median(v);
  };
  auto save = [](const Round& r) { return r.saveMs; };
  auto read = [](const Round& r) { return r.readMs; };
  auto total = [](const Round& r) { return r.totalMs(); };
  auto savePeak = [](const Round& r) { return r.savePeakBytes; };
  auto readPeak = [](const Round& r) { return r.readPeakBytes; };

  const double size = static_cast<double>(body.size());
  fmt::print("\nbody: {:.1f} MB of JSON; median of {} rounds, each in a process of its own\n", size / 1e6, kRounds);
  fmt::print("  {:<30} {:>9} {:>9} {:>9} {:>12} {:>12}\n", "", "save ms", "read ms", "total ms", "save peak", "read peak");
  auto row = [&](std::string_view name, const std::vector<Round>& rounds) {
    fmt::print("  {:<30} {:>9.0f} {:>9.0f} {:>9.0f} {:>11.2f}x {:>11.2f}x\n", name, medianOf(rounds, save),
               medianOf(rounds, read), medianOf(rounds, total), medianOf(rounds, savePeak) / size,
               medianOf(rounds, readPeak) / size);
  };
  row("bare INSERT and SELECT", bare);
  row("SaveNoteBody and ListNotes", app);
  fmt::print("  (peak: growth of resident memory while saving or reading, over what the process held before the\n"
             "   save began, as a multiple of the body; the call's argument text counts)\n");

  double worstPeak = 0;
  for (const Round& r : app) worstPeak = std::max(worstPeak, r.peakBytes() / size);
  const double timeRatio = medianOf(app, total) / medianOf(bare, total);
  const bool memoryPass = worstPeak <= 3;
  const bool timePass = timeRatio <= 2;
  fmt::print("\n{:<56} {:>9} {:>9}  {}\n", "target", "ratio", "limit", "result");
  fmt::print("{:<56} {:>9.2f} {:>9}  {}\n", "peak memory of save and list / body (worst round)", worstPeak, "<= 3",
             memoryPass ? "PASS" : "FAIL");
  fmt::print("{:<56} {:>9.2f} {:>9}  {}\n", "time of save and list / bare insert and read", timeRatio, "<= 2",
             timePass ? "PASS" : "FAIL");
  return memoryPass && timePass ? 0 : 1;
}
