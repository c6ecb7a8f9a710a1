// The settings dialog on the Qt backend, offscreen, opened from the tray menu over the monitor
// window: a switch is kept in the dot-file as soon as it is clicked, and "切换到群…" saves the
// boxes to their group's folder and shows another group's profile in them.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>

#include "app/tray.h"
#include "common/temp_dir.h"
#include "monitor/monitor_window.h"
#include "qt_wait.h"
#include "session/session_state.h"
#include "storage/data_dir.h"
#include "ui/qt/qt_toolkit.h"
#include "ui/qt/qt_tray.h"
#include "ui/qt/qt_window.h"

namespace lumirack {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::WriteBytes;
using testing_support::WaitUntil;

QString U(const char8_t* utf8) { return QString::fromUtf8(reinterpret_cast<const char*>(utf8)); }

// The INI names in GBK, spelled here.
const std::string kPointerSection = "\xC5\xE4\xD6\xC3\xCF\xEE";      // 配置项
const std::string kPointerKey = "\xC5\xE4\xD6\xC3\xB6\xC1\xC8\xA1";  // 配置读取
const std::string kSettingsSection = "\xC5\xE4\xD6\xC3";             // 配置
const std::string kGroupKey = "\xC8\xBA\xBA\xC5";                    // 群号
const std::string kQuestionKey = "\xCE\xCA\xCC\xE2";                 // 问题
const std::string kAnswerKey = "\xB4\xF0\xB0\xB8";                   // 答案
const std::string kReasonKey = "\xC0\xED\xD3\xC9";                   // 理由

std::string Pointer(const std::string& folder) {
  return "[" + kPointerSection + "]\r\n" + kPointerKey + "=" + folder + "\r\n";
}

std::string Settings(const std::string& group, const std::string& question,
                     const std::string& answer, const std::string& reason) {
  return "[" + kSettingsSection + "]\r\n" + kGroupKey + "=" + group + "\r\n" + kQuestionKey + "=" +
         question + "\r\n" + kAnswerKey + "=" + answer + "\r\n" + kReasonKey + "=" + reason +
         "\r\n";
}

class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Session() = SessionState{};
    SetDataDirectory(data_.path());
    ui_.SetMessageHook([this](const Text& text) { messages_.push_back(text); });
    auto icon = std::make_unique<QtTrayIcon>();
    icon_ = icon.get();
    tray_ = std::make_unique<Tray>(ui_, std::move(icon), data_.path());
  }
  void TearDown() override {
    if (monitor_) monitor_->close();
    WaitUntil([&] { return monitor_.isNull(); });
    tray_.reset();
    SetDataDirectory(std::nullopt);
  }

  // Opens the dialog from the tray menu and runs `inside` on it; returns once it has closed.
  void InSettings(const std::function<void(QtWindow&)>& inside) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
      QtWindow* dialog = ui_.Find("SettingsDialog");
      ASSERT_NE(dialog, nullptr);
      ran = true;
      inside(*dialog);
      if (QtWindow* still = ui_.Find("SettingsDialog")) still->close();
    });
    icon_->Action(Tray::kSettingsItem)->trigger();
    EXPECT_TRUE(ran);
    EXPECT_EQ(ui_.Find("SettingsDialog"), nullptr);
  }
  void SwitchTo(const char* group) {
    InSettings([&](QtWindow& dialog) {
      QTest::keyClicks(qobject_cast<QLineEdit*>(dialog.Control("编辑框群号")), group);
      qobject_cast<QPushButton*>(dialog.Control("按钮1"))->click();
    });
  }
  QString Box(std::string_view name) const {
    QWidget* w = monitor_->Control(name);
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
    return qobject_cast<QPlainTextEdit*>(w)->toPlainText();
  }
  std::optional<std::string> File(const fs::path& relative) const {
    return ReadBytes(data_.path() / relative);
  }

  testing::TempDir data_;
  QtToolkit ui_;
  QtTrayIcon* icon_ = nullptr;
  std::unique_ptr<Tray> tray_;
  QPointer<QtWindow> monitor_;
  std::vector<Text> messages_;
};

