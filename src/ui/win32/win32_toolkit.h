#pragma once

// The Win32 backend of the window toolkit: plain Win32 controls in the look of common controls 6
// (the executable carries the manifest of manifest.rc), aware of the display's scale, in the
// system's UI font. One toolkit per process, made and used on the window thread.

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/win32/browser_control.h"
#include "ui/window.h"

namespace lumirack {

class Win32Window;

// Private messages of the toolkit's windows.
inline constexpr UINT kDestroyMessage = WM_APP + 0x100;  // a window's pending destruction
inline constexpr UINT kHeldMessage = WM_APP + 0x101;     // input held while work ran aside

class Win32Toolkit : public Toolkit {
 public:
  Win32Toolkit();
  ~Win32Toolkit() override;
  Win32Toolkit(const Win32Toolkit&) = delete;
  Win32Toolkit& operator=(const Win32Toolkit&) = delete;

  Window* Load(const WindowDef& def, bool modal) override;
  void ShowMessage(const Text& text) override;
  int Run() override;
  void RunAside(const std::function<void()>& work) override;

  // While RunAside waits: close requests and the clicks of buttons and links are kept here and
  // made again after it.
  bool Aside() const { return aside_; }
  void DeferClose(Win32Window* window);
  void HoldEvent(Win32Window* window);

  // Asks every window to close, the newest first, as their close boxes do, after dismissing a
  // message box that is up. Close requests wait for RunAside as any do.
  void CloseAll();

  // With a hook set, message boxes go to it and are never shown, so a test is never blocked.
  void SetMessageHook(std::function<void(const Text&)> hook) { messageHook_ = std::move(hook); }

  // With it, each window reports on stderr the moment it is first shown.
  void SetVerbose(bool verbose) { verbose_ = verbose; }
  bool verbose() const { return verbose_; }

  // What makes browser controls; without one a browser control is an empty area.
  void SetBrowserMaker(BrowserMaker maker) { browserMaker_ = std::move(maker); }
  const BrowserMaker& browserMaker() const { return browserMaker_; }

  // The windows' icon: by default the executable's icon resource 1, when it has one.
  void SetIcon(HICON big, HICON small) { bigIcon_ = big, smallIcon_ = small; }
  HICON bigIcon() const { return bigIcon_; }
  HICON smallIcon() const { return smallIcon_; }

  // The font the windows' text is drawn in, before its size is set: the system's message font, in
  // a CJK face where that one has no Chinese characters.
  const LOGFONTW& BaseFont() const { return baseFont_; }

  // The windows alive now, oldest first; the last loaded with this id, or nullptr.
  const std::vector<Win32Window*>& Windows() const { return windows_; }
  Win32Window* Find(std::string_view id) const;
  bool IsLive(const Win32Window* window) const;

  // Handles one message as the toolkit's loops do: Esc closes, Enter clicks nothing, Tab moves
  // between the controls.
  void Dispatch(MSG& message);

 private:
  friend class Win32Window;
  void WindowGone(Win32Window* window);
  bool TakeKey(const MSG& message);

  std::vector<Win32Window*> windows_;
  std::vector<Win32Window*> deferredCloses_;
  std::vector<Win32Window*> heldEvents_;
  std::function<void(const Text&)> messageHook_;
  BrowserMaker browserMaker_;
  LOGFONTW baseFont_{};
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  bool aside_ = false;
  bool verbose_ = false;
};

}  // namespace lumirack
