#pragma once

// The boxes a poll reads, as plain texts, and the results it appends: a poll host without any
// window.

#include <functional>

#include "processing/poll_host.h"

namespace lumirack::testing {

struct FakeHost : PollHost {
  Text group, question, answer, reason, blacklist, whitelist;
  Text results;
  int webCalls = 0;

  Text Group() override { return group; }
  Text Question() override { return question; }
  Text Answer() override { return answer; }
  Text Reason() override { return reason; }
  Text Blacklist() override { return blacklist; }
  Text Whitelist() override { return whitelist; }
  void AppendResult(const Text& line) override { results += line; }
  Bytes RunWebCall(const std::function<Bytes()>& call) override {
    ++webCalls;
    return call();
  }
};

}  // namespace lumirack::testing
