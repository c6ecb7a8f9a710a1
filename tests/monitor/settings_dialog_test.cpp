// The settings dialog over the monitor window, headless: "设置" opens it, and a switch of groups
// is refused while polling, so the lists the polls go by are never swapped under them.

#include "monitor/settings_dialog.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/refused_port.h"
#include "common/temp_dir.h"
#include "monitor/monitor_controls.h"
#include "monitor/monitor_window.h"
#include "session/session_state.h"
#include "storage/data_dir.h"
#include "support/charset.h"
#include "ui/headless.h"

namespace lumirack {
namespace {

class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Session() = SessionState{};
    Session().serviceHost = refusing_.HostPort();
    SetDataDirectory(data_.path());
    monitor_ = static_cast<HeadlessWindow*>(ui_.Load(MonitorWindowDefinition(), false));
    ASSERT_NE(monitor_, nullptr);
    ui_.Type(*monitor_, monitor::kGroupBox, "111");
  }
  void TearDown() override {
    EXPECT_TRUE(ui_.unknownControls().empty());
    SetDataDirectory(std::nullopt);
  }
  // Presses "设置" and, in the dialog, asks for group `group`.
  void SwitchTo(const Text& group) {
    ui_.OnNextModal([&](HeadlessWindow& dialog) {
      EXPECT_EQ(dialog.Title(), Gbk("设置"));
      ui_.Type(dialog, "编辑框群号", group);
      ui_.Click(dialog, "按钮1");
    });
    ASSERT_TRUE(ui_.Press(*monitor_, "超级链接框2"));
    EXPECT_EQ(ui_.Find("SettingsDialog"), nullptr);
  }

  testing::RefusedPort refusing_;
  testing::TempDir data_;
  HeadlessToolkit ui_;
  HeadlessWindow* monitor_ = nullptr;
};

TEST_F(SettingsDialogTest, SwitchesGroupsOnlyWhileNotPolling) {
  ui_.OnNextModal([this](HeadlessWindow& dialog) {
    ui_.Paste(dialog, "编辑框频率", "1000");
    ui_.Click(dialog, "按钮1");
  });
  ui_.Click(*monitor_, "按钮1");
  ASSERT_FALSE(monitor_->IsEnabled("按钮1"));
  SwitchTo("222");
  // 正在监控，请先按“结束”再切换到别的群。
  EXPECT_EQ(ui_.messages(),
            std::vector<Text>{"\xD5\xFD\xD4\xDA\xBC\xE0\xBF\xD8\xA3\xAC\xC7\xEB\xCF\xC8\xB0\xB4"
                              "\xA1\xB0\xBD\xE1\xCA\xF8\xA1\xB1\xD4\xD9\xC7\xD0\xBB\xBB\xB5\xBD"
                              "\xB1\xF0\xB5\xC4\xC8\xBA\xA1\xA3"});
  EXPECT_EQ(monitor_->GetText(monitor::kGroupBox), "111");
  EXPECT_TRUE(testing::Listing(data_.path()).empty());

  ui_.Click(*monitor_, "按钮2");
  ui_.ClearMessages();
  SwitchTo("222");
  EXPECT_TRUE(ui_.messages().empty());
  EXPECT_EQ(monitor_->GetText(monitor::kGroupBox), "222");
  EXPECT_EQ(testing::Listing(data_.path()), (std::set<std::string>{"111", "配置.ini"}));
}

}  // namespace
}  // namespace lumirack
