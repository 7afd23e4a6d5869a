/*
 * Checks Join and Clean against lexical cases, including climbing above the root or above a
 * relative start, and checks that Absolute prefixes the working folder.
 */
#include "base/path.hpp"

#include <gtest/gtest.h>

namespace quillmere::path {
namespace {

TEST(PathTest, CleanAndJoinWorkLexically) {
  const struct {
    std::string a, b, want;
  } cases[] = {
      {"/home/u", "quillmere", "/home/u/quillmere"},
      {"/home/u/", "/x//y/", "/home/u/x/y"},
      {"/a/b", "../c", "/a/c"},
      {"/a", "../../..", "/"},
      {"/a/./b", ".", "/a/b"},
      {"a", "../../b", "../b"},
      {"", "x/", "x"},
      {"/d?x#y", "notes.db", "/d?x#y/notes.db"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, Join(c.a, c.b)) << c.a << " + " << c.b;
  EXPECT_EQ(".", Clean(""));
  EXPECT_EQ("/", Clean("//"));
}

TEST(PathTest, AbsoluteJoinsTheWorkingFolder) {
  // Only the suffix is checked because the working folder depends on where the test runs.
  auto abs = Absolute("Notes/../Notes/");
  ASSERT_TRUE(abs);
  EXPECT_TRUE(IsAbsolute(*abs));
  EXPECT_TRUE(abs->ends_with("/Notes")) << *abs;
  EXPECT_EQ("/x", *Absolute("/x/."));
}

}  // namespace
}  // namespace quillmere::path
