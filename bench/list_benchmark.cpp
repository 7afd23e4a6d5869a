// Times the notes list against the bare reading of its rows, on generated
// stores of 1,000, 10,000 and 100,000 notes, and the fast search against the
// window-by-window comparison on the smallest one. Prints the figures and
// the ratios with their targets; exits with status 1 when a target is missed.
//
//   list_benchmark [--skip-literal] [N ...]     (default: 1000 10000 100000)
//
// The stores live in folders under TMPDIR (else /tmp) and are removed
// afterwards; HOME and XDG_CONFIG_HOME point into another such folder, so
// the search lower-cases by a fresh, absent settings file ("en").

#include <fmt/format.h>
#include <sqlite3.h>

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

#include "internal/base/clock.hpp"
#include "internal/base/json.hpp"
#include "internal/base/text.hpp"
#include "internal/notes/language.hpp"
#include "internal/notes/participants.hpp"
#include "internal/notes/plaintext.hpp"
#include "internal/notes/search_fold.hpp"
#include "internal/notes/store.hpp"
#include "internal/sqlite/sqlite.hpp"
#include "testing/literal_search.hpp"
#include "testing/temp_dir.hpp"
#include "timing.hpp"

namespace quillmere::bench {
namespace {

using notes::ListItem;
using notes::Store;

// ---- Generated notes ----

struct Vocabulary {
  std::string_view code;
  std::vector<std::string_view> words;
};

// Everyday words of each language. The non-ASCII and the Greek queries find
// "előadás" and "σημειώσεις"; the other queries' words are in none.
const std::vector<Vocabulary>& vocabularies() {
  static const std::vector<Vocabulary> all = {
      {"en", {"the",     "meeting", "agenda", "we",      "agreed",  "to",      "move",     "the",        "launch",
              "date",    "after",   "review", "of",      "open",    "issues",  "and",      "customer",   "feedback",
              "notes",   "from",    "call",   "with",    "team",    "about",   "schedule", "priority",   "tasks",
              "next",    "week",    "follow", "up",      "on",      "design",  "draft",    "shared",     "folder",
              "summary", "action",  "items",  "project", "kickoff", "travel",  "plans",    "ideas",      "garden",
              "recipe",  "books",   "to",     "read",    "weekend", "errands", "doctor",   "appointment"}},
      {"hu", {"a",          "megbeszélés", "előadás",      "jegyzet",  "holnap",       "délután",
              "határidő",   "feladat",     "csapat",       "ügyfél",   "visszajelzés", "következő",
              "hét",        "terv",        "összefoglaló", "és",       "után",         "előtt",
              "szerint",    "még",         "nem",          "kész",     "kérdés",       "válasz",
              "tervezet",   "megosztott",  "mappa",        "utazás",   "ötletek",      "könyvek",
              "hétvége",    "bevásárlás",  "orvos",        "időpont",  "fontos",       "sürgős",
              "egyeztetés", "munkatárs",   "szállítás",    "árajánlat"}},
      {"es", {"la",       "reunión",  "agenda",      "acordamos", "mover",    "fecha",       "lanzamiento", "después",
              "revisión", "de",       "problemas",   "abiertos",  "y",        "comentarios", "del",         "cliente",
              "notas",    "llamada",  "con",         "equipo",    "sobre",    "calendario",  "prioridad",   "tareas",
              "próxima",  "semana",   "seguimiento", "diseño",    "borrador", "carpeta",     "compartida",  "resumen",
              "acciones", "proyecto", "viaje",       "planes",    "ideas",    "jardín",      "receta",      "libros",
              "mañana",   "niño",     "año",         "pequeño",   "más"}},
      {"fr", {"la",       "réunion",  "ordre",   "du",        "jour",     "nous",       "avons",     "décidé",
              "de",       "déplacer", "date",    "après",     "révision", "des",        "problèmes", "ouverts",
              "et",       "retours",  "client",  "notes",     "appel",    "avec",       "équipe",    "calendrier",
              "priorité", "tâches",   "semaine", "prochaine", "suivi",    "conception", "brouillon", "dossier",
              "partagé",  "résumé",   "projet",  "voyage",    "idées",    "jardin",     "recette",   "livres",
              "très",     "déjà",     "où",      "garçon",    "œuvre",    "français"}},
      {"el", {"η",      "ομάδα",    "συζήτησε",      "το",      "πρόγραμμα",    "της",        "εβδομάδας", "και",
              "τις",    "εργασίες", "για",           "τον",     "πελάτη",       "σημειώσεις", "από",       "κλήση",
              "σχέδιο", "επόμενη",  "προτεραιότητα", "φάκελος", "κοινόχρηστος", "περίληψη",   "έργο",      "ταξίδι",
              "ιδέες",  "βιβλία",   "κήπος",         "συνταγή", "αύριο",        "σήμερα"}},
  };
  return all;
}

// Title topics; one in twenty holds "Budget", the word the title query looks for.
constexpr std::string_view kTitleTopics[] = {
    "Weekly sync",       "Heti egyeztetés", "Reunión semanal",     "Réunion d'équipe",     "Budget review",
    "Project kickoff",   "Projekt indítás", "Notas del viaje",     "Idées pour le jardin", "Reading list",
    "Customer call",     "Ügyfélhívás",     "Llamada con cliente", "Compte rendu",         "Design draft",
    "Σημειώσεις ομάδας", "Travel plans",    "Bevásárlólista",      "Lista de tareas",      "Recettes"};

constexpr std::string_view kFirstNames[] = {"Anna",  "Bence",  "José",   "María", "Éloïse", "François",
                                            "John",  "Emily",  "Zsófia", "Ádám",  "Lucía",  "Νίκος",
                                            "Ελένη", "Pierre", "Chloé",  "Dávid", "Carmen", "Oliver"};
constexpr std::string_view kLastNames[] = {"Kovács", "Nagy",   "García",  "Martínez", "Martin", "Lefèvre",
                                           "Smith",  "Brown",  "Szabó",   "Tóth",     "López",  "Παπαδόπουλος",
                                           "Dubois", "Müller", "Horváth", "Fernández"};

// The marker that the deep query finds: one note in ten carries it in its
// last paragraph.
constexpr std::string_view kDeepMarker = "reconciliation ledger";

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  std::uint64_t next() { return rng_(); }
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
  bool chance(std::size_t percent) { return pick(100) < percent; }

