#pragma once

// Generated stores for the benchmarks: notes shaped like the editor's, with
// titles, dates, pins, trash and participants, written straight into a
// store's tables.

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/error.hpp"
#include "notes/store_list.hpp"
#include "sqlite/sqlite.hpp"
#include "testing/editor_documents.hpp"

namespace quillmere::bench {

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

struct StoreStats {
  std::size_t listed = 0;  // notes outside the trash
  std::uint64_t bodyBytes = 0;
  std::uint64_t fileBytes = 0;
};

// Fills the store with n notes in one transaction, straight into its
// tables: 2% in the trash, 5% pinned, a third with 1 to 3 participants.
inline Result<StoreStats> fill(sqlite::Pool& db, std::size_t n) {
  std::mt19937_64 rng(0x5EED0000 + n);
  StoreStats stats;
  const auto& languages = testing::Languages();

  std::vector<std::string> names;
  for (auto first : kFirstNames) {
    for (auto last : kLastNames) names.push_back(fmt::format("{} {}", first, last));
  }

  auto filled = db.WriteTransaction([&](sqlite::Connection& conn) -> Result<void> {
    const TimePoint start{1609459200, 0};  // 2021-01-01
    auto uuid = [&](std::uint64_t kind, std::size_t i) {
      return fmt::format("{:08x}-{:04x}-4{:03x}-8{:03x}-{:012x}", kind, i >> 16 & 0xFFFF, i >> 4 & 0xFFF,
                         rng() & 0xFFF, rng() & 0xFFFFFFFFFFFF);
    };
    std::vector<std::string> participantIDs;
    for (std::size_t i = 0; i < names.size(); ++i) {
      participantIDs.push_back(uuid(0xFACE, i));
      auto inserted = conn.Run("insert participant", "INSERT INTO participants (id, name, created_at) VALUES (?, ?, ?)",
                               participantIDs.back(), names[i], FormatTimestamp(start));
      if (!inserted) return std::unexpected(inserted.error());
    }

    for (std::size_t i = 0; i < n; ++i) {
      const testing::Vocabulary& primary = languages[testing::Pick(rng, 10) < 9 ? testing::Pick(rng, 4) : 4];
      const std::string id = uuid(0xA0000000 + i / 65536, i);
      const TimePoint created{start.seconds + static_cast<std::int64_t>(testing::Pick(rng, 4 * 365 * 86400)),
                              static_cast<std::int32_t>(testing::Pick(rng, 1000) * 1000000)};
      const std::string createdAt = FormatTimestamp(created);
      const std::string noteDate =
          testing::Chance(rng, 3) ? std::string()
                        : FormatTimestamp({created.seconds - static_cast<std::int64_t>(testing::Pick(rng, 86400)), 0});
      const bool trashed = testing::Chance(rng, 2);
      const std::string deletedAt = trashed ? FormatTimestamp({created.seconds + 86400, 0}) : std::string();
      std::string title;
      if (testing::Chance(rng, 85))
        title = fmt::format("{} {}", kTitleTopics[testing::Pick(rng, std::size(kTitleTopics))], 1 + testing::Pick(rng, 60));
      testing::Nodes blocks =
          testing::GeneratedBlocks(rng, {.targetTextBytes = 1024 + testing::Pick(rng, 3073), .language = &primary});
      if (testing::Chance(rng, 10)) {
        blocks.push_back(testing::ParagraphNode({testing::TextNode(fmt::format("The {} was checked.", kDeepMarker))}));
      }
      const std::string body = testing::DocumentOf(blocks);
      stats.bodyBytes += body.size();
      stats.listed += trashed ? 0 : 1;

      auto inserted = conn.Run("insert note",
                               "INSERT INTO notes (id, created_at, updated_at, title, body, is_pinned, note_date, "
                               "deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                               id, createdAt, createdAt, title, body, std::int64_t{testing::Chance(rng, 5) ? 1 : 0}, noteDate,
                               deletedAt);
      if (!inserted) return std::unexpected(inserted.error());

      if (testing::Pick(rng, 3) == 0) {
        const std::size_t count = 1 + testing::Pick(rng, 3);
        const std::size_t from = testing::Pick(rng, participantIDs.size());
        for (std::size_t k = 0; k < count; ++k) {
          // Seven apart, so no note gets one twice.
          auto linked = conn.Run("link participant",
                                 "INSERT INTO note_participants (note_id, participant_id) VALUES (?, ?)", id,
                                 participantIDs[(from + k * 7) % participantIDs.size()]);
          if (!linked) return std::unexpected(linked.error());
        }
      }
    }
    return {};
  });
  if (!filled) return Wrap("fill store", filled.error());
  // Everything into the database file, so its size tells.
  auto checkpointed = db.Write(
      [](sqlite::Connection& conn) { return conn.Exec("checkpoint", "PRAGMA wal_checkpoint(TRUNCATE)"); });
  if (!checkpointed) return std::unexpected(checkpointed.error());
  std::error_code ec;
  stats.fileBytes = std::filesystem::file_size(db.path(), ec);
  return stats;
}

// The list's own statement stepped to the end on one thread, every column
// of every row read as text: the rows that the list reads, without building
// them. (The list reads the same rows in ranges on several threads.)
inline Result<std::size_t> bareListRead(sqlite::Pool& db, std::uint64_t& checksum) {
  std::size_t rows = 0;
  auto read = db.Read("bare read", notes::listStatement("all"), [&](const sqlite::Row& row) {
    ++rows;
    for (int c = 0; c < 8; ++c) {
      const std::string_view text = row.Text(c);
      if (!text.empty()) checksum += static_cast<unsigned char>(text.back());
    }
  });
  if (!read) return std::unexpected(read.error());
  return rows;
}

}  // namespace quillmere::bench
