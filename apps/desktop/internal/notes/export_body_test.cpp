#include "export_body.hpp"

#include <gtest/gtest.h>

#include <random>

#include "testing/editor_documents.hpp"
#include "testing/literal_export.hpp"

namespace quillmere::notes {
namespace {

TEST(ExportMarkdownTest, ListsRenderAsOnWholeStrings) {
  std::mt19937_64 rng(20261212);
  for (int i = 0; i < 400; ++i) {
    testing::DocumentShape shape;
    shape.targetBytes = 200 + rng() % 3000;
    shape.oddities = i % 2 == 1;
    if (i % 5 == 0) shape.listDepth = 1 + static_cast<int>(rng() % 8);
    const std::string body = testing::GeneratedDocument(rng, shape);
    const auto want = testing::LiteralBodyMarkdown(body);
    const auto root = parseExportDoc(body);
    ASSERT_EQ(want.has_value(), root.has_value()) << "body: " << body;
    if (!root) continue;
    std::string got;
    lexicalToMarkdown(*root, 0, got);
    ASSERT_EQ(*want, got) << "body: " << body;
  }
}

}  // namespace
}  // namespace quillmere::notes
