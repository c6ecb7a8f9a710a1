/*
 * Keeps the tray icon in step with the run and answers its menu. The constructor builds the menu,
 * registers the tray as the run's observer and draws the current status at once. From then on,
 * Changed redraws the icon, tooltip and visibility. FailingStarted and FailingEnded send notices,
 * which Notify passes on only while the settings file has notifications on.
 */
#include "app/tray.h"

#include <string>
#include <utility>

#include "app/record_export.h"
#include "monitor/settings_dialog.h"
#include "storage/own_settings.h"
#include "support/charset.h"
#include "support/texts.h"

namespace lumirack {
namespace {

// Failing wins: a failing poll shows red even when not polling. Green needs both polling and a
// working state; anything else is grey.
TrayState StateOf(const RunStatus& status) {
  if (status.health.state == PollState::kFailing) return TrayState::kFailing;
  if (status.polling && status.health.state == PollState::kWorking) return TrayState::kWorking;
  return TrayState::kIdle;
}

std::string S(std::string_view utf8) { return std::string(utf8); }

}  // namespace

Tray::Tray(Toolkit& ui, std::unique_ptr<TrayIcon> icon, std::filesystem::path dataDir)
    : ui_(ui), icon_(std::move(icon)), dataDir_(std::move(dataDir)) {
  // Sized by the last entry so that each Item value is an index; the kSeparator slot is left
  // default-built.
  std::vector<TrayMenuItem> items(kQuitItem + 1);
  items[kShowItem] = {S(texts::kShowWindow), [this] { ShowWindow(); }};
  items[kExportItem] = {S(texts::kExportRecord), [this] { Export(); }};
  items[kNotificationsItem] = {S(texts::kNotifications),
                               [this] {
                                 // The other switches in the file stay as they are.
                                 OwnSettings settings = LoadOwnSettings(dataDir_);
                                 // The saved switch follows the check mark the icon shows for this
                                 // entry.
                                 settings.notifications = icon_->IsChecked(kNotificationsItem);
                                 SaveOwnSettings(dataDir_, settings);
                               },
                               true, LoadOwnSettings(dataDir_).notifications};
  items[kSettingsItem] = {S(texts::kSettingsEntry), [this] { OpenSettings(); }};
  // As the close box does: the closing handler saves the profile and the run log.
  items[kQuitItem] = {S(texts::kQuit), [this] { ui_.CloseAll(); }};
  icon_->SetMenu(std::move(items));
  icon_->SetActivated([this] { ShowWindow(); });
  // The settings dialog turns notifications on and off too.
  icon_->SetMenuShowing(
      [this] { icon_->SetChecked(kNotificationsItem, LoadOwnSettings(dataDir_).notifications); });
  // Drawn once now, so the icon matches the run from the start rather than after the next change.
  SetRunObserver(this);
  Changed(CurrentRunStatus());
}

// Unregistered here, so the run does not call into a destroyed tray.
Tray::~Tray() { SetRunObserver(nullptr); }

void Tray::Changed(const RunStatus& status) {
  icon_->SetState(StateOf(status));
  icon_->SetToolTip(RunSummary(status));
  icon_->SetVisible(status.windowOpen);
}

void Tray::FailingStarted(const RunStatus& status) { Notify(FailingNotice(status), true); }

void Tray::FailingEnded(const RunStatus&) { Notify(RecoveredNotice(), false); }

void Tray::Notify(const Text& text, bool warning) {
  // The file decides: the settings dialog may have changed it since the menu was last shown.
  if (!LoadOwnSettings(dataDir_).notifications) return;
  // Counts only the notices that passed the settings check.
  ++sent_;
  icon_->Notify("Lumirack", text, warning);
}

void Tray::ShowWindow() { ui_.BringToFront("MonitorWindow"); }

void Tray::OpenSettings() {
  // One dialog at a time: an open one is brought to the front instead.
  for (const char* modal : {"SettingsDialog", "FrequencyDialog"}) {
    // BringToFront's result tells whether that dialog is open; the first one found ends the
    // search.
    if (ui_.BringToFront(modal)) return;
  }
  ShowWindow();
  OpenSettingsDialog(ui_);
}

void Tray::Export() {
  const std::optional<std::string> file =
      ui_.ChooseSaveFile(S(texts::kExportCaption), S(texts::kExportFilter), "lumirack.csv");
  if (!file) return;
  const ExportResult exported = ExportRecord(dataDir_, *file);
  Text message = Gbk(exported.written ? texts::kExportDone : texts::kExportFailed) + "\r\n" +
                 Utf8ToAnsi(*file);
  // The left-out files are listed only when the table was written.
  if (exported.written && !exported.skipped.empty()) {
    message += "\r\n" + Gbk(texts::kExportSkipped);
    for (const std::filesystem::path& skipped : exported.skipped) {
      message += "\r\n" + Utf8ToAnsi(reinterpret_cast<const char*>(skipped.u8string().c_str()));
    }
  }
  ui_.ShowMessage(message);
}

std::unique_ptr<Tray> MakeTray(Toolkit& ui, std::filesystem::path dataDir) {
  std::unique_ptr<TrayIcon> icon = ui.MakeTrayIcon();
  // No icon from the toolkit means no tray, and the caller holds a null pointer.
  if (!icon) return nullptr;
  return std::make_unique<Tray>(ui, std::move(icon), std::move(dataDir));
}

}  // namespace lumirack
