#pragma once

// A window of the Win32 backend: a top-level window with a fixed border, built afresh from its
// definition at the display's scale, the controls reached by their names through the Window
// operations.

#include <windows.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/win32/browser_control.h"
#include "ui/win32/controls.h"
#include "ui/window.h"

namespace lumirack {

class Win32Toolkit;

// The window class of the toolkit's windows; registered once per process.
inline constexpr wchar_t kWindowClass[] = L"LumirackWindow";

class Win32Window : public Window, private LabelOwner {
 public:
  Win32Window(const WindowDef& def, Win32Toolkit& toolkit);
  ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  const std::string& Id() const override;
  Toolkit& Ui() const override;
  void SetTitle(const Text& title) override;
  Text Title() const override;
  Text GetText(std::string_view control) const override;
  void SetText(std::string_view control, const Text& text) override;
  void SetEnabled(std::string_view control, bool enabled) override;
  bool IsEnabled(std::string_view control) const override;
  bool IsChecked(std::string_view box) const override;
  void SetChecked(std::string_view box, bool checked) override;
  void SetTimerPeriod(std::string_view timer, int periodMs) override;
  int TimerPeriod(std::string_view timer) const override;
  int LineCount(std::string_view box) const override;
  Text LineText(std::string_view box, int index) const override;
  void AppendText(std::string_view box, const Text& text) override;
  Text Location(std::string_view browser) const override;
  Text Cookie(std::string_view browser) const override;
  void Destroy() override;
  bool Closed() const override { return closing_; }

  static void RegisterWindowClass();

  // Makes the window and its controls, hidden, centred on the screen's work area.
  bool Create(HWND owner);
  HWND Handle() const { return hwnd_; }
  // The child window behind a control, for tests; nullptr for unknown names and timers.
  HWND Control(std::string_view name) const;
  // How a label shows its caption now, for tests: the font and whether it is cut off.
  LabelLook LabelShown(std::string_view label) const { return LookOf(Control(label)); }
  // The dots per inch the window is laid out for (96: the definitions' own scale).
  UINT Dpi() const { return dpi_; }

  void RunHandler(const std::string& control, Event event);
  // Asks the window to close as its close box does.
  void RequestClose();
  // The windows a modal window disabled, enabled again when it goes.
  void SetDisabledByModal(std::vector<HWND> windows) { disabledByModal_ = std::move(windows); }

 private:
  struct Slot {
    ControlDef def;
    HWND hwnd = nullptr;
    int id = 0;
    HFONT shownFont = nullptr;  // labels: the size the caption fits at
    bool ellipsis = false;
    RECT rect{};  // where it is now, in the client area
  };
  struct TimerSlot {
    std::string name;
    int periodMs = 0;
    bool busy = false;
  };

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

  LabelLook LookOf(HWND label) const override;
  void CaptionChanged(HWND label) override;
  void LinkPressed(HWND label) override;

  void CreateControl(Slot& slot);
  void Layout();
  void FitLabel(Slot& slot);
  HFONT FontAt(int pixels, bool underline);
  void ReleaseFonts();
  int Scaled(int value) const;
  RECT ScaledRect(const ControlDef& def) const;
  Slot* Find(std::string_view name);
  const Slot* Find(std::string_view name) const;
  Slot* FindByHandle(HWND hwnd);
  Slot* FindById(int id);
  void Tick(UINT_PTR id);
  void ControlEvent(const std::string& control, Event event);
  void Finish();

  WindowDef def_;
  Win32Toolkit& toolkit_;
  HWND hwnd_ = nullptr;
  UINT dpi_ = 96;
  std::vector<Slot> slots_;
  std::map<UINT_PTR, TimerSlot> timers_;
  std::map<std::string, std::unique_ptr<BrowserControl>, std::less<>> browsers_;
  std::map<std::pair<int, bool>, HFONT> fonts_;
  std::deque<std::pair<std::string, Event>> heldEvents_;  // input that came while work ran aside
  std::vector<HWND> disabledByModal_;
  HWND lastFocus_ = nullptr;
  HWND tips_ = nullptr;   // the tool tips of labels whose caption is cut off
  std::wstring tipText_;  // the one shown now
  int busy_ = 0;          // handlers of this window now running, nested
  bool closing_ = false;
  bool finishWhenIdle_ = false;
  bool shownOnce_ = false;

  friend class Win32Toolkit;
};

}  // namespace lumirack
