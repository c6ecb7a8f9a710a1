#pragma once

// The program's icon in the system tray while the monitor window is up: a disc, grey while not
// polling, green while the polls work, red while they fail; a tooltip with the run's counts and
// the polls' state; a menu to show the window, export the record, turn desktop notifications on
// or off, open the settings dialog, and quit as the close box does.
//
// The monitor sees no Qt: it declares RunObserver (monitor/run_status.h) and the tray, here in
// the application layer that sees both, fills it. Notifications are sent only when the user has
// turned them on, once when the polls start failing and once when they work again.

#include <QObject>
#include <filesystem>
#include <memory>

#include "monitor/run_status.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace lumirack {

class QtToolkit;

class Tray : public QObject, public RunObserver {
 public:
  // Watches the run from now on; the icon shows while the monitor window is open.
  Tray(QtToolkit& ui, std::filesystem::path dataDir);
  ~Tray() override;

  void Changed(const RunStatus& status) override;
  void FailingStarted(const RunStatus& status) override;
  void FailingEnded(const RunStatus& status) override;

  // For tests: the icon, its menu's entries, and how many notifications were sent.
  QSystemTrayIcon& Icon() const { return *icon_; }
  QAction* ShowAction() const { return show_; }
  QAction* ExportAction() const { return export_; }
  QAction* NotificationsAction() const { return notifications_; }
  QAction* SettingsAction() const { return settings_; }
  QAction* QuitAction() const { return quit_; }
  int NotificationsSent() const { return sent_; }

 private:
  void ShowWindow();
  void Export();
  void OpenSettings();
  void Notify(const QString& text, bool warning);

  QtToolkit& ui_;
  std::filesystem::path dataDir_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  QAction* show_ = nullptr;
  QAction* export_ = nullptr;
  QAction* notifications_ = nullptr;
  QAction* settings_ = nullptr;
  QAction* quit_ = nullptr;
  int sent_ = 0;
};

// A tray watching the run when the desktop has a system tray; otherwise nothing.
std::unique_ptr<Tray> MakeTray(QtToolkit& ui, std::filesystem::path dataDir);

}  // namespace lumirack
