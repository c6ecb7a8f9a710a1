#pragma once

// What a poll needs of the window it runs in: the texts of six boxes, read at the moment of use,
// one way to append a results line, and a way to make a web call. The monitor window fills it,
// and hears through the hooks at the end what each poll and decision came to.

#include <functional>

#include "processing/verdict.h"
#include "support/http.h"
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

  // After each poll's fetch, with what the transport told of it; before any line of that poll.
  virtual void Polled(const HttpOutcome& /*outcome*/) {}
  // After each decision's results line: `taken` when the service answered "成功".
  virtual void Decided(Verdict /*verdict*/, bool /*taken*/) {}
  // After each quit notice's results line.
  virtual void QuitNoticed() {}
};

}  // namespace lumirack
