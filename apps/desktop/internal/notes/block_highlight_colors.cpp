/*
 * Keeps block highlight colours in the block_highlight_colors table. Names are trimmed and
 * length-checked, and colours are normalised to upper-case #RRGGBB.
 * seedDefaultBlockHighlightColors inserts six defaults through FillIfEmpty, and
 * ResetBlockHighlightColors deletes every row and calls it again. New colours go after the highest
 * stored order, and updates change name and colours but keep the stored order. Listing returns
 * rows by order, then by creation time.
 */
#include "notes/block_highlight_colors.hpp"

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "notes/store.hpp"
#include "sqlite/sqlite.hpp"

namespace quillmere::notes {
namespace {

struct DefaultColor {
  std::string_view id, name, backgroundColor, color;
  std::int64_t sortOrder;
};

// The defaults pass through the same validation as user input before they are inserted, so a
// malformed entry here makes seeding fail.
constexpr DefaultColor kDefaultBlockHighlightColors[] = {
    {"yellow", "Yellow", "#FEF3C7", "#78350F", 0}, {"green", "Green", "#D1FAE5", "#064E3B", 1},
    {"blue", "Blue", "#DBEAFE", "#1E3A8A", 2},     {"pink", "Pink", "#FCE7F3", "#831843", 3},
    {"orange", "Orange", "#FFEDD5", "#7C2D12", 4}, {"gray", "Gray", "#F3F4F6", "#1F2937", 5},
};

// The placeholder order is insertColor's argument order: id, name, background, text colour, sort
// order, timestamp.
constexpr std::string_view kInsert =
    "INSERT INTO block_highlight_colors (id, name, background_color, color, sort_order, created_at) "
    "VALUES (?, ?, ?, ?, ?, ?)";

// Unlike the validation failures in this file, this error is tagged with ErrorCode::kNotFound.
std::unexpected<Error> colorNotFound() { return Fail("block highlight color not found", ErrorCode::kNotFound); }

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The name, then the background colour, then the text colour, checked in
// this order; the first error passes unchanged.
Result<BlockHighlightColor> validatedColor(std::string id, std::string_view name, std::string_view background,
                                           std::string_view color, std::int64_t sortOrder) {
  // The sortOrder argument is passed through without any check.
  auto validName = validateBlockHighlightColorName(name);
  if (!validName) return std::unexpected(validName.error());
  auto validBackground = normalizeHexColor(background);
  if (!validBackground) return std::unexpected(validBackground.error());
  auto validColor = normalizeHexColor(color);
  if (!validColor) return std::unexpected(validColor.error());
  return BlockHighlightColor{std::move(id), std::move(*validName), std::move(*validBackground),
                             std::move(*validColor), sortOrder};
}

// Db is anything with a Run(label, sql, args...) that returns a Result: seeding passes a
// connection, and Create passes the pool. The affected-row count is discarded.
template <typename Db>
Result<void> insertColor(Db& db, std::string_view label, const BlockHighlightColor& c, std::string_view createdAt) {
  auto inserted = db.Run(label, kInsert, c.id, c.name, c.backgroundColor, c.color, c.sortOrder, createdAt);
  if (!inserted) return std::unexpected(inserted.error());
  return {};
}

}  // namespace

// Example: " #fef3c7 " trims to "#fef3c7" and returns "#FEF3C7", while "#FEF3C" has only six
// characters and fails. The error quotes the value as it was before trimming.
Result<std::string> normalizeHexColor(std::string_view value) {
  const std::string_view trimmed = text::Trim(value);
  bool valid = trimmed.size() == 7 && trimmed[0] == '#';
  for (std::size_t i = 1; valid && i < 7; ++i) valid = isHex(trimmed[i]);
  if (!valid) return Fail(fmt::format("invalid color {}: expected #RRGGBB", text::Quote(value)));
  std::string out(trimmed);
  for (char& c : out) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

Result<std::string> validateBlockHighlightColorName(std::string_view name) {
  const std::string_view trimmed = text::Trim(name);
  if (trimmed.empty()) return Fail("color name must not be empty");
  // The length is counted in code points, so accented letters count once each, not by their bytes;
  // the trimmed name is what gets stored.
  if (text::CodePointCount(trimmed) > kMaxColorNameLength) {
    return Fail(fmt::format("color name exceeds {} characters", kMaxColorNameLength));
  }
  return std::string(trimmed);
}

Result<void> seedDefaultBlockHighlightColors(sqlite::Pool& db) {
  return db.FillIfEmpty("block_highlight_colors", [](sqlite::Connection& conn) -> Result<void> {
    // All seeded rows share one timestamp, so their created_at values tie and sort_order alone
    // orders them.
    const std::string now = NowTimestamp();
    for (const DefaultColor& d : kDefaultBlockHighlightColors) {
      auto background = normalizeHexColor(d.backgroundColor);
      if (!background) return std::unexpected(background.error());
      auto color = normalizeHexColor(d.color);
      if (!color) return std::unexpected(color.error());
      auto name = validateBlockHighlightColorName(d.name);
      if (!name) return std::unexpected(name.error());
      const BlockHighlightColor row{std::string(d.id), *name, *background, *color, d.sortOrder};
      auto inserted = insertColor(conn, fmt::format("seed block highlight color {}", d.id), row, now);
      if (!inserted) return inserted;
    }
    return {};
  });
}

Result<std::vector<BlockHighlightColor>> Store::ListBlockHighlightColors() {
  // The enum values are the SELECT column positions and must follow its order.
  enum Column { kId, kName, kBackgroundColor, kColor, kSortOrder };
  std::vector<BlockHighlightColor> colors;
  auto read = db_->Read({"list block highlight colors", "iterate block highlight colors"},
                        "SELECT id, name, background_color, color, sort_order\n"
                        "FROM block_highlight_colors\n"
                        "ORDER BY sort_order ASC, created_at ASC",
                        [&](const sqlite::Row& row) {
                          colors.push_back({std::string(row.Text(kId)), std::string(row.Text(kName)),
                                            std::string(row.Text(kBackgroundColor)), std::string(row.Text(kColor)),
                                            row.Int(kSortOrder)});
                        });
  if (!read) return std::unexpected(read.error());
  return colors;
}

Result<BlockHighlightColor> Store::CreateBlockHighlightColor(const BlockHighlightColorInput& input) {
  // The id is trimmed, and validation gets 0 as a placeholder order that is replaced below.
  auto created = validatedColor(std::string(text::Trim(input.id)), input.name, input.backgroundColor, input.color, 0);
  if (!created) return created;
  // A blank id gets a new UUID; a given id is stored as trimmed.
  if (created->id.empty()) created->id = NewUuid();

  // The maximum of no rows is NULL: the first colour gets 0.
  auto next = db_->ReadOne("max sort_order", "SELECT MAX(sort_order) FROM block_highlight_colors",
                           [](const sqlite::Row& row) {
                             // With orders 0 to 5 stored, MAX is 5 and the new colour gets 6.
                             return row.IsNull(sqlite::kOnlyColumn) ? 0 : row.Int(sqlite::kOnlyColumn) + 1;
                           });
  if (!next) return std::unexpected(next.error());
  created->sortOrder = *next;
  auto inserted = insertColor(*db_, "create block highlight color", *created, NowTimestamp());
  if (!inserted) return std::unexpected(inserted.error());
  return created;
}

Result<BlockHighlightColor> Store::UpdateBlockHighlightColor(const BlockHighlightColor& input) {
  std::string id(text::Trim(input.id));
  if (id.empty()) return Fail("color id is required");
  auto updated = validatedColor(std::move(id), input.name, input.backgroundColor, input.color, 0);
  if (!updated) return updated;

  auto changed = db_->Run("update block highlight color",
                          "UPDATE block_highlight_colors SET name = ?, background_color = ?, color = ? WHERE id = ?",
                          updated->name, updated->backgroundColor, updated->color, updated->id);
  if (!changed) return std::unexpected(changed.error());
  // Run's result is the number of changed rows; zero means no row has this id.
  if (*changed == 0) return colorNotFound();

  // The stored order stays; the caller's is ignored.
  auto sortOrder = db_->ReadOne("read sort_order", "SELECT sort_order FROM block_highlight_colors WHERE id = ?",
                                [](const sqlite::Row& row) { return row.Int(sqlite::kOnlyColumn); }, updated->id);
  if (!sortOrder) return std::unexpected(sortOrder.error());
  updated->sortOrder = *sortOrder;
  return updated;
}

Result<void> Store::DeleteBlockHighlightColor(std::string_view rawId) {
  const std::string_view id = text::Trim(rawId);
  // The id is trimmed first, so a blank id fails without touching the database.
  if (id.empty()) return Fail("color id is required");
  auto changed = db_->Run("delete block highlight color", "DELETE FROM block_highlight_colors WHERE id = ?", id);
  if (!changed) return std::unexpected(changed.error());
  if (*changed == 0) return colorNotFound();
  return {};
}

Result<void> Store::ResetBlockHighlightColors() {
  auto cleared = db_->Run("clear block highlight colors", "DELETE FROM block_highlight_colors");
  if (!cleared) return std::unexpected(cleared.error());
  // After every row is deleted the table is empty, so seeding inserts the six defaults again with
  // orders 0 to 5.
  return seedDefaultBlockHighlightColors(*db_);
}

}  // namespace quillmere::notes
