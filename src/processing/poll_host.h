#pragma once

// What a poll needs of the window it runs in: the texts of six boxes, read at the moment of use,
// one way to append a results line, and a way to make a web call. The monitor window fills it,
// and hears through the hooks at the end what each poll and decision came to.

#include <functional>
#include <optional>

#include "processing/verdict.h"
#include "support/http.h"
#include "support/text.h"

namespace lumirack {

// How an applicant's answer is compared with the expected one. Both off: byte for byte.
struct AnswerMatching {
  bool lenient = false;       // both sides through LenientFold first
  bool alternatives = false;  // the expected text holds accepted answers separated by "|"
};

// The rules a group's own saved profile gives its messages, in place of the boxes.
struct GroupRules {
  Text question{};
  Text answer{};
  Text reason{};
  Text blacklist{};  // every entry followed by CR LF, as Start leaves the list boxes
  Text whitelist{};
  // False when a file of the profile is there but did not read whole: deciding by a list that
  // may have lost entries would let a blacklisted applicant in, so the message waits.
  bool complete = true;
};

class PollHost {
 public:
  virtual ~PollHost() = default;

  virtual Text Group() = 0;
  virtual Text Question() = 0;
  virtual Text Answer() = 0;
  virtual Text Reason() = 0;
  virtual Text Blacklist() = 0;
  virtual Text Whitelist() = 0;

  // How answers compare; the boxes' texts are read as they stand.
  virtual AnswerMatching Matching() { return {}; }
  // Asked only while the group box is empty, for a message of `group`: the rules that group's
  // own saved profile gives, or nullopt to let the boxes decide.
  virtual std::optional<GroupRules> SavedRules(const Text& /*group*/) { return std::nullopt; }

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
