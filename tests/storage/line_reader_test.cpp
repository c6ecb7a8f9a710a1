#include "storage/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace lumirack {
namespace {

// The lines as the results box has them, whatever the pieces the file is read in.
TEST(LineReader, SplitsAtCrLfOnly) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string longLine(65535, 'x');  // its CR ends the first piece read
  const Case cases[] = {
      {"empty file", "", {}},
      {"last line without its end", "a\r\nb", {"a", "b"}},
      {"no empty line after the last end", "a\r\n", {"a"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"lone CR and LF stay", "a\rb\nc\r\n", {"a\rb\nc"}},
      {"CR LF across two pieces", longLine + "\r\ny\r\n", {longLine, "y"}},
      {"CR at the end of the file", longLine + "\r", {longLine + "\r"}},
      {"NUL bytes stay", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    testing::WriteBytes(dir.path() / "f", c.bytes);
    FileStream stream(dir.path() / "f");
    ASSERT_EQ(stream.Status(), FileRead::kRead) << c.name;
    LineReader reader(stream);
    std::vector<std::string> lines;
    std::string line;
    while (reader.Next(line)) lines.push_back(line);
    EXPECT_FALSE(reader.Failed()) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

}  // namespace
}  // namespace lumirack
