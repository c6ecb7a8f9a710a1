#pragma once

// The golden files in tests/data/: bytes written by hand as the Windows program writes them, so
// an expected value never comes from the code under test. The target defines LUMIRACK_TEST_DATA.

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "common/temp_dir.h"

namespace lumirack::testing {

inline std::filesystem::path GoldenPath(std::string_view utf8) {
  return std::filesystem::path(LUMIRACK_TEST_DATA) / U8Path(utf8);
}

// Every file and folder below `folder` by its UTF-8 path relative to it, with the file's bytes;
// a folder's path ends in "/" and has no bytes. Throws when `folder` cannot be read.
inline std::map<std::string, std::string> FileTree(const std::filesystem::path& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string name = U8Name(entry.path().lexically_relative(folder));
    std::replace(name.begin(), name.end(), '\\', '/');  // the separator on Windows
    if (entry.is_directory()) {
      tree[name + "/"] = "";
    } else {
      tree[name] = ReadBytes(entry.path()).value_or("<unreadable>");
    }
  }
  return tree;
}

}  // namespace lumirack::testing
