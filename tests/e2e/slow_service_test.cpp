// The monitor window on the Qt backend while the service takes 8 s to answer a poll: the window
// thread keeps serving its events, ticks that fall due meanwhile are dropped, and a close asked
// for meanwhile waits for the poll and then saves everything.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>

#include "common/signed_in.h"
#include "common/temp_dir.h"
#include "monitor/monitor_window.h"
#include "qt_wait.h"
#include "session/session_state.h"
#include "sim/sim_server.h"
#include "storage/data_dir.h"
#include "testsupport/app_seams.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/qt_window.h"

namespace lumirack {
namespace {

using testing_support::WaitUntil;

constexpr int kReplyMs = 8000;

std::size_t Fetches(const sim::SimServer& sim) {
  std::size_t n = 0;
  for (const sim::RecordedRequest& r : sim.Requests()) {
    if (r.target.starts_with("/cgi-bin/sys_msg/getmsg")) ++n;
  }
  return n;
}

TEST(SlowService, TheWindowKeepsAnsweringWhileAPollWaits) {
  testing::AppSeams seams;
  sim::SimServer sim;
  ASSERT_TRUE(sim.Start(0));
  testing::TempDir data;
  seams.SetDataFolder(data.path());
  testing::SignInTo(sim);
  sim.SetMessages({sim::Message{.seq = "1", .uin = "20001", .group = "30001"}});
  sim::Fault slow;
  slow.kind = sim::FaultKind::kDelay;
  slow.delayMs = kReplyMs;
  slow.times = 1;
  sim.SetFault(sim::kGetMsgEndpoint, slow);

  QtToolkit toolkit;
  toolkit.SetMessageHook([](const Text&) {});
  QPointer<QtWindow> monitor =
      static_cast<QtWindow*>(toolkit.Load(MonitorWindowDefinition(), false));
  ASSERT_TRUE(monitor);
  // Start, with 100 ms typed into the dialog.
  QTimer::singleShot(0, [&] {
    QtWindow* dialog = toolkit.Find("FrequencyDialog");
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(qobject_cast<QLineEdit*>(dialog->Control("编辑框频率")), "100");
    qobject_cast<QPushButton*>(dialog->Control("按钮1"))->click();
  });
  // A probe on the window thread: the longest wait between two of its 50 ms ticks.
  QElapsedTimer sinceLast;
  qint64 longestGap = 0;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout,
                   [&] { longestGap = std::max(longestGap, sinceLast.restart()); });
  qobject_cast<QPushButton*>(monitor->Control("按钮1"))->click();
  ASSERT_EQ(monitor->TimerPeriod("时钟1"), 100);
  sinceLast.start();
  probe.start(50);
  // Closing while the poll waits (its first tick comes after 100 ms): nothing is saved until the
  // poll is done.
  QTimer::singleShot(1000, [&] {
    EXPECT_EQ(Fetches(sim), 1u);
    monitor->close();
  });
  ASSERT_TRUE(WaitUntil([&] { return sim.Decisions().size() == 1; }, kReplyMs + 10000));
  probe.stop();
  EXPECT_LT(longestGap, 200) << "ms without an event on the window thread";
  RecordProperty("longest_gap_ms", std::to_string(longestGap));
  // The ticks that fell due during the wait were dropped, not queued up.
  EXPECT_EQ(Fetches(sim), 1u);

  ASSERT_TRUE(WaitUntil([&] { return monitor.isNull(); }, 5000));
  bool runLog = false;
  for (const auto& entry : std::filesystem::directory_iterator(data.path())) {
    runLog |= entry.path().filename().string().starts_with("运行记录");
  }
  EXPECT_TRUE(runLog) << "the poll's line was not in the results when the window closed";
}

}  // namespace
}  // namespace lumirack
