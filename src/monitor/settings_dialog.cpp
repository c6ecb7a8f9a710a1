#include "monitor/settings_dialog.h"

#include <filesystem>
#include <string_view>
#include <vector>

#include "monitor/control_table.h"
#include "monitor/monitor_profile.h"
#include "storage/data_dir.h"
#include "storage/own_settings.h"
#include "support/charset.h"
#include "support/texts.h"

namespace lumirack {
namespace {

constexpr std::string_view kGroupBox = "编辑框群号";
constexpr std::string_view kSwitchButton = "按钮1";
constexpr std::string_view kCloseButton = "按钮2";

// The check boxes, top to bottom, with the switch each one shows.
struct SwitchBox {
  std::string_view name;
  std::string_view caption;
  bool OwnSettings::*field;
};
constexpr SwitchBox kSwitches[] = {
    {"选择框1", texts::kLenientAnswers, &OwnSettings::lenientAnswers},
    {"选择框2", texts::kAnswerAlternatives, &OwnSettings::answerAlternatives},
    {"选择框3", texts::kPerGroupRules, &OwnSettings::perGroupRules},
    {"选择框4", texts::kNotifications, &OwnSettings::notifications},
};

void Created(Window& dialog) {
  const OwnSettings settings = LoadOwnSettings(DataDirectory());
  for (const SwitchBox& s : kSwitches) dialog.SetChecked(s.name, settings.*s.field);
}

// The file is read afresh, so a switch turned in the tray menu meanwhile is kept. The polls go
// by the switch even when it could not be saved; the user is told.
void Toggled(Window& dialog, const SwitchBox& box) {
  const std::filesystem::path data = DataDirectory();
  OwnSettings settings = LoadOwnSettings(data);
  settings.*box.field = dialog.IsChecked(box.name);
  SetMonitorSettings(settings);
  if (!SaveOwnSettings(data, settings)) {
    dialog.Ui().ShowMessage(
        FileListText(texts::kSaveFailed, {data / std::filesystem::path(".lumirack-settings")}));
  }
}

void SwitchGroup(Window& dialog) {
  Window* monitor = OpenMonitorWindow();
  if (monitor == nullptr) return;
  if (MonitorPolling(*monitor)) {
    dialog.Ui().ShowMessage(Gbk(texts::kSwitchWhilePolling));
    return;
  }
  const std::vector<std::filesystem::path> failed =
      SwitchMonitorProfile(*monitor, dialog.GetText(kGroupBox));
  // A message box of the switch may have seen the end of the run.
  if (dialog.Closed()) return;
  if (!failed.empty()) dialog.Ui().ShowMessage(FileListText(texts::kSaveFailed, failed));
  if (dialog.Closed()) return;
  // The boxes of the group are to be filled in next, in the window under the dialog.
  dialog.Destroy();
}

}  // namespace

WindowDef SettingsDialogDefinition() {
  WindowDef def;
  def.id = "SettingsDialog";
  def.title = std::string(texts::kSettingsTitle);
  def.width = 330;
  def.height = 180;
  def.minimizeBox = false;

  using enum ControlKind;
  int y = 8;
  for (const SwitchBox& s : kSwitches) {
    def.controls.push_back(ControlRow(kCheckBox, s.name, 8, y, 312, 24, s.caption));
    def.handlers[{std::string(s.name), Event::kClicked}] = [box = &s](Window& dialog) {
      Toggled(dialog, *box);
    };
    y += 24;
  }
  ControlDef group = ControlRow(kEdit, kGroupBox, 48, 116, 120, 24);
  group.integerOnly = true;
  def.controls.push_back(ControlRow(kLabel, "透明标签1", 8, 116, 32, 24, texts::kGroupLabel));
  def.controls.push_back(group);
  def.controls.push_back(ControlRow(kButton, kSwitchButton, 176, 114, 80, 28, texts::kSwitchGroup));
  def.controls.push_back(ControlRow(kButton, kCloseButton, 264, 114, 56, 28, texts::kClose));

  def.handlers[{"", Event::kCreated}] = Created;
  def.handlers[{std::string(kSwitchButton), Event::kClicked}] = SwitchGroup;
  def.handlers[{std::string(kCloseButton), Event::kClicked}] = [](Window& dialog) {
    dialog.Destroy();
  };
  return def;
}

void OpenSettingsDialog(Toolkit& ui) {
  if (OpenMonitorWindow() == nullptr) return;
  ui.Load(SettingsDialogDefinition(), true);
}

}  // namespace lumirack