  // A sentence of the language, capitalised (ASCII only) and ended.
  std::string sentence(const Vocabulary& v) {
    std::string s;
    const std::size_t words = 5 + pick(11);
    for (std::size_t i = 0; i < words; ++i) {
      if (i > 0) s.push_back(' ');
      s.append(v.words[pick(v.words.size())]);
    }
    if (s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 32);
    s.append(pick(6) == 0 ? "?" : ".");
    return s;
  }

  const Vocabulary& language(const Vocabulary& primary) {
    // Mostly the note's own language, now and then another one.
    if (chance(80)) return primary;
    const auto& all = vocabularies();
    return all[pick(all.size())];
  }

 private:
  std::mt19937_64 rng_;
};

// Writes the stored form of the editor's nodes: compact, keys in the
// editor's order.
class BodyWriter {
 public:
  explicit BodyWriter(Generator& gen) : gen_(gen) {}

  // A document with 1 to 4 KB of text; also returns the text's size.
  std::string Document(const Vocabulary& primary, bool deepMarker) {
    out_.clear();
    textBytes_ = 0;
    const std::size_t target = 1024 + gen_.pick(3073);
    out_.append(R"({"root":{"children":[)");
    bool first = true;
    auto separate = [&] {
      if (!first) out_.push_back(',');
      first = false;
    };
    if (gen_.chance(50)) {
      separate();
      heading(primary);
    }
    while (textBytes_ < target) {
      separate();
      const std::size_t kind = gen_.pick(20);
      if (kind < 11) {
        paragraph(gen_.language(primary), "paragraph");
      } else if (kind < 13) {
        paragraph(gen_.language(primary), "quillmere-paragraph");
      } else if (kind < 15) {
        list(gen_.language(primary), "bullet");
      } else if (kind < 17) {
        list(gen_.language(primary), "number");
      } else if (kind < 18) {
        heading(gen_.language(primary));
      } else if (kind < 19) {
        image();
      } else {
        list(gen_.language(primary), "bullet", /*tasks=*/true);
      }
    }
    if (deepMarker) {
      separate();
      Run run;
      run.text = gen_.sentence(primary);
      run.text += " The ";
      run.text += kDeepMarker;
      run.text += " was checked. ";
      run.text += gen_.sentence(primary);
      paragraphOf({run}, "paragraph");
    }
    out_.append(R"(],"direction":null,"format":"","indent":0,"type":"root","version":1}})");
    return out_;
  }

