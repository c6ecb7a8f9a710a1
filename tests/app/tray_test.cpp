// The tray icon over the monitor window on the Qt backend, offscreen, and the stand-in service:
// the tooltip follows the run, notifications go out only when turned on, once per failing
// stretch and once at its end, and Quit ends the run as the close box does. Offscreen there is no
// system tray, so the program would make none; the tray here is made all the same.

#include "app/tray.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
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
#include "ui/qt/qt_tray.h"
#include "ui/qt/qt_window.h"

namespace lumirack {
namespace {

using testing_support::WaitUntil;

QString U(const char8_t* utf8) { return QString::fromUtf8(reinterpret_cast<const char*>(utf8)); }

TEST(Tray, NoneWithoutASystemTray) {
  QtToolkit ui;
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  EXPECT_EQ(MakeTray(ui, "/nonexistent"), nullptr);
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.Start(0));
    seams_.SetDataFolder(data_.path());
    testing::SignInTo(sim_);
    ui_.SetMessageHook([](const Text&) {});
    auto icon = std::make_unique<QtTrayIcon>();
    icon_ = icon.get();
    tray_ = std::make_unique<Tray>(ui_, std::move(icon), data_.path());
  }
  void TearDown() override { tray_.reset(); }
  QString Tooltip() const { return icon_->Icon().toolTip(); }
  QAction* Action(Tray::Item item) const { return icon_->Action(item); }
  // Opens the monitor window and presses Start with an interval of 50 ms.
  void StartPolling() {
    monitor_ = static_cast<QtWindow*>(ui_.Load(MonitorWindowDefinition(), false));
    ASSERT_TRUE(monitor_);
    QTimer::singleShot(0, [this] {
      QtWindow* dialog = ui_.Find("FrequencyDialog");
      ASSERT_NE(dialog, nullptr);
      QTest::keyClicks(qobject_cast<QLineEdit*>(dialog->Control("编辑框频率")), "50");
      qobject_cast<QPushButton*>(dialog->Control("按钮1"))->click();
    });
    qobject_cast<QPushButton*>(monitor_->Control("按钮1"))->click();
  }

  testing::AppSeams seams_;
  sim::SimServer sim_;
  testing::TempDir data_;
  QtToolkit ui_;
  QtTrayIcon* icon_ = nullptr;
  std::unique_ptr<Tray> tray_;
  QPointer<QtWindow> monitor_;
};

TEST_F(TrayTest, FollowsTheRunAndQuitsAsTheCloseBoxDoes) {
  EXPECT_FALSE(icon_->Icon().isVisible());
  EXPECT_EQ(Action(Tray::kShowItem)->text(), U(u8"显示窗口"));
  EXPECT_EQ(Action(Tray::kExportItem)->text(), U(u8"导出记录…"));
  EXPECT_EQ(Action(Tray::kNotificationsItem)->text(), U(u8"桌面通知"));
  EXPECT_EQ(Action(Tray::kQuitItem)->text(), U(u8"退出"));
  EXPECT_FALSE(Action(Tray::kNotificationsItem)->isChecked()) << "off until turned on";
  Action(Tray::kNotificationsItem)->setChecked(true);
  EXPECT_EQ(testing::ReadBytes(data_.path() / ".lumirack-settings"), "notifications=1\n");

  sim_.SetMessages({{.seq = "2", .uin = "20002", .group = "1"},
                    {.seq = "1", .uin = "20001", .group = "1", .quit = true}});
  StartPolling();
  ASSERT_TRUE(icon_->Icon().isVisible());
  const QString counts =
      U(u8"\n同意：1\n拒绝黑名单：0\n拒绝白名单以外：0\n拒绝答案错误：0\n失败：0\n退出群：");
  ASSERT_TRUE(WaitUntil([&] { return Tooltip().startsWith(U(u8"状态：正常") + counts); }))
      << Tooltip().toStdString();

  sim_.SetFault(sim::kGetMsgEndpoint, {.kind = sim::FaultKind::kHttp500});
  ASSERT_TRUE(WaitUntil([&] { return Tooltip().startsWith(U(u8"状态：服务器返回错误（500）")); }))
      << Tooltip().toStdString();
  EXPECT_TRUE(monitor_->windowTitle().startsWith(
      U(u8"Lumirack - lumirack.org - 服务器返回错误（500），已连续失败")));
  ASSERT_TRUE(WaitUntil([&] { return monitor_->windowTitle().endsWith(U(u8"已连续失败3次")); }));
  EXPECT_EQ(tray_->NotificationsSent(), 1);

  sim_.ClearFaults();
  ASSERT_TRUE(WaitUntil([&] { return Tooltip().startsWith(U(u8"状态：正常")); }));
  EXPECT_EQ(monitor_->windowTitle(), QStringLiteral("Lumirack - lumirack.org"));
  EXPECT_EQ(tray_->NotificationsSent(), 2);

  // Turned off, a new stretch sends nothing.
  Action(Tray::kNotificationsItem)->setChecked(false);
  sim_.SetFault(sim::kGetMsgEndpoint, {.kind = sim::FaultKind::kHttp500});
  ASSERT_TRUE(WaitUntil([&] { return Tooltip().startsWith(U(u8"状态：服务器返回错误")); }));
  EXPECT_EQ(tray_->NotificationsSent(), 2);

  Action(Tray::kQuitItem)->trigger();
  ASSERT_TRUE(WaitUntil([&] { return monitor_.isNull(); }));
  EXPECT_FALSE(icon_->Icon().isVisible());
  bool runLog = false;
  for (const auto& entry : std::filesystem::directory_iterator(data_.path())) {
    runLog |= entry.path().filename().string().starts_with("运行记录");
  }
  EXPECT_TRUE(runLog) << "Quit did not save the run log";
}

}  // namespace
}  // namespace lumirack
