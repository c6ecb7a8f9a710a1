#pragma once

// What a poll needs of the window it runs in: the texts of six boxes, read at the moment of use,
// one way to append a results line, and a way to make a web call. The monitor window fills it.

#include <functional>

#include "support/text.h"

namespace lumirack {

class PollHost {
 public:
  virtual ~PollHost() = default;

  virtual Text Group() = 0;
  virtual Text Question() = 0;
  virtual Text Answer() = 0;
  virtual Text Reason() = 0;
  virtual Text Blacklist() = 0;
  virtual Text Whitelist() = 0;

  // Adds one line, ending in CR LF, at the end of the results.
  virtual void AppendResult(const Text& line) = 0;

  // Runs `call` and returns what it returned. The call shares nothing with the window; a host
  // may run it on another thread and keep its window answering meanwhile.
  virtual Bytes RunWebCall(const std::function<Bytes()>& call) { return call(); }
};

}  // namespace lumirack