 private:
  void text(std::string_view s, int format) {
    out_.append(R"({"detail":0,"format":)");
    out_.append(std::to_string(format));
    out_.append(R"(,"mode":"normal","style":"","text":)");
    json::AppendString(out_, s);
    out_.append(R"(,"type":"text","version":1})");
    textBytes_ += s.size();
  }

  // One run of text: the editor merges neighbours of the same format, so a
  // new run begins only where the format changes, a link starts or a line
  // break stands.
  struct Run {
    std::string text;
    int format = 0;
    bool link = false;
    bool breakBefore = false;
  };

  std::vector<Run> runsOf(const Vocabulary& v, std::size_t sentences) {
    std::vector<Run> runs;
    for (std::size_t i = 0; i < sentences; ++i) {
      const std::string sentence = gen_.sentence(v);
      const std::size_t kind = gen_.pick(20);
      if (runs.empty() || kind < 5) {
        Run run;
        run.format = kind == 0 ? 1 : kind == 1 ? 2 : 0;
        run.link = kind == 2;
        run.breakBefore = !runs.empty() && kind == 3;
        if (!runs.empty() && !run.link && !run.breakBefore && run.format == runs.back().format) {
          run.format = run.format == 0 ? 1 : 0;
        }
        if (!runs.empty() && !run.breakBefore) run.text = " ";
        run.text += sentence;
        runs.push_back(std::move(run));
      } else {
        runs.back().text += " ";
        runs.back().text += sentence;
      }
    }
    return runs;
  }

