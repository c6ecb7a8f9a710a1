#pragma once

// A fresh data directory inside a sandbox folder, with helpers to read and write its files by
// their UTF-8 names.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/temp_dir.h"

namespace lumirack::testing {

class DataFixture : public ::testing::Test {
 protected:
  DataFixture() : data_(sandbox_.path() / "data") { std::filesystem::create_directories(data_); }

  std::filesystem::path Path(std::string_view utf8) const { return data_ / U8Path(utf8); }
  std::optional<std::string> Read(std::string_view utf8) const { return ReadBytes(Path(utf8)); }

  TempDir sandbox_;
  std::filesystem::path data_;
};

}  // namespace lumirack::testing
