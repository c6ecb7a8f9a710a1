// The tick's CPU time against the conversion alone on a 1 MiB reply, without Google Benchmark,
// so that the Windows build (which has no Google Benchmark from Debian) gives the same figure as
// processing_bench: the median of repeated runs of each, in process CPU time.
//   tick_ratio [repetitions]

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cpu_time.h"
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
#include "ui/headless.h"

namespace lumirack {
namespace {

constexpr std::size_t kKiB = 1024;
constexpr int kLongBlacklist = 100'000;
// The first block of every reply names applicant 100000 and group 200000.
constexpr std::string_view kOtherGroup = "999999";

const Bytes& Reply(std::size_t kib) {
  static std::map<std::size_t, Bytes> replies;
  auto [it, inserted] = replies.try_emplace(kib);
  if (inserted) it->second = BytesFromText(bench::MakeReply(kib * kKiB));
  return it->second;
}

const Text& GbkReply(std::size_t kib) {
  static std::map<std::size_t, Text> replies;
  auto [it, inserted] = replies.try_emplace(kib);
  if (inserted) it->second = Utf8ToAnsi(TextFromBytes(Reply(kib)));
  return it->second;
}

// QQ numbers of 5 to 10 digits from a fixed sequence, each followed by CR LF, none of which ends
// in `applicant` (a listed number also lists every number it ends with).
Text Blacklist(const Text& applicant, int entries) {
  Text list;
  std::uint64_t x = 88172645463325252u;
  for (int n = 0; n < entries;) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const int digits = 5 + static_cast<int>(x % 6);
    std::uint64_t number = 1 + (x >> 8) % 9;
    for (int d = 1; d < digits; ++d) number = number * 10 + (x >> (8 + 4 * d)) % 10;
    const Text entry = std::to_string(number);
    if (entry.size() >= applicant.size() &&
        entry.compare(entry.size() - applicant.size(), applicant.size(), applicant) == 0) {
      continue;
    }
    list += entry + "\r\n";
    ++n;
  }
  return list;
}

// The monitor window's controls without its handlers: loading it touches no profile on disk.
struct Monitor {
  Monitor() {
    WindowDef def = MonitorWindowDefinition();
    def.handlers.clear();
    toolkit.Load(def, false);
    window = toolkit.Find(def.id);
    window->SetText(monitor::kGroupBox, Text(kOtherGroup));
    window->SetText(monitor::kReasonBox, Gbk("不符合本群要求，请勿重复申请"));
    window->SetText(monitor::kWhitelistBox, "100000\r\n123456789\r\n");
    Session().bkn = "1722392489";
  }
  HeadlessToolkit toolkit;
  HeadlessWindow* window = nullptr;
};

// Everything after the extraction: the first block read, then what the list rules and the
// decision calls compute before the request would go out.
std::size_t RestOfTick(Window& monitor) {
  SessionState& s = Session();
  MonitorHost host(monitor);
  HandleFirstMessage(host);
  const Text& uin = s.currentUin;
  std::size_t work = IsListed(monitor.GetText(monitor::kBlacklistBox), uin) ? 1 : 0;
  work += IsListed(monitor.GetText(monitor::kWhitelistBox), uin) ? 1 : 0;
  work += ApprovalBody().size();
  work += RejectionBody(PercentEncode(monitor.GetText(monitor::kReasonBox), false, true)).size();
  return work;
}

// The median CPU seconds of one call of `work`, over `repetitions` runs of enough calls to last
// about 0.2 s each.
template <typename Work>
double MedianSeconds(int repetitions, Work work) {
  int calls = 1;
  for (;;) {
    const double start = bench::ProcessCpuSeconds();
    for (int i = 0; i < calls; ++i) work();
    if (bench::ProcessCpuSeconds() - start >= 0.2 || calls >= 1 << 20) break;
    calls *= 2;
  }
  std::vector<double> runs;
  for (int r = 0; r < repetitions; ++r) {
    const double start = bench::ProcessCpuSeconds();
    for (int i = 0; i < calls; ++i) work();
    runs.push_back((bench::ProcessCpuSeconds() - start) / calls);
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

int Run(int repetitions) {
  const std::size_t kib = 1024;
  Monitor m;
  TextList blocks;
  ExtractAllBetween(GbkReply(kib), Gbk(texts::kBlockLeft), Gbk(texts::kBlockRight), blocks);
  Session().messageBlocks = blocks;
  {
    MonitorHost host(*m.window);
    HandleFirstMessage(host);
  }
  const Text applicant = Session().currentUin;
  m.window->SetText(monitor::kBlacklistBox, Blacklist(applicant, kLongBlacklist));
  if (blocks.empty() || applicant.empty()) {
    std::fprintf(stderr, "tick_ratio: the reply is not what this measures\n");
    return 1;
  }
  const Bytes& reply = Reply(kib);
  const Text left = Gbk(texts::kBlockLeft);
  const Text right = Gbk(texts::kBlockRight);
  SessionState& s = Session();
  std::size_t sink = 0;
  const double convert =
      MedianSeconds(repetitions, [&] { sink += Utf8ToAnsi(TextFromBytes(reply)).size(); });
  const double tick = MedianSeconds(repetitions, [&] {
    const Text text = Utf8ToAnsi(TextFromBytes(reply));
    ExtractAllBetween(text, left, right, s.messageBlocks);
    if (!s.messageBlocks.empty()) sink += RestOfTick(*m.window);
  });
  std::printf("Utf8ToAnsi 1 MiB: %.3f ms CPU\n", convert * 1000);
  std::printf("tick 1 MiB (100,000-entry blacklist): %.3f ms CPU\n", tick * 1000);
  std::printf("tick / Utf8ToAnsi: %.2f (at most 2)%s\n", tick / convert,
              sink == 0 ? " (nothing measured)" : "");
  return tick / convert <= 2.0 ? 0 : 2;
}

}  // namespace
}  // namespace lumirack

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  return lumirack::Run(repetitions);
}