TEST_F(SettingsDialogTest, SwitchesAreKeptAsSoonAsTheyAreClicked) {
  WriteBytes(data_.path() / ".lumirack-settings", "notifications=1\nlenient_answers=1\n");
  QMenu* trayMenu = icon_->Icon().contextMenu();
  emit trayMenu->aboutToShow();
  EXPECT_TRUE(icon_->Action(Tray::kNotificationsItem)->isChecked());
  monitor_ = static_cast<QtWindow*>(ui_.Load(MonitorWindowDefinition(), false));
  ASSERT_TRUE(monitor_);
  InSettings([&](QtWindow& dialog) {
    const char* boxes[] = {"选择框1", "选择框2", "选择框3", "选择框4"};
    const bool shown[] = {true, false, false, true};
    for (int i = 0; i < 4; ++i) {
      auto* box = qobject_cast<QCheckBox*>(dialog.Control(boxes[i]));
      ASSERT_NE(box, nullptr) << boxes[i];
      EXPECT_EQ(box->isChecked(), shown[i]) << boxes[i];
    }
    EXPECT_EQ(qobject_cast<QCheckBox*>(dialog.Control("选择框3"))->text(),
              U(u8"群号为空时，每个群按它自己保存的配置处理"));
    // On the box itself, at the left, whatever the caption's length.
    const QPoint onTheBox(6, 12);
    QTest::mouseClick(dialog.Control("选择框3"), Qt::LeftButton, {}, onTheBox);
    EXPECT_EQ(File(".lumirack-settings"),
              "notifications=1\nlenient_answers=1\nper_group_rules=1\n");
    QTest::mouseClick(dialog.Control("选择框1"), Qt::LeftButton, {}, onTheBox);
    QTest::mouseClick(dialog.Control("选择框4"), Qt::LeftButton, {}, onTheBox);
    EXPECT_EQ(File(".lumirack-settings"), "notifications=0\nper_group_rules=1\n");
  });
  // The tray's own entry follows the dialog when its menu is shown.
  emit trayMenu->aboutToShow();
  EXPECT_FALSE(icon_->Action(Tray::kNotificationsItem)->isChecked());
  EXPECT_EQ(File(".lumirack-settings"), "notifications=0\nper_group_rules=1\n");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(SettingsDialogTest, SwitchingToAGroupSavesTheBoxesAndShowsItsProfile) {
  WriteBytes(data_.path() / "222" / "config.ini", Settings("222", "q2", "a2", "r2"));
  WriteBytes(data_.path() / "222" / "黑名单.ini", "7\r\n");
  WriteBytes(data_.path() / "222" / "白名单.ini", "");
  monitor_ = static_cast<QtWindow*>(ui_.Load(MonitorWindowDefinition(), false));
  ASSERT_TRUE(monitor_);
  QTest::keyClicks(qobject_cast<QLineEdit*>(monitor_->Control("编辑框群号")), "111");
  QTest::keyClicks(qobject_cast<QLineEdit*>(monitor_->Control("编辑框问题")), "q1");
  qobject_cast<QPlainTextEdit*>(monitor_->Control("编辑框黑名单"))->setPlainText("5\n6");

  SwitchTo("222");
  // The boxes went to 111's folder as a close writes them; 222's profile is shown and named.
  EXPECT_EQ(File("111/config.ini"), Settings("111", "q1", "", ""));
  EXPECT_EQ(File("111/黑名单.ini"), "5\r\n6");
  EXPECT_EQ(File("111/白名单.ini"), "");
  EXPECT_EQ(File("配置.ini"), Pointer("222"));
  EXPECT_EQ(Box("编辑框群号"), "222");
  EXPECT_EQ(Box("编辑框问题"), "q2");
  EXPECT_EQ(Box("编辑框答案"), "a2");
  EXPECT_EQ(Box("编辑框理由"), "r2");
  EXPECT_EQ(Box("编辑框黑名单"), "7\n");
  EXPECT_EQ(Box("编辑框白名单"), "");

  // A number without a folder: an empty profile with that number, its folder made at the close.
  QTest::keyClicks(qobject_cast<QLineEdit*>(monitor_->Control("编辑框答案")), "x");
  SwitchTo("333");
  EXPECT_EQ(File("222/config.ini"), Settings("222", "q2", "a2x", "r2"));
  EXPECT_EQ(File("配置.ini"), Pointer("333"));
  EXPECT_EQ(Box("编辑框群号"), "333");
  for (const char* box :
       {"编辑框问题", "编辑框答案", "编辑框理由", "编辑框黑名单", "编辑框白名单"}) {
    EXPECT_EQ(Box(box), "") << box;
  }
  EXPECT_FALSE(fs::exists(data_.path() / "333"));
  QTest::keyClicks(qobject_cast<QLineEdit*>(monitor_->Control("编辑框问题")), "q3");
  monitor_->close();
  ASSERT_TRUE(WaitUntil([&] { return monitor_.isNull(); }));
  EXPECT_EQ(File("333/config.ini"), Settings("333", "q3", "", ""));
  EXPECT_EQ(File("配置.ini"), Pointer("333"));
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace lumirack
