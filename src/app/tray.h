#pragma once

// The program's icon in the system tray while the monitor window is up: a disc, grey while not
// polling, green while the polls work, red while they fail; a tooltip with the run's counts and
// the polls' state; a menu to show the window, export the record, turn desktop notifications on
// or off, open the settings dialog, and quit as the close box does.
//
// The monitor declares RunObserver (monitor/run_status.h) and the tray, here in the application
// layer, fills it; the backend draws the icon (ui/tray.h), so this is the same on every platform.
// Notifications are sent only when the user has turned them on, once when the polls start failing
// and once when they work again.

#include <cstddef>
#include <filesystem>
#include <memory>

#include "monitor/run_status.h"
#include "ui/window.h"

namespace lumirack {

class Tray : public RunObserver {
 public:
  // The menu's entries, in order.
  enum Item : std::size_t {
    kShowItem,
    kExportItem,
    kNotificationsItem,
    kSettingsItem,
    kSeparator,
    kQuitItem
  };

  // Watches the run from now on; the icon shows while the monitor window is open.
  Tray(Toolkit& ui, std::unique_ptr<TrayIcon> icon, std::filesystem::path dataDir);
  ~Tray() override;
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  void Changed(const RunStatus& status) override;
  void FailingStarted(const RunStatus& status) override;
  void FailingEnded(const RunStatus& status) override;

  // For tests: the icon, and how many notifications were sent.
  TrayIcon& Icon() const { return *icon_; }
  int NotificationsSent() const { return sent_; }

 private:
  void ShowWindow();
  void Export();
  void OpenSettings();
  void Notify(const Text& text, bool warning);

  Toolkit& ui_;
  std::unique_ptr<TrayIcon> icon_;
  std::filesystem::path dataDir_;
  int sent_ = 0;
};

// A tray watching the run when the desktop has a system tray; otherwise nothing.
std::unique_ptr<Tray> MakeTray(Toolkit& ui, std::filesystem::path dataDir);

}  // namespace lumirack
