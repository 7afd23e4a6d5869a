#include "export_html_context.hpp"

#include <gtest/gtest.h>

#include <random>

#include "testing/editor_documents.hpp"
#include "testing/literal_export.hpp"

namespace quillmere::notes {
namespace {

// Resolves the asset ids that start with "00000000"; fails for the others.
Result<std::string> fakeImages(std::string_view assetId) {
  if (assetId.starts_with("00000000")) return "data:image/png;base64,iVBORw0KGgo=";
  if (assetId.starts_with("00000001")) return std::string();
  return Fail("asset not found");
}

TEST(ExportHTMLTest, OneDecodeRendersAsEveryNodeDecodedOnItsOwn) {
  std::mt19937_64 rng(20261211);
  for (int i = 0; i < 400; ++i) {
    testing::DocumentShape shape;
    shape.targetBytes = 200 + rng() % 3000;
    shape.oddities = i % 2 == 1;
    const std::string body = testing::GeneratedDocument(rng, shape);
    const auto want = testing::LiteralBodyHTML(body, fakeImages);
    const auto got = lexicalBodyToHTML(body, fakeImages);
    ASSERT_EQ(want, got) << "body: " << body;
  }
}

}  // namespace
}  // namespace quillmere::notes
