/*
 * Checks the highlight palette as Store exposes it: seeding of a fresh or emptied database,
 * creating, updating, deleting and resetting colours, and the texts and order of validation
 * errors. Each test gets a store from the StoreTest fixture, whose reopen() opens the same
 * database again. kDefaults is the expected seeded list that several tests compare against.
 */
#include "notes/block_highlight_colors.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "notes/store.hpp"
#include "testing/store_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere::notes {
namespace {

using testing::ErrorText;

// Ids are lower-case and colours upper-case hex, with sortOrder 0 to 5 in list order; the vectors
// compare element by element, so listing must return colours in sortOrder.
const std::vector<BlockHighlightColor> kDefaults = {
    {"yellow", "Yellow", "#FEF3C7", "#78350F", 0}, {"green", "Green", "#D1FAE5", "#064E3B", 1},
    {"blue", "Blue", "#DBEAFE", "#1E3A8A", 2},     {"pink", "Pink", "#FCE7F3", "#831843", 3},
    {"orange", "Orange", "#FFEDD5", "#7C2D12", 4}, {"gray", "Gray", "#F3F4F6", "#1F2937", 5},
};

using PaletteTest = testing::StoreTest;

TEST_F(PaletteTest, FreshDatabaseHoldsTheSixDefaults) { EXPECT_EQ(kDefaults, *store->ListBlockHighlightColors()); }

TEST_F(PaletteTest, CreateTrimsNormalisesAndAppends) {
  // A blank id yields a generated one, and id, name and both colours are trimmed, with hex letters
  // upper-cased ("#a7f3d0" becomes "#A7F3D0").
  auto mint = store->CreateBlockHighlightColor({"", " Mint ", " #a7f3d0 ", "#064e3b"});
  ASSERT_TRUE(mint) << mint.error().text();
  EXPECT_TRUE(std::regex_match(mint->id, std::regex("[0-9a-f-]{36}")));
  // A new colour goes after the largest sortOrder: the defaults hold 0 to 5, so Mint gets 6 and
  // the next colour 7.
  EXPECT_EQ((BlockHighlightColor{mint->id, "Mint", "#A7F3D0", "#064E3B", 6}), *mint);
  EXPECT_EQ(*mint, store->ListBlockHighlightColors()->back());

  auto custom = store->CreateBlockHighlightColor({" custom ", "C", "#000000", "#FFFFFF"});
  ASSERT_TRUE(custom);
  EXPECT_EQ("custom", custom->id);
  EXPECT_EQ(7, custom->sortOrder);
  // A reused id is not checked beforehand; the database's UNIQUE error comes back prefixed with
  // the operation's name.
  EXPECT_EQ("create block highlight color: constraint failed: UNIQUE constraint failed: "
            "block_highlight_colors.id (1555)",
            ErrorText(store->CreateBlockHighlightColor({"custom", "C", "#000000", "#FFFFFF"})));
}

TEST_F(PaletteTest, CreateOnAnEmptyPaletteStartsAtZero) {
  for (const auto& c : kDefaults) ASSERT_TRUE(store->DeleteBlockHighlightColor(c.id));
  // With no rows left, the first new colour takes sortOrder 0, not one past the deleted defaults.
  EXPECT_EQ(0, store->CreateBlockHighlightColor({"", "A", "#000000", "#000000"})->sortOrder);
}

// Name checks run before colour checks, and the background before the text colour: each failing
// case below also holds a later field that would fail.
TEST_F(PaletteTest, ValidationOrderAndTexts) {
  std::string name80;
  for (int i = 0; i < 80; ++i) name80 += "\xC3\xA9";  // é as one code point
  // 80 two-byte characters, 160 bytes, still pass, so the limit counts code points; one more
  // character fails.
  EXPECT_TRUE(store->CreateBlockHighlightColor({"", name80, "#000000", "#000000"}));
  // Error texts quote the value as given, before trimming (" #GGGGGG"), with a control character
  // such as LF written escaped.
  const struct {
    BlockHighlightColorInput in;
    std::string want;
  } cases[] = {
      {{"", name80 + "\xC3\xA9", "#000000", "#000000"}, "color name exceeds 80 characters"},
      {{"", "  ", "bad", "bad"}, "color name must not be empty"},
      {{"", "X", "#FFF", "bad"}, R"(invalid color "#FFF": expected #RRGGBB)"},
      {{"", "X", "FFFFFF", "#000000"}, R"(invalid color "FFFFFF": expected #RRGGBB)"},
      {{"", "X", " #GGGGGG", "#000000"}, R"(invalid color " #GGGGGG": expected #RRGGBB)"},
      {{"", "X", "#000000", "#12345\n"}, R"(invalid color "#12345\n": expected #RRGGBB)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, ErrorText(store->CreateBlockHighlightColor(c.in))) << c.want;
}

TEST_F(PaletteTest, UpdateKeepsTheStoredSortOrder) {
  // The id is trimmed and the sortOrder passed in (0) is ignored, so blue keeps its stored 2.
  auto updated = store->UpdateBlockHighlightColor({" blue ", " Sky ", "#bfdbfe", "#1e3a8a", 0});
  ASSERT_TRUE(updated) << updated.error().text();
  EXPECT_EQ((BlockHighlightColor{"blue", "Sky", "#BFDBFE", "#1E3A8A", 2}), *updated);
  EXPECT_TRUE(store->UpdateBlockHighlightColor(*updated));  // unchanged values still count as changed
  EXPECT_EQ("block highlight color not found",
            ErrorText(store->UpdateBlockHighlightColor({"nope", "N", "#000000", "#000000", 0})));
  // A blank id fails before the name and colours are checked, though they are blank too.
  EXPECT_EQ("color id is required", ErrorText(store->UpdateBlockHighlightColor({" ", "", "", "", 0})));
  // Index 2 is blue's place by sortOrder, so this shows the rename was stored.
  EXPECT_EQ("Sky", store->ListBlockHighlightColors()->at(2).name);
}

TEST_F(PaletteTest, DeleteNeedsAnExistingId) {
  EXPECT_EQ("color id is required", ErrorText(store->DeleteBlockHighlightColor("  ")));
  // Lookup is by exact id: "Yellow" is only the default's name.
  EXPECT_EQ("block highlight color not found", ErrorText(store->DeleteBlockHighlightColor("Yellow")));
  // The id is trimmed first, so " yellow " removes the default.
  EXPECT_TRUE(store->DeleteBlockHighlightColor(" yellow "));
  EXPECT_EQ(5u, store->ListBlockHighlightColors()->size());
}

// Seeding happens at opening and only for an empty palette.
TEST_F(PaletteTest, EmptiedPaletteIsSeededAgainAtTheNextOpening) {
  for (const auto& c : kDefaults) ASSERT_TRUE(store->DeleteBlockHighlightColor(c.id));
  reopen();
  EXPECT_EQ(kDefaults, *store->ListBlockHighlightColors());

  for (std::size_t i = 0; i < 5; ++i) ASSERT_TRUE(store->DeleteBlockHighlightColor(kDefaults[i].id));
  reopen();
  // One remaining colour is enough to block seeding; gray keeps its sortOrder 5.
  EXPECT_EQ(std::vector<BlockHighlightColor>{kDefaults[5]}, *store->ListBlockHighlightColors());
}

TEST_F(PaletteTest, ResetReplacesEverythingByTheDefaults) {
  ASSERT_TRUE(store->CreateBlockHighlightColor({"", "Mint", "#A7F3D0", "#064E3B"}));
  ASSERT_TRUE(store->DeleteBlockHighlightColor("pink"));
  // Reset drops custom colours and brings back deleted defaults with their original ids and
  // orders.
  ASSERT_TRUE(store->ResetBlockHighlightColors());
  EXPECT_EQ(kDefaults, *store->ListBlockHighlightColors());
}

}  // namespace
}  // namespace quillmere::notes
