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
  static const Text kSucceeded = Gbk(texts::kSucceeded);
  host.Decided(verdict, word == kSucceeded);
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

bool IsListed(const Text& list, const Text& uin) {
  // A bare line end, the key of a block without an applicant, is in every list that holds a line.
  if (uin.empty()) return FindText(list, "\r\n") != -1;
  // A line end before the list makes its first line start like every other.
  return FindText("\r\n" + list, "\r\n" + uin + "\r\n") != -1;
}

std::optional<Verdict> ListVerdict(const Text& uin, const Text& blacklist, const Text& whitelist) {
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

Verdict AnswerVerdict(const Text& answer, const Text& expected, AnswerMatching matching) {
  if (expected.empty()) return Verdict::kApproved;
  const auto fold = [&](const Text& text) { return matching.lenient ? LenientFold(text) : text; };
  const Text given = fold(answer);
  const TextList accepted = matching.alternatives ? SplitText(expected, "|") : TextList{expected};
  for (const Text& one : accepted) {
    const Text folded = fold(one);
    if (!folded.empty() && folded == given) return Verdict::kApproved;
  }
  return Verdict::kWrongAnswer;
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

ParsedLine ParseResultLine(const Text& line) {
  struct Form {
    LineKind kind;
    Text start;
  };
  static const Form kDecisions[] = {
      {LineKind::kBlacklisted, Gbk(texts::kRejectBlacklisted)},
      {LineKind::kNotWhitelisted, Gbk(texts::kRejectNotWhitelisted)},
      {LineKind::kWrongAnswer, Gbk(texts::kRejectWrongAnswer)},
      {LineKind::kApproved, Gbk(texts::kApproved)},
  };
  static const Text kJoining = Gbk(texts::kJoiningGroup);
  static const Text kWords[] = {Gbk(texts::kSucceeded), Gbk(texts::kFailed)};
  static const Text kQuitStart = Gbk(texts::kQuitLineStart);
  static const Text kQuitGroup = Gbk(texts::kQuitLineGroup);

  // The uin and the group around `middle`, in line[from, to); nullopt when `middle` is not there.
  auto split = [&line](std::size_t from, std::size_t to,
                       const Text& middle) -> std::optional<ParsedLine> {
    const Text inner = line.substr(from, to - from);
    const int at = FindText(inner, middle);
    if (at == -1) return std::nullopt;
    ParsedLine parsed;
    parsed.uin = inner.substr(0, static_cast<std::size_t>(at - 1));
    parsed.group = inner.substr(static_cast<std::size_t>(at - 1) + middle.size());
    return parsed;
  };
  for (const Form& form : kDecisions) {
    if (!line.starts_with(form.start)) continue;
    for (const Text& word : kWords) {
      if (line.size() < form.start.size() + word.size() || !line.ends_with(word)) continue;
      if (auto parsed = split(form.start.size(), line.size() - word.size(), kJoining)) {
        parsed->kind = form.kind;
        parsed->word = word;
        return *parsed;
      }
    }
    return {};
  }
  if (line.starts_with(kQuitStart)) {
    if (auto parsed = split(kQuitStart.size(), line.size(), kQuitGroup)) {
      parsed->kind = LineKind::kQuit;
      return *parsed;
    }
  }
  return {};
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
  Decide(host, AnswerVerdict(Session().currentAnswer, host.Answer(), host.Matching()));
}

}  // namespace lumirack
