#pragma once

// The tray icon on Qt: a QSystemTrayIcon with its menu, the disc drawn here rather than loaded, so
// that the icon needs no file of the installation.

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

#include "ui/tray.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace lumirack {

class QtTrayIcon : public QObject, public TrayIcon {
 public:
  QtTrayIcon();
  ~QtTrayIcon() override;

  void SetState(TrayState state) override;
  void SetToolTip(const Text& text) override;
  void SetVisible(bool visible) override;
  bool IsVisible() const override;
  void SetMenu(std::vector<TrayMenuItem> items) override;
  void SetChecked(std::size_t item, bool checked) override;
  bool IsChecked(std::size_t item) const override;
  void SetMenuShowing(std::function<void()> showing) override;
  void SetActivated(std::function<void()> activated) override;
  void Notify(const Text& title, const Text& text, bool warning) override;

  // For tests: the icon, and the menu's entry `item` (nullptr past the end).
  QSystemTrayIcon& Icon() const { return *icon_; }
  QAction* Action(std::size_t item) const;

 private:
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::vector<QAction*> actions_;
  std::function<void()> showing_;
  std::function<void()> activated_;
};

}  // namespace lumirack