  void inlines(const std::vector<Run>& runs) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (i > 0) out_.push_back(',');
      if (runs[i].breakBefore) {
        out_.append(R"({"type":"linebreak","version":1},)");
        ++textBytes_;
      }
      if (runs[i].link) {
        out_.append(R"({"children":[)");
        text(runs[i].text, 0);
        out_.append(R"(],"rel":"noopener noreferrer","target":"_blank","title":null,"url":)");
        json::AppendString(out_, fmt::format("https://example.org/notes/{}", gen_.pick(100000)));
        out_.append(R"(,"direction":"ltr","format":"","indent":0,"type":"link","version":1})");
      } else {
        text(runs[i].text, runs[i].format);
      }
    }
  }

  void paragraphOf(const std::vector<Run>& runs, std::string_view type) {
    // The paragraph takes the format of its first direct text child.
    int format = 0;
    for (const Run& run : runs) {
      if (!run.link) {
        format = run.format;
        break;
      }
    }
    out_.append(R"({"children":[)");
    inlines(runs);
    out_.append(R"(],"direction":"ltr","format":"","indent":0,"textFormat":)");
    out_.append(std::to_string(format));
    out_.append(R"(,"textStyle":"","type":")");
    out_.append(type);
    out_.append(R"(","version":1)");
    if (type == "quillmere-paragraph") {
      constexpr std::string_view kHighlights[] = {R"({"backgroundColor":"#FEF3C7","color":"#78350F"})",
                                                  R"({"backgroundColor":"#DBEAFE","color":"#1E3A8A"})",
                                                  R"({"backgroundColor":"#DCFCE7","color":"#14532D"})"};
      out_.append(R"(,"quillmereBlockHighlight":)");
      out_.append(kHighlights[gen_.pick(3)]);
    }
    out_.push_back('}');
    ++textBytes_;
  }

  void paragraph(const Vocabulary& v, std::string_view type) { paragraphOf(runsOf(v, 1 + gen_.pick(5)), type); }

  void heading(const Vocabulary& v) {
    out_.append(R"({"children":[)");
    text(gen_.sentence(v), 0);
    out_.append(R"(],"tag":"h)");
    out_.append(std::to_string(1 + gen_.pick(3)));
    out_.append(R"(","direction":"ltr","format":"","indent":0,"type":"heading","version":1})");
    ++textBytes_;
  }

  void list(const Vocabulary& v, std::string_view listType, bool tasks = false) {
    const bool numbered = listType == "number";
    out_.append(R"({"children":[)");
    const std::size_t items = 2 + gen_.pick(5);
    for (std::size_t i = 0; i < items; ++i) {
      if (i > 0) out_.push_back(',');
      out_.append(R"({"children":[)");
      inlines(runsOf(v, 1 + gen_.pick(2)));
      out_.append(R"(],"indent":0,"value":)");
      out_.append(std::to_string(i + 1));
      out_.append(R"(,"direction":"ltr","format":"","type":"listitem","version":1)");
      if (tasks)
        out_.append(gen_.chance(40) ? R"(,"$":{"brevixTask":true,"brevixTaskChecked":true})"
                                    : R"(,"$":{"brevixTask":true})");
      out_.push_back('}');
    }
    out_.append(R"(],"listType":")");
    out_.append(listType);
    out_.append(numbered ? R"(","start":1,"tag":"ol")" : R"(","start":1,"tag":"ul")");
    out_.append(R"(,"direction":null,"format":"","indent":0,"type":"list","version":1)");
    if (!numbered && gen_.chance(30)) out_.append(R"(,"$":{"mdListMarker":"*"})");
    out_.push_back('}');
  }

  void image() {
    out_.append(R"({"type":"quillmere-image","version":1,"assetId":)");
    json::AppendString(
        out_, fmt::format("{:08x}-{:04x}-4{:03x}-a{:03x}-{:012x}", gen_.next() & 0xFFFFFFFF, gen_.next() & 0xFFFF,
                          gen_.next() & 0xFFF, gen_.next() & 0xFFF, gen_.next() & 0xFFFFFFFFFFFF));
    out_.append(R"(,"altText":""})");
  }

  Generator& gen_;
  std::string out_;
  std::size_t textBytes_ = 0;
};

struct StoreStats {
  std::size_t listed = 0;  // notes outside the trash
  std::uint64_t bodyBytes = 0;
  std::uint64_t fileBytes = 0;
};

