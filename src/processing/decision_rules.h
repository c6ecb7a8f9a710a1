#pragma once

// The decision on a join request: the blacklist first, then the whitelist, then the expected
// answer. The verdicts are plain functions of the texts; ApplyListRules and ApplyAnswerRule read
// the boxes, send the decision and append its results line.

#include <optional>

#include "processing/poll_host.h"
#include "processing/verdict.h"
#include "support/text.h"

namespace lumirack {

// Whether a line of the list text, ended by CR LF, is exactly `uin`: 12345 on a list lists
// neither 2345 nor 123, and "555 " lists no 555. An empty uin is listed wherever the list holds a
// line, so a block without an applicant is rejected as blacklisted whenever the blacklist is
// not empty.
bool IsListed(const Text& list, const Text& uin);

// The verdict of the lists, or nullopt when they let the request through to the answer rule.
// An empty whitelist means there is none; an empty uin is never on a whitelist.
std::optional<Verdict> ListVerdict(const Text& uin, const Text& blacklist, const Text& whitelist);

// Approved when nothing is expected or the answer equals it byte for byte.
Verdict AnswerVerdict(const Text& answer, const Text& expected);
// As above, compared as `matching` says. With alternatives, the applicant's answer is one whole
// answer, a "|" in it included. An accepted answer that is empty (after folding, when lenient)
// accepts nothing, so a stray "|" or a box of spaces never lets a missing answer through; an
// expected text with no accepted answer left rejects every answer.
Verdict AnswerVerdict(const Text& answer, const Text& expected, AnswerMatching matching);

// The results line of a decision, with the service's word "成功" or "失败", and of a quit
// notice; GBK, ending in CR LF. A control byte (below 0x20, or 0x7F) of the uin or the group
// shows as "?", so the line stays one line.
Text ResultLine(Verdict verdict, const Text& uin, const Text& group, const Text& word);
Text QuitLine(const Text& uin, const Text& group);

// What a results line says, read back: the inverse of ResultLine and QuitLine, and the one other
// place that knows their format. A line that neither makes is kOther, with nothing taken out.
enum class LineKind { kBlacklisted, kNotWhitelisted, kWrongAnswer, kApproved, kQuit, kOther };
struct ParsedLine {
  LineKind kind = LineKind::kOther;
  Text uin;
  Text group;
  Text word;  // "成功" or "失败" (GBK); empty for a quit notice
};
// `line` without its CR LF. The first "加入QQ群：" (or "退出QQ群：") ends the uin, so a uin that
// holds that piece itself reads short; real uins are digits.
ParsedLine ParseResultLine(const Text& line);

// Decide the session's current message. Each sends one decision and appends one results line.
void ApplyListRules(PollHost& host);
void ApplyAnswerRule(PollHost& host);

}  // namespace lumirack
