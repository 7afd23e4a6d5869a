#include "shell/stored_answers.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/uuid.hpp"

namespace quillmere::shell {

std::string StoredAnswers::Keep(std::string text) {
  std::string id = NewUuid();
  kept_.push_back({id, std::move(text), 0});
  return id;
}

std::optional<std::string> StoredAnswers::Take(std::string_view id) {
  auto found = std::ranges::find(kept_, id, &Kept::id);
  if (found == kept_.end()) return std::nullopt;
  std::string text = std::move(found->text);
  kept_.erase(found);
  return text;
}

std::optional<std::string> StoredAnswers::NextSlice(std::string_view id) {
  auto found = std::ranges::find(kept_, id, &Kept::id);
  if (found == kept_.end()) return std::nullopt;
  const std::string& text = found->text;
  // Then backs end off continuation bytes (10xxxxxx) so a slice never splits a character, but
  // never below taken.
  std::size_t end = std::min(text.size(), found->taken + kSliceSize);
  while (end < text.size() && end > found->taken && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  std::string slice = text.substr(found->taken, end - found->taken);
  found->taken = end;
  // The empty slice marks the end; forgetting the entry here makes a later call return nothing.
  if (slice.empty()) kept_.erase(found);
  return slice;
}

void StoredAnswers::Drop(std::string_view id) {
  std::erase_if(kept_, [id](const Kept& k) { return k.id == id; });
}

std::string AsciiJson(std::string text) {
  std::size_t extra = 0;
  for (unsigned char c : text) {
    // Estimates growth for reserve: each lead byte adds four, or eight for a four-byte character,
    // which is written as two escapes.
    if (c >= 0xC0) extra += (c >= 0xF0) ? 8 : 4;
  }
  // No lead byte means the text is plain ASCII and goes back unchanged.
  if (extra == 0) return text;
  std::string out;
  out.reserve(text.size() + extra);
  char unit[6] = {'\\', 'u', 0, 0, 0, 0};
  auto escape = [&out, &unit](std::uint32_t code) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int k = 0; k < 4; ++k) unit[2 + k] = kHex[(code >> (12 - 4 * k)) & 0xF];
    out.append(unit, 6);
  };
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* run = p;
    while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p);
    const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    std::uint32_t cp = c & (0x3F >> (length - 1));
    for (int k = 1; k < length && p + k < end; ++k) cp = (cp << 6) | (static_cast<unsigned char>(p[k]) & 0x3F);
    p += length;
    // U+1F600 becomes 0xF600 here, giving D83D from its high ten bits and DE00 from its low ten.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      escape(0xD800 + (cp >> 10));
      escape(0xDC00 + (cp & 0x3FF));
    } else {
      escape(cp);
    }
  }
  return out;
}

}  // namespace quillmere::shell