// Fills the store with n notes in one transaction, straight into its
// tables: 2% in the trash, 5% pinned, a third with 1 to 3 participants.
Result<StoreStats> fill(Store& store, std::size_t n) {
  Generator gen(0x5EED0000 + n);
  BodyWriter writer(gen);
  StoreStats stats;
  const auto& languages = vocabularies();

  std::vector<std::string> names;
  for (auto first : kFirstNames) {
    for (auto last : kLastNames) names.push_back(fmt::format("{} {}", first, last));
  }

  auto filled = store.db().Write([&](sqlite::Connection& conn) -> Result<void> {
    auto tx = sqlite::Transaction::Begin(conn);
    if (!tx) return std::unexpected(tx.error());
    auto insertNote = conn.Prepare(
        "INSERT INTO notes (id, created_at, updated_at, title, body, is_pinned, note_date, deleted_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    auto insertParticipant = conn.Prepare("INSERT INTO participants (id, name, created_at) VALUES (?, ?, ?)");
    auto link = conn.Prepare("INSERT INTO note_participants (note_id, participant_id) VALUES (?, ?)");
    if (!insertNote) return std::unexpected(insertNote.error());
    if (!insertParticipant) return std::unexpected(insertParticipant.error());
    if (!link) return std::unexpected(link.error());

    const TimePoint start{1609459200, 0};  // 2021-01-01
    auto uuid = [&](std::uint64_t kind, std::size_t i) {
      return fmt::format("{:08x}-{:04x}-4{:03x}-8{:03x}-{:012x}", kind, i >> 16 & 0xFFFF, i >> 4 & 0xFFF,
                         gen.next() & 0xFFF, gen.next() & 0xFFFFFFFFFFFF);
    };
    std::vector<std::string> participantIDs;
    for (std::size_t i = 0; i < names.size(); ++i) {
      participantIDs.push_back(uuid(0xFACE, i));
      if (auto bound = insertParticipant->BindAll(participantIDs.back(), names[i], FormatTimestamp(start)); !bound) {
        return bound;
      }
      if (auto ran = insertParticipant->Run(); !ran) return ran;
      if (auto reset = insertParticipant->Reset(); !reset) return reset;
    }

    for (std::size_t i = 0; i < n; ++i) {
      const Vocabulary& primary = languages[gen.pick(10) < 9 ? gen.pick(4) : 4];
      const std::string id = uuid(0xA0000000 + i / 65536, i);
      const TimePoint created{start.seconds + static_cast<std::int64_t>(gen.pick(4 * 365 * 86400)),
                              static_cast<std::int32_t>(gen.pick(1000) * 1000000)};
      const std::string createdAt = FormatTimestamp(created);
      const std::string noteDate =
          gen.chance(3) ? std::string()
                        : FormatTimestamp({created.seconds - static_cast<std::int64_t>(gen.pick(86400)), 0});
      const bool trashed = gen.chance(2);
      const std::string deletedAt = trashed ? FormatTimestamp({created.seconds + 86400, 0}) : std::string();
      std::string title;
      if (gen.chance(85))
        title = fmt::format("{} {}", kTitleTopics[gen.pick(std::size(kTitleTopics))], 1 + gen.pick(60));
      const std::string body = writer.Document(primary, gen.chance(10));
      stats.bodyBytes += body.size();
      stats.listed += trashed ? 0 : 1;

      if (auto bound = insertNote->BindAll(id, createdAt, createdAt, title, body, std::int64_t{gen.chance(5) ? 1 : 0},
                                           noteDate, deletedAt);
          !bound) {
        return bound;
      }
      if (auto ran = insertNote->Run(); !ran) return ran;
      if (auto reset = insertNote->Reset(); !reset) return reset;

      if (gen.pick(3) == 0) {
        const std::size_t count = 1 + gen.pick(3);
        const std::size_t from = gen.pick(participantIDs.size());
        for (std::size_t k = 0; k < count; ++k) {
          // Seven apart, so no note gets one twice.
          if (auto bound = link->BindAll(id, participantIDs[(from + k * 7) % participantIDs.size()]); !bound) {
            return bound;
          }
          if (auto ran = link->Run(); !ran) return ran;
          if (auto reset = link->Reset(); !reset) return reset;
        }
      }
    }
    return tx->Commit();
  });
  if (!filled) return Wrap("fill store", filled.error());
  // Everything into the database file, so its size tells.
  auto checkpointed =
      store.db().Write([](sqlite::Connection& conn) { return conn.Exec("PRAGMA wal_checkpoint(TRUNCATE)"); });
  if (!checkpointed) return Wrap("checkpoint", checkpointed.error());
  std::error_code ec;
  stats.fileBytes = std::filesystem::file_size(store.DatabasePath(), ec);
  return stats;
}

// ---- Measurements ----

[[noreturn]] void die(std::string_view step, const Error& error) {
  fmt::print(stderr, "{}: {}\n", step, error.text());
  std::exit(2);
}

// The list's own statement stepped to the end, every column of every row
// read as text: what the list cannot do without.
std::size_t bareRead(const Store& store, std::uint64_t& checksum) {
  auto conn = store.db().Acquire();
  if (!conn) die("bare read", conn.error());
  auto stmt = (*conn)->Prepare(notes::listStatement("all"));
  if (!stmt) die("bare read", stmt.error());
  std::size_t rows = 0;
  for (;;) {
    auto row = stmt->Step();
    if (!row) die("bare read", row.error());
    if (!*row) break;
    ++rows;
    for (int c = 0; c < 6; ++c) {
      const unsigned char* text = sqlite3_column_text(stmt->get(), c);
      const int bytes = sqlite3_column_bytes(stmt->get(), c);
      if (text != nullptr && bytes > 0) checksum += text[bytes - 1];
    }
  }
  return rows;
}

std::vector<ListItem> list(const Store& store, std::string_view query) {
  auto items = store.List("all", query);
  if (!items) die("list", items.error());
  return std::move(*items);
}

// The search as written: the same rows, their plain text and names, each
// matched window by window on this thread, every lower-casing resolving the
// interface language from the settings file. Returns the ids kept.
std::vector<std::string> literalSearch(const Store& store, std::string_view query) {
  const testing::LanguageSource language = [] {
    auto code = notes::ResolvedLanguage();
    return std::string(notes::searchLanguageTag(code ? *code : "en"));
  };
  struct Row {
    std::string id, title, plain;
  };
  std::vector<Row> rows;
  {
    auto conn = store.db().Acquire();
    if (!conn) die("literal", conn.error());
    auto stmt = (*conn)->Prepare(notes::listStatement("all"));
    if (!stmt) die("literal", stmt.error());
    for (;;) {
      auto row = stmt->Step();
      if (!row) die("literal", row.error());
      if (!*row) break;
      rows.push_back({std::string(stmt->ColumnText(0)), std::string(stmt->ColumnText(3)),
                      notes::BodyPlainText(stmt->ColumnText(4))});
    }
  }
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  auto names = notes::participantsByNoteIDs(store, ids);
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

struct Figures {
  std::size_t n = 0;
  StoreStats stats;
  double bare = 0;
  double list = 0;
  std::vector<double> search;       // per query
  std::vector<std::size_t> hits;    // per query
  std::vector<double> literal;      // per query, only for the literal run
  std::vector<bool> literalAgrees;  // per query
};

Figures measure(std::size_t n, bool withLiteral) {
  testing::TempDir dir;
  auto store = notes::openAt(dir.path());
  if (!store) die("open store", store.error());
  Figures f;
  f.n = n;
  fmt::print("generating {} notes...\n", n);
  std::fflush(stdout);
  auto stats = fill(**store, n);
  if (!stats) die("fill", stats.error());
  f.stats = *stats;

  const int reps = n >= 100000 ? 5 : n >= 10000 ? 9 : 21;
  std::vector<double> bare, all;
  std::vector<std::vector<double>> search(std::size(kQueries));
  f.hits.assign(std::size(kQueries), 0);
  std::uint64_t checksum = 0;
  // One warm-up round, then the measurements interleaved, so that each sees
  // the same state of the caches.
  for (int rep = -1; rep < reps; ++rep) {
    std::size_t rows = 0;
    const double b = millisecondsOf([&] { rows = bareRead(**store, checksum); });
    if (rows != f.stats.listed) die("bare read", Error("row count differs from the notes stored"));
    std::size_t listed = 0;
    const double l = millisecondsOf([&] { listed = list(**store, "").size(); });
    if (listed != f.stats.listed) die("list", Error("row count differs from the notes stored"));
    if (rep >= 0) {
      bare.push_back(b);
      all.push_back(l);
    }
    for (std::size_t q = 0; q < std::size(kQueries); ++q) {
      const double s = millisecondsOf([&] { f.hits[q] = list(**store, kQueries[q].text).size(); });
      if (rep >= 0) search[q].push_back(s);
    }
  }
  f.bare = median(bare);
  f.list = median(all);
  for (auto& s : search) f.search.push_back(median(s));

  if (withLiteral) {
    for (const auto& q : kQueries) {
      fmt::print("literal search for \"{}\"...\n", q.text);
      std::fflush(stdout);
      std::vector<std::string> kept;
      f.literal.push_back(millisecondsOf([&] { kept = literalSearch(**store, q.text); }));
      std::vector<std::string> fast;
      for (const auto& item : list(**store, q.text)) fast.push_back(item.id);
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
  fmt::print("  {:<48} {:>11.2f} {:>8} {:>12.2f}\n", "ListNotes(\"all\", \"\")", f.list, f.stats.listed,
             f.list / f.bare);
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
