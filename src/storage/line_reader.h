#pragma once

// The lines of a file too long to hold, one at a time: memory stays near the longest line.

#include <string>

#include "storage/file_io.h"

namespace lumirack {

class LineReader {
 public:
  explicit LineReader(FileStream& stream) : stream_(stream) {}

  // The next line, without its CR LF, in `line`; the last line may lack its CR LF, and a CR LF at
  // the very end makes no empty line after it. A CR or LF on its own stays inside its line.
  // False at the end, or on a read error (then Failed()).
  bool Next(std::string& line);
  bool Failed() const { return failed_; }

 private:
  FileStream& stream_;
  std::string buffer_;
  std::size_t start_ = 0;  // where the next line begins in buffer_
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace lumirack
