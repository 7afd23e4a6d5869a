#include "notes/search_fold.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/text.hpp"
#include "notes/language.hpp"

namespace quillmere::notes {
namespace {

// Lower-cases UTF-16 with ICU, growing the destination when needed.
std::u16string lowerUtf16(const std::u16string& src, const char* locale) {
  std::u16string dst(src.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = u_strToLower(dst.data(), static_cast<int32_t>(dst.size()), src.data(),
                                   static_cast<int32_t>(src.size()), locale, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      dst.assign(static_cast<std::size_t>(n), u'\0');
      continue;
    }
    if (U_FAILURE(err)) return src;  // only on memory exhaustion
    dst.resize(static_cast<std::size_t>(n));
    return dst;
  }
  return src;
}

void appendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    out.push_back(static_cast<char16_t>(U16_LEAD(c)));
    out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
  }
}

// Appends UTF-16 (always well-formed here) as UTF-8; returns the number of
// code points.
std::size_t appendUtf16AsUtf8(std::string& out, const std::u16string& s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) {
    UChar32 c;
    U16_NEXT(s.data(), i, s.size(), c);
    text::AppendUtf8(out, static_cast<char32_t>(c));
  }
  return count;
}

// The lower-case form of every character of the Basic Multilingual Plane,
// taken from ICU once: the UTF-8 bytes in the upper three bytes, their
// number in the low bits of the lowest byte and 0x80 there when the form
// has more than one code point. 0 marks a form of more than three bytes,
// which is asked of ICU each time.
class BmpTable {
 public:
  BmpTable() : entries_(std::make_unique<std::array<std::uint32_t, 0x10000>>()) {
    std::u16string one(1, u'\0');
    std::string utf8;
    for (char32_t c = 0; c < 0x10000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) {
        (*entries_)[c] = 0;
        continue;
      }
      one[0] = static_cast<char16_t>(c);
      utf8.clear();
      const std::size_t points = appendUtf16AsUtf8(utf8, lowerUtf16(one, "en"));
      if (utf8.size() > 3) {
        (*entries_)[c] = 0;
        continue;
      }
      std::uint32_t entry = static_cast<std::uint32_t>(utf8.size()) | (points > 1 ? 0x80u : 0u);
      for (std::size_t i = 0; i < utf8.size(); ++i) {
        entry |= static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[i])) << (8 * (i + 1));
      }
      (*entries_)[c] = entry;
    }
  }

  std::uint32_t operator[](char32_t c) const { return (*entries_)[c]; }
  const std::uint32_t* data() const { return entries_->data(); }

 private:
  std::unique_ptr<std::array<std::uint32_t, 0x10000>> entries_;
};

const BmpTable& bmpTable() {
  static const BmpTable table;
  return table;
}

std::size_t foldByIcu(char32_t c, char* out, bool& expands) {
  std::u16string one;
  appendUtf16(one, c);
  std::string utf8;
  const std::size_t points = appendUtf16AsUtf8(utf8, lowerUtf16(one, "en"));
  expands = points > 1;
  const std::size_t n = std::min(utf8.size(), kMaxCharFold);
  std::memcpy(out, utf8.data(), n);
  return n;
}

std::uint64_t lowerAscii8(std::uint64_t chunk) {
  // Per byte, with the top bits cleared so that no sum carries into the next
  // byte: the top bit of each sum tells ">= 'A'" and "> 'Z'". Bytes that are
  // not ASCII stay as they are.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kTops = kOnes * 0x80;
  const std::uint64_t low = chunk & ~kTops;
  const std::uint64_t atLeastA = low + kOnes * (0x80 - 'A');
  const std::uint64_t aboveZ = low + kOnes * (0x7F - 'Z');
  const std::uint64_t upper = atLeastA & ~aboveZ & ~chunk & kTops;
  return chunk | (upper >> 2);
}

}  // namespace

