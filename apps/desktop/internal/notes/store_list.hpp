#pragma once

// The notes list, Store::List, is defined in store_list.cpp: the rows of a
// view read in ranges of rowids on several threads, each reduced where
// SQLite holds it, then sorted.

#include <string>
#include <string_view>

namespace quillmere::notes {

// The statement that reads the rows of a view, in the table's order, each
// with the time it is listed by (datetime() of the trash time in "trash",
// of the effective note date in the other views) and its rowid. The list
// sorts the rows itself, so that no body passes through SQLite's sorter,
// which would copy it and, for large ones, spill it to disk.
std::string listStatement(std::string_view view);

}  // namespace quillmere::notes
