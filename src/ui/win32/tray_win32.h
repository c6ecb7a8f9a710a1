#pragma once

// The tray icon on Win32: Shell_NotifyIconW on a hidden window of the window thread, the disc
// drawn here in the three colours, the menu of a right click, balloon notifications, and the icon
// put back when the taskbar is made again (Explorer restarted).

#include <windows.h>

#include <functional>
#include <vector>

#include "ui/tray.h"

namespace lumirack {

class Win32TrayIcon : public TrayIcon {
 public:
  Win32TrayIcon();
  ~Win32TrayIcon() override;
  Win32TrayIcon(const Win32TrayIcon&) = delete;
  Win32TrayIcon& operator=(const Win32TrayIcon&) = delete;

  void SetState(TrayState state) override;
  void SetToolTip(const Text& text) override;
  void SetVisible(bool visible) override;
  bool IsVisible() const override { return visible_; }
  void SetMenu(std::vector<TrayMenuItem> items) override;
  void SetChecked(std::size_t item, bool checked) override;
  bool IsChecked(std::size_t item) const override;
  void SetMenuShowing(std::function<void()> showing) override { showing_ = std::move(showing); }
  void SetActivated(std::function<void()> activated) override { activated_ = std::move(activated); }
  void Notify(const Text& title, const Text& text, bool warning) override;

  // The window that gets the icon's messages; a test clicks the icon by sending it those.
  HWND Handle() const { return hwnd_; }
  // Picks entry `item` as a click in the menu does.
  void Choose(std::size_t item);

  // The message the icon sends its window, with the mouse message in lParam.
  static constexpr UINT kCallbackMessage = WM_APP + 0x300;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void ShowMenu();
  bool Apply(DWORD command, UINT flags);

  HWND hwnd_ = nullptr;
  UINT taskbarCreated_ = 0;
  HICON icons_[3] = {};
  TrayState state_ = TrayState::kIdle;
  std::wstring tip_;
  bool visible_ = false;
  bool added_ = false;
  std::vector<TrayMenuItem> items_;
  std::function<void()> showing_;
  std::function<void()> activated_;
};

}  // namespace lumirack
