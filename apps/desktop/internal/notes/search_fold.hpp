#pragma once

// Lower-casing for the search: ICU's full lower-case mapping in the locale
// of the interface language. No accents are removed, nothing is normalised
// and nothing is folded beyond lower-casing.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmere::notes {

// The locale of the lower-casing for a language code: "es", "fr" or "hu"
// after NormalizeLanguage, else "en".
std::string_view searchLanguageTag(std::string_view languageCode);

// The lower-case form of text in the locale of languageTag (a result of
// searchLanguageTag). One character may become several (U+0130 gives "i"
// and U+0307), and a capital sigma depends on its neighbours within text.
// Invalid UTF-8 reads as one U+FFFD per offending byte, as everywhere in
// the backend.
std::string foldSearchString(std::string_view text, std::string_view languageTag);

// The lower-case form of one character on its own, in UTF-8: what
// foldSearchString gives for the one-character text. The four languages
// lower-case every character alike, so this takes no language. Writes at
// most kMaxCharFold bytes to out and returns their number; expands is set
// when the form has more than one code point.
inline constexpr std::size_t kMaxCharFold = 16;
std::size_t foldCharacter(char32_t c, char* out, bool& expands);

// The form that the search looks in: every character of text lower-cased on
// its own (foldCharacter), with a final sigma written as a sigma, because a
// capital sigma's own form depends on its neighbours. Writes to the front of
// buf, which grows as needed and is never shrunk, so one buffer serves many
// texts; returns the number of bytes written. expanded is set when some
// character gave more than one code point.
std::size_t foldCharacters(std::string_view text, std::string& buf, bool& expanded);

// Writes a final sigma in bytes as a sigma.
void mergeFinalSigma(char* bytes, std::size_t n);

}  // namespace quillmere::notes
