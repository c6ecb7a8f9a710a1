#pragma once

// The program's icon in the desktop's system tray, as each backend shows it: a disc in the colour
// of the run's state, a tooltip, a menu, and notifications. The code that decides what it shows
// is the same on every platform; a backend only draws it. Texts are GBK with CR LF, as everywhere
// at the toolkit interface; menu captions are UTF-8, as control names are.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/text.h"

namespace lumirack {

enum class TrayState {
  kIdle,     // grey: not polling
  kWorking,  // green: the polls work
  kFailing,  // red: the polls fail
};

struct TrayMenuItem {
  std::string caption;  // UTF-8; empty for a separator
  // Runs when the user picks the entry; a check entry's mark has turned already.
  std::function<void()> chosen;
  bool checkable = false;
  bool checked = false;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;

  virtual void SetState(TrayState state) = 0;
  virtual void SetToolTip(const Text& text) = 0;
  // Hidden until shown; a hidden icon shows no menu and no notification.
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsVisible() const = 0;

  // The menu of a right click, in this order; replaces any earlier one.
  virtual void SetMenu(std::vector<TrayMenuItem> items) = 0;
  // A check entry's mark, set without running the entry.
  virtual void SetChecked(std::size_t item, bool checked) = 0;
  virtual bool IsChecked(std::size_t item) const = 0;
  // Runs just before the menu shows, so that its marks can follow changes made elsewhere.
  virtual void SetMenuShowing(std::function<void()> showing) = 0;

  // Runs on a left click on the icon.
  virtual void SetActivated(std::function<void()> activated) = 0;

  // A desktop notification from the icon, with a warning look when `warning`.
  virtual void Notify(const Text& title, const Text& text, bool warning) = 0;
};

}  // namespace lumirack
