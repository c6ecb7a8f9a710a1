/*
 * Builds what one measured poll tick runs on: replies made once per size, a generated blacklist,
 * and a headless monitor window without handlers. PrepareTick must run before Tick or RestOfTick:
 * it fills the session's blocks, reads the first one so the session names its applicant, and sets
 * the window's blacklist. Tick then converts and extracts into that same session state on every
 * call.
 */
#include "tick_fixture.h"

#include <cstdint>
#include <map>
#include <utility>

#include "monitor/monitor_controls.h"
#include "monitor/monitor_host.h"
#include "monitor/monitor_window.h"
#include "processing/decision_calls.h"
#include "processing/decision_rules.h"
#include "processing/poll.h"
#include "reply_fixture.h"
#include "session/session_state.h"
#include "support/charset.h"
#include "support/regex_extract.h"
#include "support/texts.h"

namespace lumirack::bench {
namespace {

// The first block of every reply names applicant 100000 and group 200000.
constexpr std::string_view kOtherGroup = "999999";

}  // namespace

const Bytes& Reply(std::size_t kib) {
  static std::map<std::size_t, Bytes> replies;
  auto [it, inserted] = replies.try_emplace(kib);
  if (inserted) it->second = BytesFromText(MakeReply(kib * kKiB));
  return it->second;
}

const Text& GbkReply(std::size_t kib) {
  static std::map<std::size_t, Text> replies;
  auto [it, inserted] = replies.try_emplace(kib);
  if (inserted) it->second = Utf8ToAnsi(TextFromBytes(Reply(kib)));
  return it->second;
}

Text Blacklist(const Text& applicant, int entries) {
  Text list;
  // A fixed xorshift seed and shifts, so every run lists the same numbers.
  std::uint64_t x = 88172645463325252u;
  for (int n = 0; n < entries;) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Digits run from 5 to 10 because x % 6 is 0 to 5. The first digit is 1 to 9, so no entry
    // starts with 0, and each further digit comes from the bits four places higher.
    const int digits = 5 + static_cast<int>(x % 6);
    std::uint64_t number = 1 + (x >> 8) % 9;
    for (int d = 1; d < digits; ++d) number = number * 10 + (x >> (8 + 4 * d)) % 10;
    const Text entry = std::to_string(number);
    // Entries that end in the applicant are skipped without counting, so n counts kept entries
    // only; applicant 100000 would drop 2100000.
    if (entry.size() >= applicant.size() &&
        entry.compare(entry.size() - applicant.size(), applicant.size(), applicant) == 0) {
      continue;
    }
    list += entry + "\r\n";
    ++n;
  }
  return list;
}

Monitor::Monitor() {
  WindowDef def = MonitorWindowDefinition();
  // Without handlers, loading the window runs none of them.
  def.handlers.clear();
  toolkit.Load(def, false);
  window = toolkit.Find(def.id);
  // The first block names group 200000, so this box makes the read stop before a decision.
  window->SetText(monitor::kGroupBox, Text(kOtherGroup));
  window->SetText(monitor::kReasonBox, Gbk("不符合本群要求，请勿重复申请"));
  window->SetText(monitor::kWhitelistBox, "100000\r\n123456789\r\n");
  Session().bkn = "1722392489";
}

std::string PrepareTick(Monitor& m, std::size_t kib, int entries) {
  TextList blocks;
  ExtractAllBetween(GbkReply(kib), Gbk(texts::kBlockLeft), Gbk(texts::kBlockRight), blocks);
  if (blocks.empty()) return "the reply holds no block";
  Session().messageBlocks = blocks;
  MonitorHost host(*m.window);
  HandleFirstMessage(host);
  const Text applicant = Session().currentUin;
  // Kept per applicant and size across calls, so repeated setups do not rebuild 100,000 entries.
  static std::map<std::pair<Text, int>, Text> lists;
  auto [it, inserted] = lists.try_emplace({applicant, entries});
  if (inserted) it->second = Blacklist(applicant, entries);
  m.window->SetText(monitor::kBlacklistBox, it->second);
  // A non-empty results box means a decision was made, which is not what a tick here measures.
  if (applicant.empty() || IsListed(it->second, applicant) ||
      m.window->GetText(monitor::kResultsBox) != Text()) {
    return "the first block is not a request of another group off the blacklist";
  }
  return {};
}

std::size_t RestOfTick(Window& monitor) {
  SessionState& s = Session();
  MonitorHost host(monitor);
  HandleFirstMessage(host);
  const Text& uin = s.currentUin;
  // The list tests and body sizes are summed into the result, so none of the work goes unused.
  std::size_t work = IsListed(monitor.GetText(monitor::kBlacklistBox), uin) ? 1 : 0;
  work += IsListed(monitor.GetText(monitor::kWhitelistBox), uin) ? 1 : 0;
  work += ApprovalBody().size();
  work += RejectionBody(PercentEncode(monitor.GetText(monitor::kReasonBox), false, true)).size();
  return work;
}

std::size_t Tick(Monitor& m, const Bytes& reply) {
  static const Text left = Gbk(texts::kBlockLeft);
  static const Text right = Gbk(texts::kBlockRight);
  SessionState& s = Session();
  // Converted afresh on each call, so the tick includes the conversion.
  const Text text = Utf8ToAnsi(TextFromBytes(reply));
  ExtractAllBetween(text, left, right, s.messageBlocks);
  // With no block there is nothing to read, and the tick gives 0.
  return s.messageBlocks.empty() ? 0 : RestOfTick(*m.window);
}

}  // namespace lumirack::bench
