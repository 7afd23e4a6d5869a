/*
 * Tests StoredAnswers' slicing, taking, dropping and clearing, and AsciiJson's escapes, with texts
 * chosen so that characters straddle slice ends and answers are read out of order.
 */
#include "shell/stored_answers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillmere::shell {
namespace {

TEST(StoredAnswersTest, SlicesEndOnWholeCharactersAndJoinToTheText) {
  // Seven bytes a round: "a", "é" in two and "😀" in four, so that a
  // character straddles the slice ends.
  std::string text;
  while (text.size() < 3 * StoredAnswers::kSliceSize) text += "a\xC3\xA9\xF0\x9F\x98\x80";
  // The text is 449390 rounds, 3145730 bytes, the first whole number of rounds reaching three
  // slice sizes.
  StoredAnswers answers;
  const std::string id = answers.Keep(text);

  std::string joined;
  int slices = 0;
  for (;;) {
    std::optional<std::string> slice = answers.NextSlice(id);
    ASSERT_TRUE(slice.has_value());
    if (slice->empty()) break;
    ASSERT_LE(slice->size(), StoredAnswers::kSliceSize);
    if (slices == 0) {
      // Offset 1048576 is byte four of a round, inside the emoji, so the first slice backs off to
      // 1048575 bytes.
      EXPECT_LT(slice->size(), StoredAnswers::kSliceSize) << "the first slice ends early";
    }
    EXPECT_NE(static_cast<unsigned char>(slice->front()) & 0xC0, 0x80) << "slice " << slices << " starts mid-character";
    joined += *slice;
    ++slices;
  }
  EXPECT_EQ(joined, text);
  // Slices end at 1048575, 2097151 (on an 'a') and 3145726 (backed off one), leaving 4 bytes for a
  // fourth.
  EXPECT_EQ(slices, 4);
  EXPECT_FALSE(answers.NextSlice(id).has_value()) << "forgotten once all was taken";
}

TEST(StoredAnswersTest, TakeAndDropForgetTheAnswer) {
  StoredAnswers answers;
  const std::string taken = answers.Keep("[1]");
  const std::string dropped = answers.Keep("[2]");
  EXPECT_EQ(answers.Take(taken), "[1]");
  EXPECT_FALSE(answers.Take(taken).has_value());
  answers.Drop(dropped);
  EXPECT_FALSE(answers.NextSlice(dropped).has_value());
  EXPECT_FALSE(answers.Take("no such answer").has_value());
}

TEST(StoredAnswersTest, KeepsEveryAnswerUntilTakenOrThePageIsGone) {
  // Eight pictures of a note opening at once, each read in slices, the first
  // asked for last.
  StoredAnswers answers;
  std::vector<std::string> ids;
  // Each answer is one byte over a slice, so it takes two slices before the empty one.
  for (int i = 0; i < 8; ++i) ids.push_back(answers.Keep(std::string(StoredAnswers::kSliceSize + 1, 'a' + i)));
  // Reading from last to first shows that draining one answer leaves the others kept.
  for (int i = 7; i >= 0; --i) {
    std::string joined;
    // Stops on nothing as well as on the empty slice, so an unknown name cannot loop forever.
    for (std::optional<std::string> slice; (slice = answers.NextSlice(ids[i])) && !slice->empty();) joined += *slice;
    EXPECT_EQ(joined, std::string(StoredAnswers::kSliceSize + 1, 'a' + i)) << "answer " << i;
  }

  const std::string oldPage = answers.Keep("[1]");
  answers.Clear();
  EXPECT_FALSE(answers.NextSlice(oldPage).has_value());
  EXPECT_FALSE(answers.Take(oldPage).has_value());
}

TEST(AsciiJsonTest, EscapesEveryCharacterOutsideAscii) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {R"({"a":"plain"})", R"({"a":"plain"})"},
      {"[\"caf\xC3\xA9\"]", R"(["caf\u00e9"])"},
      {"[\"\xE2\x82\xAC\"]", R"(["\u20ac"])"},
      {"[\"\xF0\x9F\x98\x80!\"]", R"(["\ud83d\ude00!"])"},
      {"[\"\xEF\xBF\xBF\xF4\x8F\xBF\xBF\"]", R"(["\uffff\udbff\udfff"])"},
  };
  // The last case pairs U+FFFF, the highest single escape, with U+10FFFF, the highest pair.
  for (const auto& c : cases) EXPECT_EQ(AsciiJson(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quillmere::shell
