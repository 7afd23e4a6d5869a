#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "notes/store.hpp"
#include "sqlite/sqlite.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere::testing {

// A store opened in a fresh temporary folder for each test, and connections
// of the test's own to its database.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { reopen(); }

  // Closes the store and opens the same folder again.
  void reopen() {
    store.reset();
    auto opened = notes::Store::Open(dir.path());
    ASSERT_TRUE(opened) << opened.error().text();
    store = std::move(*opened);
    db = std::make_unique<sqlite::Pool>(store->DatabasePath());
  }

  // Runs every statement of sql as a write of this process, which waits for
  // the store's writes.
  void exec(std::string_view sql) {
    ASSERT_TRUE(db->Write([&](sqlite::Connection& conn) { return conn.Exec("", sql); })) << sql;
  }

  // The first column of the first row as text; "" when there is none.
  std::string scalar(std::string_view sql, std::string_view param = {}) {
    auto read = [&](const sqlite::Row& row) { return std::string(row.Text(0)); };
    auto value = param.empty() ? db->ReadOne("", sql, read) : db->ReadOne("", sql, read, param);
    if (!value && value.error().code() != ErrorCode::kNotFound) ADD_FAILURE() << sql << ": " << value.error().text();
    return value.value_or("");
  }

  TempDir dir;
  std::shared_ptr<notes::Store> store;
  std::unique_ptr<sqlite::Pool> db;
};

}  // namespace quillmere::testing
