/*
 * Builds random JSON documents in the editor's stored node format. All randomness comes from one
 * seeded mt19937_64, so the same seed and the same calls give the same documents. Generator draws
 * numbers, sentences and languages. BodyWriter holds a reference to one Generator and appends
 * nodes to its own buffer, counting text bytes to decide when a document is long enough. Document
 * clears that buffer on each call and returns a copy of it, so one writer can produce many
 * documents in turn. Each draw shifts every later one.
 */
#pragma once

// Note bodies shaped like the editor's documents, generated from a seed:
// paragraphs, highlighted paragraphs, headings, lists, task lists, links,
// line breaks and pictures, with text in English, Hungarian, Spanish, French
// and Greek. Shared by the benchmarks.

#include <fmt/format.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace quillmere::bench {

// Words may repeat within a list, and a repeated word ("the" and "to" in English) is drawn more
// often.
struct Vocabulary {
  std::string_view code;
  std::vector<std::string_view> words;
};

// Everyday words of each language. The non-ASCII and the Greek queries find
// "előadás" and "σημειώσεις"; the other queries' words are in none.
inline const std::vector<Vocabulary>& vocabularies() {
  // Built once on first call; the string_views point at string literals, so they stay valid for
  // the whole run.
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

// The marker that the deep query finds: one note in ten carries it in its
// last paragraph.
constexpr std::string_view kDeepMarker = "reconciliation ledger";

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  std::uint64_t next() { return rng_(); }
  // Returns a value in [0, n); n must not be zero.
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
  // chance(30) holds when pick(100) gives 0 to 29, so 30 draws in 100.
  bool chance(std::size_t percent) { return pick(100) < percent; }

  // A sentence of the language, capitalised (ASCII only) and ended.
  std::string sentence(const Vocabulary& v) {
    std::string s;
    // 5 to 15 words.
    const std::size_t words = 5 + pick(11);
    for (std::size_t i = 0; i < words; ++i) {
      if (i > 0) s.push_back(' ');
      s.append(v.words[pick(v.words.size())]);
    }
    // Subtracting 32 turns an ASCII lowercase first byte into uppercase ('t' to 'T'). A first word
    // that begins with a multibyte letter, such as "ügyfél" or any Greek word, keeps its case.
    if (s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 32);
    // One sentence in six ends with a question mark.
    s.append(pick(6) == 0 ? "?" : ".");
    return s;
  }

  const Vocabulary& language(const Vocabulary& primary) {
    // Mostly the note's own language, now and then another one.
    if (chance(80)) return primary;
    const auto& all = vocabularies();
    // The other draw can pick the primary language too, so with five vocabularies the primary
    // comes out 0.8 + 0.2 × 0.2 = 84% of the time.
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

  // A document with 1 to 4 KB of text.
  std::string Document(const Vocabulary& primary, bool deepMarker) {
    // pick(3073) gives 0 to 3072, so the target is 1024 to 4096 text bytes.
    return Document(primary, deepMarker, 1024 + gen_.pick(3073));
  }

  // A document with at least target bytes of text.
  std::string Document(const Vocabulary& primary, bool deepMarker, std::size_t target) {
    out_.clear();
    textBytes_ = 0;
    out_.append(R"({"root":{"children":[)");
    bool first = true;
    // Puts a comma before every node but the first.
    auto separate = [&] {
      if (!first) out_.push_back(',');
      first = false;
    };
    // Half of the documents open with a heading.
    if (gen_.chance(50)) {
      separate();
      heading(primary);
    }
    // textBytes_ counts the text of the nodes plus one byte per paragraph, heading and line break,
    // not the JSON bytes. The last node can overshoot the target.
    while (textBytes_ < target) {
      separate();
      // Out of 20 draws: 11 plain paragraphs, 2 highlighted, 2 bullet lists, 2 numbered lists, 1
      // heading, 1 picture and 1 task list.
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
    // Added after the target is reached, so the marker is always in the last node.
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
  // textBytes_ grows by the raw length of s, before json::AppendString escapes it.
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
      // The first sentence always opens a run. After that, a quarter of the sentences (kind 0 to
      // 4) open a new one and the rest join the previous run. Kind 0 gives format 1, kind 1 format
      // 2, kind 2 a link, kind 3 a line break, kind 4 format 0.
      if (runs.empty() || kind < 5) {
        Run run;
        run.format = kind == 0 ? 1 : kind == 1 ? 2 : 0;
        run.link = kind == 2;
        run.breakBefore = !runs.empty() && kind == 3;
        // Plain runs next to each other must differ in format, or they would be one run. For
        // example, format 0 after format 0 becomes 1, and format 1 after format 1 becomes 0.
        if (!runs.empty() && !run.link && !run.breakBefore && run.format == runs.back().format) {
          run.format = run.format == 0 ? 1 : 0;
        }
        // A space joins the run to the previous one, except after a line break.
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
        // The trailing comma joins the line break to the run's own node. The break counts as one
        // text byte.
        out_.append(R"({"type":"linebreak","version":1},)");
        ++textBytes_;
      }
      if (runs[i].link) {
        out_.append(R"({"children":[)");
        // Link text is always written with format 0.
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
      // One of three colour pairs, chosen evenly.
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
    // Heading levels h1 to h3.
    out_.append(std::to_string(1 + gen_.pick(3)));
    out_.append(R"(","direction":"ltr","format":"","indent":0,"type":"heading","version":1})");
    ++textBytes_;
  }

  void list(const Vocabulary& v, std::string_view listType, bool tasks = false) {
    const bool numbered = listType == "number";
    out_.append(R"({"children":[)");
    // 2 to 6 items, each of 1 or 2 sentences.
    const std::size_t items = 2 + gen_.pick(5);
    for (std::size_t i = 0; i < items; ++i) {
      if (i > 0) out_.push_back(',');
      out_.append(R"({"children":[)");
      inlines(runsOf(v, 1 + gen_.pick(2)));
      out_.append(R"(],"indent":0,"value":)");
      // Items are numbered from 1 in bullet lists as well as numbered ones.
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
    // 30% of bullet and task lists carry the "*" marker.
    if (!numbered && gen_.chance(30)) out_.append(R"(,"$":{"mdListMarker":"*"})");
    out_.push_back('}');
  }

  // A picture adds no text bytes, so the loop in Document goes on until text reaches the target.
  void image() {
    out_.append(R"({"type":"quillmere-image","version":1,"assetId":)");
    json::AppendString(
        out_, fmt::format("{:08x}-{:04x}-4{:03x}-a{:03x}-{:012x}", gen_.next() & 0xFFFFFFFF, gen_.next() & 0xFFFF,
                          gen_.next() & 0xFFF, gen_.next() & 0xFFF, gen_.next() & 0xFFFFFFFFFFFF));
    out_.append(R"(,"altText":""})");
  }

  // A reference, so the Generator must outlive the writer. Every document drawn moves the shared
  // sequence on.
  Generator& gen_;
  std::string out_;
  std::size_t textBytes_ = 0;
};

}  // namespace quillmere::bench
