// Times the notes list against the bare reading of its rows, on generated
// stores of 1,000, 10,000 and 100,000 notes: the store's list and search,
// and the bound call ListNotes end to end as the window makes it (arguments
// read, list built, its answer's JSON text written); and the fast search
// against the window-by-window comparison on the smallest store. Prints the
// figures and the ratios with their targets; exits with status 1 when a
// target is missed.
//
//   list_benchmark [--skip-literal] [N ...]     (default: 1000 10000 100000)
//
// The stores live in folders under TMPDIR (else /tmp) and are removed
// afterwards; HOME and XDG_CONFIG_HOME point into another such folder, so
// the search lower-cases by a fresh, absent settings file ("en").

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/bound_methods.hpp"
#include "base/clock.hpp"
#include "base/json.hpp"
#include "base/json_writer.hpp"
#include "base/text.hpp"
#include "bench/generated_store.hpp"
#include "bench/timing.hpp"
#include "driver/scripted_shell.hpp"
#include "notes/language.hpp"
#include "notes/participants.hpp"
#include "notes/plaintext.hpp"
#include "notes/search_fold.hpp"
#include "notes/store.hpp"
#include "notes/store_list.hpp"
#include "sqlite/sqlite.hpp"
#include "testing/editor_documents.hpp"
#include "testing/literal_search.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere::bench {
namespace {

using notes::ListItem;
using notes::Store;
using testing::Chance;
using testing::Pick;

// ---- Generated notes ----

// ---- Measurements ----

[[noreturn]] void die(std::string_view step, const Error& error) {
  fmt::print(stderr, "{}: {}\n", step, error.text());
  std::exit(2);
}

std::size_t bareRead(sqlite::Pool& db, std::uint64_t& checksum) {
  auto rows = bareListRead(db, checksum);
  if (!rows) die("bare read", rows.error());
  return *rows;
}

std::vector<ListItem> list(const Store& store, std::string_view query) {
  auto items = store.List("all", query, "en");
  if (!items) die("list", items.error());
  return std::move(*items);
}

// The search as written: the same rows, their plain text and names, each
// matched window by window on this thread, every lower-casing resolving the
// interface language from the settings file. Returns the ids kept.
std::vector<std::string> literalSearch(sqlite::Pool& db, std::string_view query) {
  const testing::LanguageSource language = [] {
    auto code = notes::ResolvedLanguage();
    return std::string(notes::searchLanguageTag(code ? *code : "en"));
  };
  struct Note {
    std::string id, title, plain;
  };
  std::vector<Note> rows;
  auto read = db.Read("literal", notes::listStatement("all"), [&](const sqlite::Row& row) {
    rows.push_back({std::string(row.Text(0)), std::string(row.Text(3)), notes::BodyPlainText(row.Text(4))});
  });
  if (!read) die("literal", read.error());
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  auto names = notes::participantsByNoteIDs(db, ids);
  if (!names) die("literal", names.error());
  std::vector<std::string> kept;
  for (const auto& row : rows) {
    if (testing::literalMatches(row.title, row.plain, notes::joinParticipantNames((*names)[row.id]), query, language)) {
      kept.push_back(row.id);
    }
  }
  return kept;
}

struct Query {
  std::string_view label;
  std::string_view text;
};

constexpr Query kQueries[] = {
    {"title hit", "budget"},         {"deep body hit", "Reconciliation Ledger"},
    {"no hit", "quixotic zeppelin"}, {"non-ASCII", "ELŐADÁS"},
    {"Greek, sigma", "ΣΗΜΕΙΏΣΕΙΣ"},
};

// The query of the search that keeps most notes, which then all get a
// snippet around their match as their preview.
constexpr std::string_view kMostNotes = "e";

// A bound call's time and the size of its answer.
struct Bound {
  double ms = 0;
  std::size_t answerBytes = 0;
  std::size_t rows = 0;
};

struct Figures {
  std::size_t n = 0;
  StoreStats stats;
  double bare = 0;
  double list = 0;
  double listMost = 0;          // Store::List with kMostNotes
  std::size_t most = 0;         // the notes it keeps
  Bound bound;                  // ListNotes("all", "") through the method table
  Bound boundMost;              // ListNotes("all", kMostNotes) through the method table
  std::vector<double> search;       // per query
  std::vector<std::size_t> hits;    // per query
  std::vector<double> literal;      // per query, only for the literal run
  std::vector<bool> literalAgrees;  // per query
};

Figures measure(std::size_t n, bool withLiteral) {
  testing::TempDir dir;
  auto store = Store::Open(dir.path());
  if (!store) die("open store", store.error());
  // The benchmark's own connections to the store's database.
  sqlite::Pool db((*store)->DatabasePath());
  Figures f;
  f.n = n;
  fmt::print("generating {} notes...\n", n);
  std::fflush(stdout);
  auto stats = fill(db, n);
  if (!stats) die("fill", stats.error());
  f.stats = *stats;

  // The application as the window has it, with this store open: the bound
  // call parses its arguments, lists, and writes its answer's JSON text.
  app::SaveFlushGate gate;
  App app(gate);
  driver::ScriptedShell shell{shell::Options{}};
  app.startup(shell);
  if (auto opened = app.SetDataDirectory(dir.path()); !opened) die("open store in the application", opened.error());
  BoundMethods methods(app);
  auto boundList = [&](std::string_view query, Bound& into) {
    std::string args;
    json::Writer(args).BeginArray().String("all").String(query).EndArray();
    auto answer = methods.Invoke("ListNotes", json::PaddedText(args));
    if (!answer) die("bound list", answer.error());
    into.answerBytes = answer->size();
    // One row object a note: count its ids.
    into.rows = 0;
    for (std::size_t at = 0; (at = answer->find(R"({"id":")", at)) != std::string::npos; ++at) ++into.rows;
  };

  const int reps = n >= 100000 ? 5 : n >= 10000 ? 9 : 21;
  std::vector<double> bare, all, allMost, bound, boundMost;
  std::vector<std::vector<double>> search(std::size(kQueries));
  f.hits.assign(std::size(kQueries), 0);
  std::uint64_t checksum = 0;
  // One warm-up round, then the measurements interleaved, so that each sees
  // the same state of the caches.
  for (int rep = -1; rep < reps; ++rep) {
    std::size_t rows = 0;
    const double b = millisecondsOf([&] { rows = bareRead(db, checksum); });
    if (rows != f.stats.listed) die("bare read", Error("row count differs from the notes stored"));
    std::size_t listed = 0;
    const double l = millisecondsOf([&] { listed = list(**store, "").size(); });
    if (listed != f.stats.listed) die("list", Error("row count differs from the notes stored"));
    const double lm = millisecondsOf([&] { f.most = list(**store, kMostNotes).size(); });
    const double bl = millisecondsOf([&] { boundList("", f.bound); });
    if (f.bound.rows != f.stats.listed) die("bound list", Error("row count differs from the notes stored"));
    const double blm = millisecondsOf([&] { boundList(kMostNotes, f.boundMost); });
    if (f.boundMost.rows != f.most) die("bound list", Error("row count differs from the list's"));
    if (rep >= 0) {
      bare.push_back(b);
      all.push_back(l);
      allMost.push_back(lm);
      bound.push_back(bl);
      boundMost.push_back(blm);
    }
    for (std::size_t q = 0; q < std::size(kQueries); ++q) {
      const double s = millisecondsOf([&] { f.hits[q] = list(**store, kQueries[q].text).size(); });
      if (rep >= 0) search[q].push_back(s);
    }
  }
  f.bare = median(bare);
  f.list = median(all);
  f.listMost = median(allMost);
  f.bound.ms = median(bound);
  f.boundMost.ms = median(boundMost);
  for (auto& s : search) f.search.push_back(median(s));

  if (withLiteral) {
    for (const auto& q : kQueries) {
      fmt::print("literal search for \"{}\"...\n", q.text);
      std::fflush(stdout);
      std::vector<std::string> kept;
      f.literal.push_back(millisecondsOf([&] { kept = literalSearch(db, q.text); }));
      std::vector<std::string> fast;
      for (const auto& item : list(**store, q.text)) fast.push_back(item.id);
      // The same notes; the literal way keeps them in the table's order.
      std::sort(kept.begin(), kept.end());
      std::sort(fast.begin(), fast.end());
      f.literalAgrees.push_back(kept == fast);
    }
  }
  return f;
}

// ---- Report ----

struct Target {
  std::string name;
  double ratio;
  double limit;
  bool atMost;  // else at least
  bool judged;  // the limit is set for this number of notes
  bool pass() const { return !judged || (atMost ? ratio <= limit : ratio >= limit); }
  std::string_view result() const {
    if (!judged) return "(limit set for 100000 notes)";
    return pass() ? "PASS" : "FAIL";
  }
};

void printFigures(const Figures& f) {
  fmt::print("\n{} notes ({} listed, {} in the trash); bodies {:.1f} MB, database {:.1f} MB\n", f.n, f.stats.listed,
             f.n - f.stats.listed, f.stats.bodyBytes / 1e6, f.stats.fileBytes / 1e6);
  fmt::print("  {:<48} {:>11} {:>8} {:>12}\n", "measurement (median)", "ms", "rows", "/ bare read");
  fmt::print("  {:<48} {:>11.2f} {:>8} {:>12}\n", "bare read of the rows", f.bare, f.stats.listed, "1.00");
  fmt::print("  {:<48} {:>11.2f} {:>8} {:>12.2f}\n", "Store::List(\"all\", \"\")", f.list, f.stats.listed,
             f.list / f.bare);
  fmt::print("  {:<48} {:>11.2f} {:>8} {:>12.2f}\n", fmt::format("Store::List(\"all\", \"{}\")", kMostNotes),
             f.listMost, f.most, f.listMost / f.bare);
  for (const auto& [label, b] : {std::pair{std::string("bound ListNotes(\"all\", \"\")"), f.bound},
                                 std::pair{fmt::format("bound ListNotes(\"all\", \"{}\")", kMostNotes), f.boundMost}}) {
    fmt::print("  {:<48} {:>11.2f} {:>8} {:>12.2f}   answer {:.1f} MB\n", label, b.ms, b.rows, b.ms / f.bare,
               b.answerBytes / 1e6);
  }
  for (std::size_t q = 0; q < f.search.size(); ++q) {
    fmt::print("  {:<48} {:>11.2f} {:>8} {:>12.2f}\n",
               fmt::format("search {}: \"{}\"", kQueries[q].label, kQueries[q].text), f.search[q], f.hits[q],
               f.search[q] / f.bare);
  }
  for (std::size_t q = 0; q < f.literal.size(); ++q) {
    fmt::print("  {:<48} {:>11.2f} {:>8} {:>12}   literal / fast {:.0f}{}\n",
               fmt::format("literal {}: \"{}\"", kQueries[q].label, kQueries[q].text), f.literal[q], f.hits[q], "",
               f.literal[q] / f.search[q], f.literalAgrees[q] ? "" : "  RESULTS DIFFER");
  }
}

}  // namespace
}  // namespace quillmere::bench

int main(int argc, char** argv) {
  using namespace quillmere;
  using namespace quillmere::bench;
  // Before any thread starts: the search reads its language from here.
  testing::TempHome home;

  std::vector<std::size_t> sizes;
  bool literal = true;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--skip-literal") {
      literal = false;
      continue;
    }
    sizes.push_back(static_cast<std::size_t>(std::strtoull(argv[i], nullptr, 10)));
  }
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  const std::size_t smallest = *std::min_element(sizes.begin(), sizes.end());
  const std::size_t largest = *std::max_element(sizes.begin(), sizes.end());

  std::vector<Figures> all;
  for (std::size_t n : sizes) {
    all.push_back(measure(n, literal && n == smallest));
    printFigures(all.back());
    std::fflush(stdout);
  }

  std::vector<Target> targets;
  bool literalAgrees = true;
  for (const auto& f : all) {
    if (f.n == largest) {
      double worst = 0;
      for (double s : f.search) worst = std::max(worst, s / f.bare);
      const bool judged = f.n == 100000;
      targets.push_back(
          {fmt::format("search over {} notes / bare read (slowest query)", f.n), worst, 1.5, true, judged});
      targets.push_back({fmt::format("list without query over {} notes / bare read", f.n), f.list / f.bare, 1.3,
                         true, judged});
      targets.push_back({fmt::format("bound ListNotes, no query, {} notes / bare read", f.n), f.bound.ms / f.bare,
                         1.3, true, judged});
      targets.push_back({fmt::format("bound ListNotes, query \"{}\", {} notes / bare read", kMostNotes, f.n),
                         f.boundMost.ms / f.bare, 1.3, true, judged});
    }
    if (!f.literal.empty()) {
      double least = 1e300;
      for (std::size_t q = 0; q < f.literal.size(); ++q) {
        least = std::min(least, f.literal[q] / f.search[q]);
        literalAgrees = literalAgrees && f.literalAgrees[q];
      }
      targets.push_back(
          {fmt::format("literal / fast search on {} notes (closest query)", f.n), least, 100, false, f.n == 1000});
    }
  }

  fmt::print("\n{:<56} {:>9} {:>9}  {}\n", "target", "ratio", "limit", "result");
  bool pass = literalAgrees;
  for (const auto& t : targets) {
    fmt::print("{:<56} {:>9.2f} {:>9}  {}\n", t.name, t.ratio, fmt::format("{} {}", t.atMost ? "<=" : ">=", t.limit),
               t.result());
    pass = pass && t.pass();
  }
  if (!literalAgrees) fmt::print("the literal and the fast search kept different notes: FAIL\n");
  return pass ? 0 : 1;
}
