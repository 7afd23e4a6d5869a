#pragma once

// Note body documents in the stored form of the editor: compact, keys in the
// editor's order. Writers of single nodes for fixtures, and generated
// documents for the randomized tests and the benchmarks. Shared by the tests
// and the benchmarks.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "notes/store.hpp"

namespace quillmere::testing {

using Nodes = std::vector<std::string>;

std::string TextNode(std::string_view text, int format = 0, std::string_view style = "");
std::string TabNode();
std::string LineBreakNode();
// "textFormat" and "textStyle" are the first text child's, as the editor
// copies them.
std::string ParagraphNode(const Nodes& children, int textFormat = 0, std::string_view textStyle = "");
std::string HighlightedParagraphNode(const Nodes& children, std::string_view backgroundColor,
                                     std::string_view color, int textFormat = 0);
std::string HeadingNode(std::string_view tag, const Nodes& children);
std::string QuoteNode(const Nodes& children);
// listType "bullet", "number" or "check".
std::string ListNode(std::string_view listType, const Nodes& items, int start = 1);
// task: the kit's task state in "$"; checked: ticked. In a "check" list the
// tick is written as "checked" instead.
std::string ListItemNode(const Nodes& children, int indent, int value, bool task = false, bool checked = false,
                         bool checkList = false);
std::string LinkNode(std::string_view url, const Nodes& children);
std::string CodeNode(const Nodes& children, std::string_view language = "");
std::string CodeHighlightNode(std::string_view text, std::string_view highlightType);
std::string TableNode(const std::vector<std::vector<Nodes>>& rows);  // rows of cells of blocks
std::string RuleNode();
std::string ImageNode(std::string_view assetId, std::string_view altText = "");
std::string DocumentOf(const Nodes& children);

// A document whose nodes nest depth deep (the root is 1 deep; depth at least
// 2): quotes one in the other, or else lists in list items, around the text
// "deep".
std::string NestedDocument(std::size_t depth, bool lists);

// The everyday words of one language.
struct Vocabulary {
  std::string_view code;
  std::vector<std::string_view> words;
};

// English, Hungarian, Spanish, French and Greek, in that order. Among their
// words are "előadás" and "σημειώσεις"; "budget", "quixotic" and "zeppelin"
// are in none.
const std::vector<Vocabulary>& Languages();

struct DocumentShape {
  std::size_t targetBytes = 1500;  // blocks are added until the body is this long
  // When set, blocks are added until the body's text is this long instead.
  std::size_t targetTextBytes = 0;
  // 0: lists of one level with now and then a list nested in it; n: every
  // list is nested n levels deep.
  int listDepth = 0;
  // The note's language: sentences of 5 to 15 of its words, capitalised and
  // ended, one to three to a text node; one sentence in five draws from any
  // of Languages(). Unset: a few words each from several languages, with the
  // characters the export documents escape.
  const Vocabulary* language = nullptr;
  // Also what the editor does not write, for comparisons of renderers: runs
  // of blanks or with line feeds, formats as names or fractions, styles of
  // the wrong type, unknown node types, odd heading tags and link
  // addresses, lists in quotes and cells, now and then a field of the wrong
  // type that fails the whole document.
  bool oddities = false;
};

// The top-level blocks of a document of every kind of block and inline node
// of the editor.
Nodes GeneratedBlocks(std::mt19937_64& rng, const DocumentShape& shape);

// DocumentOf(GeneratedBlocks(rng, shape)).
std::string GeneratedDocument(std::mt19937_64& rng, const DocumentShape& shape);

// A number below n, and whether an event of the given percent happens,
// drawn from rng as the generator draws them.
std::size_t Pick(std::mt19937_64& rng, std::size_t n);
bool Chance(std::mt19937_64& rng, std::size_t percent);

// Small documents for randomized comparisons: 200 bytes to 3 KB, every
// other one with oddities, every fifth with lists nested 1 to 8 deep.
std::vector<std::string> GeneratedDocuments(std::uint64_t seed, int count);

// A note as the store gives it (id "n1").
notes::Note NoteWith(std::string title, std::string body, std::string date = "",
                     std::vector<std::string> participants = {});

}  // namespace quillmere::testing
