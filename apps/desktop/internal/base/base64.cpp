/*
 * Encodes bytes to padded standard base64 and decodes it back, with a reverse map built from the
 * alphabet at compile time. Decode reads groups of four symbols, skips line breaks, checks where
 * padding stands and reports the byte position of the first fault.
 */
#include "base/base64.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

namespace quillmere::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeDecodeMap() {
  std::array<std::uint8_t, 256> map{};
  for (auto& v : map) v = kInvalid;
  // Every byte outside the alphabet keeps kInvalid, so "=" and newlines fall through to Decode's
  // slower checks.
  for (std::uint8_t i = 0; i < 64; ++i) map[static_cast<unsigned char>(kAlphabet[i])] = i;
  return map;
}
constexpr auto kDecodeMap = makeDecodeMap();

std::unexpected<Error> corrupt(std::size_t at) {
  return Fail(fmt::format("illegal base64 data at input byte {}", at));
}

bool isNewline(char c) { return c == '\n' || c == '\r'; }

}  // namespace

void Encode(std::string& out, std::string_view bytes) {
  const std::size_t start = out.size();
  // The output is sized once, and the loops then write through a raw pointer after what out
  // already held.
  out.resize(start + EncodedSize(bytes.size()));
  char* dst = out.data() + start;
  const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  for (; n >= 3; n -= 3, src += 3) {
    // Three bytes make 24 bits, which split into four 6-bit indexes: "foo" gives "Zm9v".
    const std::uint32_t v = (std::uint32_t{src[0]} << 16) | (std::uint32_t{src[1]} << 8) | src[2];
    *dst++ = kAlphabet[v >> 18];
    *dst++ = kAlphabet[(v >> 12) & 0x3F];
    *dst++ = kAlphabet[(v >> 6) & 0x3F];
    *dst++ = kAlphabet[v & 0x3F];
  }
  // Leftover bytes are zero-extended: one byte ("f") gives two symbols and "==", two bytes ("fo")
  // give three symbols and "=".
  if (n > 0) {
    std::uint32_t v = std::uint32_t{src[0]} << 16;
    if (n == 2) v |= std::uint32_t{src[1]} << 8;
    *dst++ = kAlphabet[v >> 18];
    *dst++ = kAlphabet[(v >> 12) & 0x3F];
    *dst++ = n == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
    *dst++ = '=';
  }
}

Result<std::string> Decode(std::string_view src) {
  std::string out;
  out.reserve(src.size() / 4 * 3);
  std::size_t si = 0;
  // One group of four characters at a time; newlines are skipped inside a
  // group too, and positions count them.
  while (si < src.size()) {
    std::uint8_t group[4];
    std::size_t len = 4;
    std::size_t groupStart = si;
    for (std::size_t j = 0; j < 4; ++j) {
      if (si == src.size()) {
        if (j == 0) return out;  // only newlines were left
        return corrupt(groupStart);
      }
      const char in = src[si++];
      const std::uint8_t value = kDecodeMap[static_cast<unsigned char>(in)];
      if (value != kInvalid) {
        // The group starts at its first real symbol, so newlines before it move the reported
        // position: "Zm9v\n\nZm" fails at 6.
        if (j == 0) groupStart = si - 1;
        group[j] = value;
        continue;
      }
      if (isNewline(in)) {
        // Undoes the loop's step so that the next symbol fills this slot.
        --j;
        continue;
      }
      if (in != '=') return corrupt(si - 1);
      // Padding: only after two or three characters, and only at the end.
      if (j < 2) return corrupt(si - 1);
      if (j == 2) {
        while (si < src.size() && isNewline(src[si])) ++si;
        if (si == src.size()) return corrupt(groupStart);  // an incomplete last group
        if (src[si] != '=') return corrupt(si - 1);
        ++si;
      }
      while (si < src.size() && isNewline(src[si])) ++si;
      // Anything after the padding other than newlines is refused, so padding is accepted only in
      // the last group.
      if (si < src.size()) return corrupt(si);
      len = j;
      break;
    }
    // len counts the real symbols: two give one byte, three give two, four give three, and padding
    // bits are dropped.
    const std::uint32_t v = (std::uint32_t{group[0]} << 18) | (std::uint32_t{group[1]} << 12) |
                            (len > 2 ? std::uint32_t{group[2]} << 6 : 0) | (len > 3 ? group[3] : 0);
    out.push_back(static_cast<char>(v >> 16));
    if (len > 2) out.push_back(static_cast<char>((v >> 8) & 0xFF));
    if (len > 3) out.push_back(static_cast<char>(v & 0xFF));
  }
  return out;
}

}  // namespace quillmere::base64
