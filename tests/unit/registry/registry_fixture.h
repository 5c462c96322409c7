#pragma once
// A fresh state directory per test, removed afterwards, and small helpers for
// building paths and reading values back.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/registry/database.h"

namespace zyn::reg::test {

// A readable test name for a table row: its description with "_" between words.
inline std::string test_name(std::string_view what) {
  std::string name;
  for (const char c : what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zyn-registry-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    db_ = std::make_unique<Database>(dir_);
  }
  void TearDown() override {
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

  Key create(std::u16string_view kernel_path) {
    Key key;
    EXPECT_EQ(db_->open_key(kernel_path, Disposition::kOpenOrCreate, key), nt::kSuccess);
    return key;
  }

  // The value's data, or the status that stopped the query.
  struct Read {
    nt::Status status = nt::kUnsuccessful;
    ValueInfo info;
    Bytes data;
  };
  Read read(const Key& key, std::u16string_view name) {
    Read result;
    result.status = db_->query_value(key, name, result.data, result.info);
    if (result.status == nt::kBufferOverflow) {
      result.data.resize(result.info.length);
      result.status = db_->query_value(key, name, result.data, result.info);
    }
    return result;
  }

  std::filesystem::path dir_;
  std::unique_ptr<Database> db_;
};

}  // namespace zyn::reg::test
