#pragma once

// The boxes a poll reads, as plain texts, and the results it appends: a poll host without any
// window.

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "processing/poll_host.h"

namespace lumirack::testing {

struct FakeHost : PollHost {
  Text group, question, answer, reason, blacklist, whitelist;
  Text results;
  int webCalls = 0;
  // What the hooks heard, in order.
  std::vector<HttpFailure> polls;
  std::vector<std::pair<Verdict, bool>> decisions;
  int quits = 0;
  // The groups' own saved rules, and how often they were asked for.
  std::map<Text, GroupRules> saved;
  int savedAsked = 0;
  AnswerMatching matching;

  Text Group() override { return group; }
  Text Question() override { return question; }
  Text Answer() override { return answer; }
  Text Reason() override { return reason; }
  Text Blacklist() override { return blacklist; }
  Text Whitelist() override { return whitelist; }
  AnswerMatching Matching() override { return matching; }
  std::optional<GroupRules> SavedRules(const Text& group) override {
    ++savedAsked;
    const auto it = saved.find(group);
    if (it == saved.end()) return std::nullopt;
    return it->second;
  }
  void AppendResult(const Text& line) override { results += line; }
  Bytes RunWebCall(const std::function<Bytes()>& call) override {
    ++webCalls;
    return call();
  }
  void Polled(const HttpOutcome& outcome) override { polls.push_back(outcome.failure); }
  void Decided(Verdict verdict, bool taken) override { decisions.emplace_back(verdict, taken); }
  void QuitNoticed() override { ++quits; }
};

}  // namespace lumirack::testing
