/*
 * Tests two behaviours of the file helpers. FollowLinks must turn paths through relative,
 * absolute, dangling and chained links into absolute real paths, and must end on a link loop.
 * WriteAll must show its check the already opened file and leave the contents alone when the check
 * refuses.
 */
#include "base/file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "testing/temp_dir.hpp"

namespace quillmere::file {
namespace {

using testing::ErrorText;

TEST(FileTest, FollowLinksEndsWhereTheLinksLeadAlsoAtNothing) {
  testing::TempDir tmp;
  // Expected paths are built from the canonical folder, so a linked temporary folder cannot make
  // them differ from what FollowLinks returns.
  const std::string dir = std::filesystem::canonical(tmp.path());  // the temporary folder may be a link itself
  std::filesystem::create_directory(dir + "/folder");
  testing::WriteFile(dir + "/folder/file", "");
  ASSERT_EQ(0, symlink("folder", (dir + "/in").c_str()));
  ASSERT_EQ(0, symlink((dir + "/folder/file").c_str(), (dir + "/absolute").c_str()));
  // The target passes through the "in" link to a name that does not exist, so the expected
  // "folder/missing" shows the folder's link resolved and the missing last part kept.
  ASSERT_EQ(0, symlink("in/missing", (dir + "/dangling").c_str()));
  ASSERT_EQ(0, symlink("dangling", (dir + "/chain").c_str()));
  const struct {
    std::string in, out;
  } cases[] = {
      {dir + "/folder/file", dir + "/folder/file"},
      {dir + "/in/file", dir + "/folder/file"},
      {dir + "/absolute", dir + "/folder/file"},
      {dir + "/dangling", dir + "/folder/missing"},
      {dir + "/chain", dir + "/folder/missing"},
      {dir + "/in/../in/new", dir + "/folder/new"},
      {dir + "/in/", dir + "/folder"},
      {dir + "/nowhere/x", dir + "/nowhere/x"},
  };
  // A failed result becomes "", which no expected path equals, so a failure shows up as a mismatch
  // naming the input.
  for (const auto& c : cases) EXPECT_EQ(c.out, FollowLinks(c.in).value_or("")) << "input: " << c.in;

  ASSERT_EQ(0, symlink("loop", (dir + "/loop").c_str()));
  // Only success is checked here, not the path a loop returns.
  EXPECT_TRUE(FollowLinks(dir + "/loop")) << "a loop ends";
}

TEST(FileTest, WriteAllAsksTheCheckAboutTheOpenedFileBeforeTruncatingIt) {
  testing::TempDir dir;
  const std::string file = dir / "file";
  testing::WriteFile(file, "old");
  struct stat before {};
  ASSERT_EQ(0, stat(file.c_str(), &before));
  ino_t seen = 0;
  auto refused = WriteAll(file, "new", 0600, [&](const struct stat& opened) -> Result<void> {
    seen = opened.st_ino;
    return Fail("refused");
  });
  EXPECT_EQ("refused", ErrorText(refused));
  // The check saw the inode of the file stat'd before the write, so it was asked about the
  // existing file; "old" remaining shows the refusal came before truncation.
  EXPECT_EQ(before.st_ino, seen);
  EXPECT_EQ("old", testing::ReadFile(file));

  EXPECT_TRUE(WriteAll(file, "new", 0600, [](const struct stat&) { return Result<void>(); }));
  EXPECT_EQ("new", testing::ReadFile(file));
}

}  // namespace
}  // namespace quillmere::file
