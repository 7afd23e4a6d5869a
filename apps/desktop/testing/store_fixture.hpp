#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "notes/store.hpp"
#include "testing/temp_dir.hpp"

namespace quillmere::testing {

// A store opened in a fresh temporary folder for each test.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { reopen(); }

  // Closes the store and opens the same folder again.
  void reopen() {
    store.reset();
    auto opened = notes::openAt(dir.path());
    ASSERT_TRUE(opened) << opened.error().text();
    store = std::move(*opened);
  }

  TempDir dir;
  std::shared_ptr<notes::Store> store;
};

}  // namespace quillmere::testing
