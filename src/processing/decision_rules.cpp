#include "processing/decision_rules.h"

#include "processing/decision_calls.h"
#include "session/session_state.h"
#include "support/charset.h"
#include "support/texts.h"

namespace lumirack {
namespace {

// The decision, sent, and its line appended once the service has answered.
void Decide(PollHost& host, Verdict verdict) {
  const Text word = verdict == Verdict::kApproved ? ApproveRequest(host) : RejectRequest(host);
  const SessionState& s = Session();
  host.AppendResult(ResultLine(verdict, s.currentUin, s.currentGroup, word));
}

}  // namespace

bool IsListed(const Text& list, const Text& uin) { return FindText(list, uin + "\r\n") != -1; }

std::optional<Verdict> ListVerdict(const Text& uin, const Text& blacklist,
                                   const Text& whitelist) {
  if (IsListed(blacklist, uin)) return Verdict::kBlacklisted;
  if (whitelist.empty() || IsListed(whitelist, uin)) return std::nullopt;
  return Verdict::kNotWhitelisted;
}

Verdict AnswerVerdict(const Text& answer, const Text& expected) {
  return expected.empty() || answer == expected ? Verdict::kApproved : Verdict::kWrongAnswer;
}

Text ResultLine(Verdict verdict, const Text& uin, const Text& group, const Text& word) {
  static const Text kPieces[] = {Gbk(texts::kRejectBlacklisted), Gbk(texts::kRejectNotWhitelisted),
                                 Gbk(texts::kRejectWrongAnswer), Gbk(texts::kApproved)};
  static const Text kJoining = Gbk(texts::kJoiningGroup);
  return kPieces[static_cast<int>(verdict)] + uin + kJoining + group + word + "\r\n";
}

Text QuitLine(const Text& uin, const Text& group) {
  static const Text kStart = Gbk(texts::kQuitLineStart);
  static const Text kLeft = Gbk(texts::kQuitLineGroup);
  return kStart + uin + kLeft + group + "\r\n";
}

void ApplyListRules(PollHost& host) {
  const Text blacklist = host.Blacklist();
  const Text whitelist = host.Whitelist();
  if (const std::optional<Verdict> verdict =
          ListVerdict(Session().currentUin, blacklist, whitelist)) {
    return Decide(host, *verdict);
  }
  ApplyAnswerRule(host);
}

void ApplyAnswerRule(PollHost& host) {
  Decide(host, AnswerVerdict(Session().currentAnswer, host.Answer()));
}

}  // namespace lumirack
