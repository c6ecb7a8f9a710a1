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

// A field of the service's markup as a results line shows it: a control byte in it would start a
// line of its own in the box and in the run log, so it shows as "?". Digits stay as they are.
Text Shown(const Text& field) {
  Text shown = field;
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

}  // namespace

bool IsListed(const Text& list, const Text& uin) { return FindText(list, uin + "\r\n") != -1; }

std::optional<Verdict> ListVerdict(const Text& uin, const Text& blacklist,
                                   const Text& whitelist) {
  if (IsListed(blacklist, uin)) return Verdict::kBlacklisted;
  if (whitelist.empty()) return std::nullopt;
  // A bare line end, the key of a block without an applicant, is in every list that holds a line;
  // a whitelist lets no such block through.
  if (!uin.empty() && IsListed(whitelist, uin)) return std::nullopt;
  return Verdict::kNotWhitelisted;
}

Verdict AnswerVerdict(const Text& answer, const Text& expected) {
  return expected.empty() || answer == expected ? Verdict::kApproved : Verdict::kWrongAnswer;
}

Text ResultLine(Verdict verdict, const Text& uin, const Text& group, const Text& word) {
  static const Text kPieces[] = {Gbk(texts::kRejectBlacklisted), Gbk(texts::kRejectNotWhitelisted),
                                 Gbk(texts::kRejectWrongAnswer), Gbk(texts::kApproved)};
  static const Text kJoining = Gbk(texts::kJoiningGroup);
  return kPieces[static_cast<int>(verdict)] + Shown(uin) + kJoining + Shown(group) + word + "\r\n";
}

Text QuitLine(const Text& uin, const Text& group) {
  static const Text kStart = Gbk(texts::kQuitLineStart);
  static const Text kLeft = Gbk(texts::kQuitLineGroup);
  return kStart + Shown(uin) + kLeft + Shown(group) + "\r\n";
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
