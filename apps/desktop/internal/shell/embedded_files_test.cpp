/*
 * Table tests for AppFileName, IsAppUri, MediaTypeOf and FindFile. Each case names one URI or file
 * name and the exact result it must give.
 */
#include "shell/embedded_files.hpp"

#include <gtest/gtest.h>

namespace quillmere::shell {
namespace {

TEST(EmbeddedFilesTest, AppFileNameTakesThePathOfTheAppOriginOnly) {
  struct Case {
    std::string_view uri;
    std::optional<std::string> name;
  };
  // "app.example" and "app@host" begin with the same text as the origin and must still be refused.
  // The "../" and "%69" cases show that a path goes through unchanged, with no decoding or
  // normalising.
  const Case cases[] = {
      {"quillmere://app/index.html", "index.html"},
      {"quillmere://app/", "index.html"},
      {"quillmere://app", "index.html"},
      {"quillmere://app/assets/index-1a2b.js", "assets/index-1a2b.js"},
      {"quillmere://app/logo.png?v=2#top", "logo.png"},
      {"quillmere://app/assets/../index.html", "assets/../index.html"},  // matches no embedded name
      {"quillmere://app/%69ndex.html", "%69ndex.html"},                  // not decoded
      {"quillmere://app.example/index.html", std::nullopt},
      {"quillmere://app@host/index.html", std::nullopt},
      {"quillmere://other/index.html", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"https://app/index.html", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.name, AppFileName(c.uri)) << "uri: " << c.uri;
    // Each case also checks that IsAppUri accepts exactly the URIs for which AppFileName gives a
    // name.
    EXPECT_EQ(c.name.has_value(), IsAppUri(c.uri)) << "uri: " << c.uri;
  }
}

TEST(EmbeddedFilesTest, MediaTypesFollowTheExtension) {
  struct Case {
    std::string_view name;
    std::string_view type;
  };
  const Case cases[] = {
      {"index.html", "text/html"},
      {"assets/index-1a2b.js", "text/javascript"},
      {"assets/style-9f.css", "text/css"},
      {"logo.png", "image/png"},
      {"LOGO.PNG", "image/png"},
      {"assets/icon.svg", "image/svg+xml"},
      {"assets/face.woff2", "font/woff2"},
      {"manifest.json", "application/json"},
      {"assets/data.bin", "application/octet-stream"},
      {"assets.d/README", "application/octet-stream"},
      {"noextension", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.type, MediaTypeOf(c.name)) << "name: " << c.name;
}

TEST(EmbeddedFilesTest, FindFileMatchesWholeNamesOnly) {
  const EmbeddedFile files[] = {
      {"assets/index.js", "console.log(1)"},
      {"index.html", std::string_view("<!doctype html>\0x", 17)},
  };
  const EmbeddedFile* index = FindFile(files, "index.html");
  ASSERT_NE(nullptr, index);
  EXPECT_EQ(17u, index->bytes.size());  // bytes after a NUL are kept
  EXPECT_EQ("console.log(1)", FindFile(files, "assets/index.js")->bytes);
  // Matching is on the whole name, so a suffix of "assets/index.js" does not match.
  EXPECT_EQ(nullptr, FindFile(files, "index.js"));
  // FindFile does not strip a leading slash; that is AppFileName's job.
  EXPECT_EQ(nullptr, FindFile(files, "/index.html"));
  EXPECT_EQ(nullptr, FindFile(files, ""));
}

}  // namespace
}  // namespace quillmere::shell