std::string_view searchLanguageTag(std::string_view languageCode) {
  const std::string code = NormalizeLanguage(languageCode);
  if (code == "es") return "es";
  if (code == "fr") return "fr";
  if (code == "hu") return "hu";
  return "en";
}

std::string foldSearchString(std::string_view text, std::string_view languageTag) {
  std::u16string utf16;
  utf16.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) appendUtf16(utf16, text::DecodeAt(text, pos));
  const std::string locale(languageTag);
  std::string out;
  out.reserve(text.size());
  appendUtf16AsUtf8(out, lowerUtf16(utf16, locale.c_str()));
  return out;
}

std::size_t foldCharacter(char32_t c, char* out, bool& expands) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    expands = false;
    return 1;
  }
  if (c < 0x10000) {
    const std::uint32_t entry = bmpTable()[c];
    if (entry != 0) {
      const std::size_t n = entry & 0x7F;
      out[0] = static_cast<char>(entry >> 8);
      out[1] = static_cast<char>(entry >> 16);
      out[2] = static_cast<char>(entry >> 24);
      expands = (entry & 0x80) != 0;
      return n;
    }
    return foldByIcu(c, out, expands);
  }
  // Outside the Basic Multilingual Plane ICU's full mapping is the simple
  // one for every character (the tests check all of them).
  expands = false;
  return text::EncodeUtf8(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))), out);
}

void mergeFinalSigma(char* bytes, std::size_t n) {
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (static_cast<unsigned char>(bytes[i]) == 0xCF && static_cast<unsigned char>(bytes[i + 1]) == 0x82) {
      bytes[i + 1] = static_cast<char>(0x83);
    }
  }
}

std::size_t foldCharacters(std::string_view text, std::string& buf, bool& expanded) {
  const std::uint32_t* table = bmpTable().data();
  const std::uint32_t finalSigma = table[0x3C2];
  const std::uint32_t sigma = table[0x3C3];
  // Every step below writes at most kMaxCharFold bytes.
  constexpr std::size_t kRoom = kMaxCharFold + 8;
  if (buf.size() < text.size() + kRoom) buf.resize(text.size() + text.size() / 4 + kRoom);
  char* out = buf.data();
  std::size_t len = 0;
  std::size_t pos = 0;
  const std::size_t n = text.size();
  expanded = false;
  while (pos < n) {
    if (buf.size() - len < kRoom) {
      buf.resize(buf.size() * 2);
      out = buf.data();
    }
    if (pos + 8 <= n) {
      std::uint64_t chunk;
      std::memcpy(&chunk, text.data() + pos, 8);
      const std::uint64_t lowered = lowerAscii8(chunk);
      std::memcpy(out + len, &lowered, 8);
      const std::uint64_t nonAscii = chunk & 0x8080808080808080ULL;
      if (nonAscii == 0) {
        pos += 8;
        len += 8;
        continue;
      }
      // The ASCII bytes before the first other one are done.
      const auto ascii = static_cast<std::size_t>(__builtin_ctzll(nonAscii) / 8);
      pos += ascii;
      len += ascii;
    } else if (static_cast<unsigned char>(text[pos]) < 0x80) {
      const char b = text[pos++];
      out[len++] = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
      continue;
    }
    const char32_t c = text::DecodeAt(text, pos);
    if (c < 0x10000) {
      std::uint32_t entry = table[c];
      if (entry != 0) {
        if (entry == finalSigma) entry = sigma;
        out[len] = static_cast<char>(entry >> 8);
        out[len + 1] = static_cast<char>(entry >> 16);
        out[len + 2] = static_cast<char>(entry >> 24);
        if ((entry & 0x80) != 0) {
          mergeFinalSigma(out + len, entry & 0x7F);
          expanded = true;
        }
        len += entry & 0x7F;
        continue;
      }
    }
    bool expands = false;
    const std::size_t size = foldCharacter(c, out + len, expands);
    mergeFinalSigma(out + len, size);
    expanded |= expands;
    len += size;
  }
  return len;
}

}  // namespace quillmere::notes
