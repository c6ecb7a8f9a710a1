#include "storage/line_reader.h"

namespace lumirack {

bool LineReader::Next(std::string& line) {
  std::size_t searched = start_;
  for (;;) {
    const std::size_t end = buffer_.find("\r\n", searched);
    if (end != std::string::npos) {
      line.assign(buffer_, start_, end - start_);
      start_ = end + 2;
      return true;
    }
    if (ended_) {
      if (start_ >= buffer_.size()) return false;
      line.assign(buffer_, start_);
      start_ = buffer_.size();
      return true;
    }
    // Only the unfinished line is kept; a CR at the end may start the next piece's CR LF.
    buffer_.erase(0, start_);
    start_ = 0;
    searched = buffer_.empty() ? 0 : buffer_.size() - 1;
    std::string piece;
    if (!stream_.Read(piece)) {
      failed_ = true;
      return false;
    }
    if (piece.empty()) ended_ = true;
    buffer_ += piece;
  }
}

}  // namespace lumirack
