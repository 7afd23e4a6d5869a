/*
 * Tests MediaTypes tables parsed from text of "type extension..." lines, the standalone
 * ParseMediaType parser, and the shared System table. The first test puts comments, tab and space
 * separators, a CRLF line and a malformed type into one table.
 */
#include "base/media_types.hpp"

#include <gtest/gtest.h>

namespace quillmere {
namespace {

TEST(MediaTypesTest, ReadsBothDirectionsAndKeepsTheFixedPictures) {
  const auto table = MediaTypes::Parse(
      "# comment\n"
      "image/tiff\t\ttiff tif\n"
      "image/jpeg jpeg jpg jpe # trailing comment\n"
      "image/png   xpng\n"
      "text/plain\r\n"
      "not-a-type  zzz\n");
  // Extensions come back with a leading dot and in sorted order, not in the order the line lists
  // them.
  EXPECT_EQ((std::vector<std::string>{".tif", ".tiff"}), table.ExtensionsByType("image/tiff"));
  // The query is parsed like ParseMediaType, so letter case, outer spaces and parameters do not
  // change the lookup.
  EXPECT_EQ((std::vector<std::string>{".jpe", ".jpeg", ".jpg"}), table.ExtensionsByType(" Image/JPEG ; q=1"));
  EXPECT_EQ("image/png", table.TypeByExtension(".png"));  // fixed, though the table omits it
  EXPECT_EQ("image/png", table.TypeByExtension(".xpng"));
  EXPECT_EQ("image/webp", table.TypeByExtension(".webp"));
  EXPECT_EQ("image/tiff", table.TypeByExtension(".TIF"));
  EXPECT_EQ(std::nullopt, table.TypeByExtension(".zzz"));
  // A type line with no extensions yields no entries.
  EXPECT_TRUE(table.ExtensionsByType("text/plain").empty());
  // A parameter without "=" makes the query unparseable, so the lookup finds nothing.
  EXPECT_TRUE(table.ExtensionsByType("image/tiff; broken").empty());
}

TEST(MediaTypesTest, ParsesMediaTypes) {
  const struct {
    std::string in;
    std::optional<std::string> want;
  } cases[] = {
      {"image/PNG", "image/png"},
      {"text/html; charset=\"utf-8\"", "text/html"},
      {"image/svg+xml;", "image/svg+xml"},
      {"image", std::nullopt},
      {"image/", std::nullopt},
      {"/png", std::nullopt},
      {"image/png x", std::nullopt},
      {"image/png; a", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, ParseMediaType(c.in)) << "input: " << c.in;
}

TEST(MediaTypesTest, SystemTableKnowsCommonTypes) {
  const auto& table = MediaTypes::System();
  EXPECT_EQ(".svg", table.ExtensionsByType("image/svg+xml").front());
  EXPECT_EQ("application/octet-stream", table.TypeByExtension(".bin"));
  EXPECT_EQ("image/jpeg", table.TypeByExtension(".jpg"));
}

}  // namespace
}  // namespace quillmere
