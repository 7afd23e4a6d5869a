#include "base/base64.hpp"

#include <gtest/gtest.h>

#include "testing/temp_dir.hpp"

namespace quillmere::base64 {
namespace {

TEST(Base64Test, EncodesWithPadding) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {std::string("\xFB\xFF\x00", 3), "+/8A"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    Encode(out, c.in);
    EXPECT_EQ("x" + c.want, out);
  }
}

TEST(Base64Test, DecodesWhatItEncodes) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>(i * 37));
  for (std::size_t n : {0u, 1u, 2u, 3u, 998u, 999u, 1000u}) {
    std::string text;
    Encode(text, std::string_view(bytes).substr(0, n));
    auto back = Decode(text);
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(bytes.substr(0, n), *back) << n;
  }
}

TEST(Base64Test, SkipsLineBreaksAnywhere) {
  EXPECT_EQ("foobar", *Decode("Zm9v\nYmFy\r\n"));
  EXPECT_EQ("foob", *Decode("Z\rm9\nvY\ng=\n=\n"));
  EXPECT_EQ("", *Decode("\n\r\n"));
  EXPECT_EQ("fo", *Decode("Zm9=")) << "padding bits need not be zero";
}

TEST(Base64Test, ReportsTheOffendingPosition) {
  const struct {
    std::string in;
    std::size_t at;
  } cases[] = {
      {"Zm9", 0},          // incomplete last group: where it begins
      {"Zm9vY", 4},
      {"Zm9vYmE", 4},
      {"Zm9v!mFy", 4},     // character outside the alphabet
      {"Zm 9v", 2},
      {"Zm9vY===", 5},     // padding too early in the group
      {"Z===", 1},
      {"=Zm9", 0},
      {"Zg=", 0},          // "==" expected, input ended: an incomplete last group
      {"QUJDRA=", 4},
      {"QUJD\nRA=\n", 5},
      {"Zg=x", 2},         // "==" expected, something else came
      {"Zg==Zg==", 4},     // data after the padding
      {"Zm8=\nx", 5},
      {"Zm\n9", 0},        // a newline inside the group does not move its start
      {"Zm9v\n\nZm", 6},
      {"-_8A", 0},         // the URL alphabet is not the standard one
  };
  for (const auto& c : cases) {
    EXPECT_EQ("illegal base64 data at input byte " + std::to_string(c.at), testing::ErrorText(Decode(c.in)))
        << "input: " << c.in;
  }
}

}  // namespace
}  // namespace quillmere::base64
