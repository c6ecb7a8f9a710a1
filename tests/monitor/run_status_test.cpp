// The run status of the monitor window: its texts, and the window over the stand-in service as
// the polls fail and recover and the decisions are counted.

#include "monitor/run_status.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/refused_port.h"
#include "common/signed_in.h"
#include "common/temp_dir.h"
#include "monitor/monitor_window.h"
#include "session/session_state.h"
#include "sim/sim_server.h"
#include "storage/data_dir.h"
#include "storage/date_time.h"
#include "storage/fixed_clock.h"
#include "support/charset.h"
#include "support/http.h"
#include "testsupport/monitor_seams.h"
#include "ui/headless.h"

namespace lumirack {
namespace {

// The UTF-8 bytes of a u8 literal in GBK, for expected texts spelled here.
Text G(std::u8string_view text) {
  // Gbk takes a std::string_view of char, so the char8_t bytes are viewed as char in place; the
  // length comes from the view, not from a terminating NUL.
  return Gbk(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

// The braces fill PollHealth in member order: state, failure, HTTP status, failures in a row, then
// the OLE date the stretch began, so a change in that member order would shift these values
// silently.
PollHealth Failing(HttpFailure failure, long status, int inRow, double since) {
  return {PollState::kFailing, failure, status, inRow, since};
}

// No poll yet and a working poll both give the bare title; each failure kind appends its own text
// and the count in a row, and in these cases only kErrorStatus shows its status code, though
// redirect and too-large also pass 200.
TEST(RunStatusTexts, TitleNamesWhatFailedAndHowOften) {
  struct Case {
    const char* name;
    PollHealth health;
    Text title;
  };
  const Case cases[] = {
      {"no poll yet", {}, "Lumirack - lumirack.org"},
      {"working", {.state = PollState::kWorking, .status = 200}, "Lumirack - lumirack.org"},
      {"no connection", Failing(HttpFailure::kNoConnection, 0, 1, 0),
       G(u8"Lumirack - lumirack.org - 无法连接服务器，已连续失败1次")},
      {"time-out", Failing(HttpFailure::kTimedOut, 0, 3, 0),
       G(u8"Lumirack - lumirack.org - 服务器响应超时，已连续失败3次")},
      {"error status", Failing(HttpFailure::kErrorStatus, 502, 12, 0),
       G(u8"Lumirack - lumirack.org - 服务器返回错误（502），已连续失败12次")},
      {"redirect", Failing(HttpFailure::kRedirectedAway, 200, 2, 0),
       G(u8"Lumirack - lumirack.org - 请求被转到其他网站，已连续失败2次")},
      {"too large", Failing(HttpFailure::kBodyTooLarge, 200, 1, 0),
       G(u8"Lumirack - lumirack.org - 服务器回复过大，已连续失败1次")},
      {"cut short", Failing(HttpFailure::kCutShort, 0, 1, 0),
       G(u8"Lumirack - lumirack.org - 服务器回复不完整，已连续失败1次")},
      {"other", Failing(HttpFailure::kOther, 0, 1, 0),
       G(u8"Lumirack - lumirack.org - 请求失败，已连续失败1次")},
  };
  for (const Case& c : cases) EXPECT_EQ(MonitorTitle(c.health), c.title) << c.name;
}

TEST(RunStatusTexts, TooltipGivesTheStateAndEveryCount) {
  testing::FixedClock clock({2024, 5, 6, 13, 5, 9}, true);
  const RunCounts counts{.approved = 5,
                         .blacklisted = 1,
                         .notWhitelisted = 2,
                         .wrongAnswer = 3,
                         .refused = 4,
                         .quits = 6};
  // The six counts all differ, so a label paired with the wrong field makes the comparison fail;
  // the last line has no CR LF.
  const Text countLines =
      G(u8"同意：5\r\n拒绝黑名单：1\r\n拒绝白名单以外：2\r\n拒绝答案错误：3\r\n"
        u8"失败：4\r\n退出群：6");
  struct Case {
    const char* name;
    RunStatus status;
    Text state;
  };
  // Only the time of day of this date shows in the failing case's text, as 09:08:07.
  const double since = OleDateFromCalendar({2024, 5, 6, 9, 8, 7});
  // The second flag is the polling flag: stopped reads as not monitoring, and polling with default
  // health reads as waiting for the first poll.
  const Case cases[] = {
      {"stopped", {true, false, counts, {}}, G(u8"状态：未在监控\r\n")},
      {"started", {true, true, counts, {}}, G(u8"状态：等待第一次查询\r\n")},
      {"working", {true, true, counts, {.state = PollState::kWorking}}, G(u8"状态：正常\r\n")},
      {"failing",
       {true, true, counts, Failing(HttpFailure::kErrorStatus, 500, 4, since)},
       G(u8"状态：服务器返回错误（500），自09:08:07起，已连续失败4次\r\n")},
  };
  // Each summary is its state line, ending in CR LF, followed by the same count lines.
  for (const Case& c : cases) EXPECT_EQ(RunSummary(c.status), c.state + countLines) << c.name;
  // Unlike the title, the failing notice carries the failure text alone, with no count and no
  // time.
  EXPECT_EQ(FailingNotice({true, true, counts, Failing(HttpFailure::kNoConnection, 0, 1, 0)}),
            G(u8"无法查询加群申请：无法连接服务器"));
  EXPECT_EQ(RecoveredNotice(), G(u8"加群申请的查询已恢复正常。"));
}

// What an observer heard: every status, and the stretches' starts and ends.
struct Recorder : RunObserver {
  std::vector<RunStatus> changes;
  int started = 0;
  int ended = 0;
  void Changed(const RunStatus& status) override { changes.push_back(status); }
  void FailingStarted(const RunStatus&) override { ++started; }
  void FailingEnded(const RunStatus&) override { ++ended; }
};

class MonitorHealthTest : public ::testing::Test {
 protected:
  // OnNextModal is set before the click on 按钮1 because that click opens a modal dialog, which the
  // handler fills with 1000 in 编辑框频率 and closes with its own 按钮1.
  void SetUp() override {
    ASSERT_TRUE(sim_.Start(0));
    testing::SignInTo(sim_);
    seams_.SetDataFolder(data_.path());
    seams_.SetRunObserver(&recorder_);
    monitor_ = static_cast<HeadlessWindow*>(ui_.Load(MonitorWindowDefinition(), false));
    ui_.OnNextModal([this](HeadlessWindow& dialog) {
      ui_.Paste(dialog, "编辑框频率", "1000");
      ui_.Click(dialog, "按钮1");
    });
    ui_.Click(*monitor_, "按钮1");
  }
  void TearDown() override {
    // Escape is sent only while MonitorWindow is still found, so a window already closed by a test
    // is not acted on.
    if (ui_.Find("MonitorWindow")) ui_.Escape(*monitor_);
  }
  // Fires 时钟1 directly instead of waiting for it; as a gtest ASSERT in a void helper, a failure
  // returns from Poll only and the test goes on.
  void Poll() { ASSERT_TRUE(ui_.Fire(*monitor_, "时钟1")); }

  testing::MonitorSeams seams_;
  sim::SimServer sim_;
  testing::TempDir data_;
  // Its address is given to the seams in SetUp, so each case resets it by assignment rather than
  // replacing the object.
  Recorder recorder_;
  HeadlessToolkit ui_;
  HeadlessWindow* monitor_ = nullptr;
};

// Each fault shows in the title from the first poll it spoils, counts on while it lasts, and is
// gone with the first poll that works; the observer hears one start and one end.
TEST_F(MonitorHealthTest, TitleShowsAFailingStretchUntilAPollWorks) {
  testing::RefusedPort refused;
  struct Case {
    const char* name;
    std::function<void()> spoil;
    Text failing;  // the title's suffix while failing once, then twice, without the count
  };
  const Case cases[] = {
      {"connection refused", [&] { Session().serviceHost = refused.HostPort(); },
       G(u8" - 无法连接服务器，已连续失败")},
      {"server error",
       [&] { sim_.SetFault(sim::kGetMsgEndpoint, {.kind = sim::FaultKind::kHttp500}); },
       G(u8" - 服务器返回错误（500），已连续失败")},
      {"slower than the limit",
       [&] {
         // A 300 ms total limit against a 2000 ms delay makes the poll time out; the loop puts the
         // default limits back.
         HttpLimitsForTesting().totalTimeoutMs = 300;
         sim_.SetFault(sim::kGetMsgEndpoint, {.kind = sim::FaultKind::kDelay, .delayMs = 2000});
       },
       G(u8" - 服务器响应超时，已连续失败")},
      {"signed out", [&] { Session().cookies.clear(); },
       G(u8" - 服务器返回错误（401），已连续失败")},
  };
  const Text title = "Lumirack - lumirack.org";
  // Saved so the signed-out case can be undone after its cookies are cleared.
  const Text cookies = Session().cookies;
  // Each case runs four polls: one working, two spoiled, and one after every spoil is undone,
  // whichever the case used; four cases make the 16 polls the count label shows at the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_ = Recorder{};
    Poll();
    EXPECT_EQ(monitor_->Title(), title);
    c.spoil();
    Poll();
    EXPECT_EQ(monitor_->Title(), title + c.failing + "1" + G(u8"次"));
    Poll();
    EXPECT_EQ(monitor_->Title(), title + c.failing + "2" + G(u8"次"));
    EXPECT_EQ(CurrentRunStatus().health.failuresInRow, 2);
    sim_.ClearFaults();
    // Undoing all four spoils each time keeps one case's fault from reaching the next.
    HttpLimitsForTesting() = HttpLimits{};
    Session().serviceHost = sim_.HostPort();
    Session().cookies = cookies;
    Poll();
    EXPECT_EQ(monitor_->Title(), title);
    EXPECT_EQ(CurrentRunStatus().health.state, PollState::kWorking);
    EXPECT_EQ(recorder_.started, 1);
    EXPECT_EQ(recorder_.ended, 1);
  }
  // The count label counts every poll, as it always has.
  EXPECT_EQ(monitor_->GetText("透明标签4"), G(u8"次数：") + "16");
}

// The counts come from the service's answers, by verdict; a Start begins them afresh.
TEST_F(MonitorHealthTest, CountsTheDecisionsOfTheRunSinceStart) {
  // 20002 is on the blacklist and ok is the expected answer, so 20004, answering no, is the one
  // wrong answer.
  monitor_->SetText("编辑框黑名单", "20002\r\n");
  monitor_->SetText("编辑框答案", "ok");
  sim_.SetMessages({{.seq = "1", .uin = "20001", .group = "1", .answer = "ok"},
                    {.seq = "2", .uin = "20002", .group = "1", .answer = "ok"},
                    {.seq = "3", .uin = "20003", .group = "1", .answer = "ok"},
                    {.seq = "4", .uin = "20004", .group = "1", .answer = "no"},
                    {.seq = "5", .uin = "20005", .group = "1", .answer = "ok"},
                    {.seq = "6", .uin = "20006", .group = "1", .quit = true}});
  // The first decision is refused, so 20001 is offered again; the quit notice stays pending.
  sim_.SetFault(sim::kDecideEndpoint,
                {.kind = sim::FaultKind::kCustomBody, .body = "{\"ec\":1}", .times = 1});
  // The three approvals are 20001, on its offer after the refused one, plus 20003 and 20005;
  // refused counts that one failed decision.
  for (int i = 0; i < 8; ++i) Poll();
  const RunCounts expected{.approved = 3,
                           .blacklisted = 1,
                           .notWhitelisted = 0,
                           .wrongAnswer = 1,
                           .refused = 1,
                           .quits = 2};
  EXPECT_EQ(CurrentRunStatus().counts, expected);
  EXPECT_EQ(recorder_.changes.back().counts, expected);

  ui_.Click(*monitor_, "按钮2");
  EXPECT_FALSE(CurrentRunStatus().polling);
  EXPECT_EQ(CurrentRunStatus().counts, expected) << "Stop keeps the counts";
  // This time the dialog handler only clicks 按钮1, leaving 编辑框频率 as it was; the new start clears
  // every count.
  ui_.OnNextModal([this](HeadlessWindow& dialog) { ui_.Click(dialog, "按钮1"); });
  ui_.Click(*monitor_, "按钮1");
  EXPECT_TRUE(CurrentRunStatus().polling);
  EXPECT_EQ(CurrentRunStatus().counts, RunCounts{});
}

}  // namespace
}  // namespace lumirack
