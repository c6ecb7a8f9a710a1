/*
 * Fetches the group system messages, cuts the reply into blocks between GBK markers and handles
 * only the first block of each poll. That block's seq, uin, group and answer go into the session's
 * current fields, where the decision calls and rules read them. A quit notice is logged and
 * counted. A message of a group other than the group box's is left undecided. Any other message is
 * decided by the list and answer rules, through the host's boxes or, while the group box is empty,
 * through a SavedRulesHost that puts that group's saved profile in place of the boxes.
 */
#include "processing/poll.h"

#include <optional>

#include "processing/decision_calls.h"
#include "processing/decision_rules.h"
#include "session/session_state.h"
#include "support/charset.h"
#include "support/regex_extract.h"
#include "support/texts.h"

namespace lumirack {
namespace {

constexpr std::string_view kMessagesPath = "/cgi-bin/sys_msg/getmsg?ver=5521&filter=2";

// The reply's markers in GBK, converted once.
struct Markers {
  Text blockLeft = Gbk(texts::kBlockLeft);
  Text blockRight = Gbk(texts::kBlockRight);
  Text seqLeft = Gbk(texts::kSeqLeft);
  Text seqRight = Gbk(texts::kSeqRight);
  Text uinLeft = Gbk(texts::kUinLeft);
  Text uinRight = Gbk(texts::kUinRight);
  Text groupLeft = Gbk(texts::kGroupLeft);
  Text groupRight = Gbk(texts::kGroupRight);
  Text answerLeft = Gbk(texts::kAnswerLeft);
  Text answerRight = Gbk(texts::kAnswerRight);
  Text questionAnswerLeft = Gbk(texts::kQuestionAnswerLeft);
  Text questionAnswerMiddle = Gbk(texts::kQuestionAnswerMiddle);
  Text quitMark = Gbk(texts::kQuitMark);
};

const Markers& TheMarkers() {
  static const Markers markers;
  return markers;
}

// The host as a group's own saved rules show it: those rules in place of the five boxes, the
// rest as the host has it.
class SavedRulesHost : public PollHost {
 public:
  // Only the five rule texts come from the profile; the group box, matching switches, results, web
  // calls and hooks still go to the wrapped host, so lines and counts land in the window as usual.
  // It holds references, and both live in HandleFirstMessage for as long as it does.
  SavedRulesHost(PollHost& host, const GroupRules& rules) : host_(host), rules_(rules) {}

  Text Group() override { return host_.Group(); }
  Text Question() override { return rules_.question; }
  Text Answer() override { return rules_.answer; }
  Text Reason() override { return rules_.reason; }
  Text Blacklist() override { return rules_.blacklist; }
  Text Whitelist() override { return rules_.whitelist; }
  AnswerMatching Matching() override { return host_.Matching(); }
  void AppendResult(const Text& line) override { host_.AppendResult(line); }
  Bytes RunWebCall(const std::function<Bytes()>& call) override { return host_.RunWebCall(call); }
  void Polled(const HttpOutcome& outcome) override { host_.Polled(outcome); }
  void Decided(Verdict verdict, bool taken) override { host_.Decided(verdict, taken); }
  void QuitNoticed() override { host_.QuitNoticed(); }

 private:
  PollHost& host_;
  const GroupRules& rules_;
};

}  // namespace

void PollOnce(PollHost& host) {
  SessionState& s = Session();
  HttpOutcome outcome;
  const Bytes reply = CallService(host, kMessagesPath, 0, {}, &outcome);
  host.Polled(outcome);
  // The reply is converted to the ANSI code page before it is searched, because the markers are
  // GBK text.
  const Text text = Utf8ToAnsi(TextFromBytes(reply));
  const Markers& m = TheMarkers();
  ExtractAllBetween(text, m.blockLeft, m.blockRight, s.messageBlocks);
  // Only the front block is handled on this poll.
  if (!s.messageBlocks.empty()) HandleFirstMessage(host);
}

void HandleFirstMessage(PollHost& host) {
  SessionState& s = Session();
  const Markers& m = TheMarkers();
  const Text& block = s.messageBlocks.front();
  s.currentSeq = TextBetween(block, m.seqLeft, m.seqRight);
  s.currentUin = TextBetween(block, m.uinLeft, m.uinRight);
  s.currentGroup = TextBetween(block, m.groupLeft, m.groupRight);
  // Whether the block is a quit notice is decided only by the presence of the quit marker,
  // anywhere in the block.
  const bool quit = FindText(block, m.quitMark) != -1;
  // With the group box empty, a group with its own saved profile is decided by it, its question
  // choosing the answer markers as the box's does.
  std::optional<GroupRules> saved;
  // Saved rules are asked for only for a join request and only while the group box is empty.
  if (!quit && host.Group().empty()) saved = host.SavedRules(s.currentGroup);
  std::optional<SavedRulesHost> savedHost;
  if (saved) savedHost.emplace(host, *saved);
  // From here on, rule texts come from the profile when one was found, and from the boxes
  // otherwise.
  PollHost& rules = savedHost ? static_cast<PollHost&>(*savedHost) : host;
  const Text question = rules.Question();
  if (!question.empty()) {
    // With a question set, the answer is taken only after that exact question's text, so another
    // question's answer is not read.
    s.currentAnswer =
        TextBetween(block, m.questionAnswerLeft + question + m.questionAnswerMiddle, m.answerRight);
  } else {
    s.currentAnswer = TextBetween(block, m.answerLeft, m.answerRight);
  }
  s.quitNotice = quit;

  if (s.quitNotice) {
    // A quit notice is logged before the group filter, so it is logged even for a group other than
    // the box's.
    host.AppendResult(QuitLine(s.currentUin, s.currentGroup));
    host.QuitNoticed();
    return;
  }
  const Text group = host.Group();
  // A message of another group returns here with the session's current fields already overwritten
  // by it.
  if (!group.empty() && group != s.currentGroup) return;
  // An incomplete profile leaves the message undecided on this poll, with no results line.
  if (saved && !saved->complete) return;
  ApplyListRules(rules);
}

}  // namespace lumirack
