// The window contract on the Win32 backend under Wine: the user's doings as the messages the
// system would give the controls, posted where a click or a key would land.

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/win32/win32_toolkit.h"
#include "ui/win32/win32_window.h"
#include "win32/win32_wait.h"
#include "window_contract.h"

namespace lumirack::contract {
namespace {

// GBK with CR LF to what a user types or pastes, and back, on the system's own code page 936.
std::wstring Wide(const Text& gbk) {
  if (gbk.empty()) return {};
  const int n = MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(936, 0, gbk.data(), static_cast<int>(gbk.size()), out.data(), n);
  return out;
}

Text Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                    nullptr, nullptr);
  Text out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(936, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

// Runs `step` on this thread's loops, whichever runs then (a modal window's, a message box's),
// `ms` from now and then every 10 ms until it returns true. A driver forgets its steps when it
// goes, so none runs in the next test.
std::map<UINT_PTR, std::function<bool()>>& Pollers() {
  static std::map<UINT_PTR, std::function<bool()>> pollers;
  return pollers;
}

void Poll(std::function<bool()> step, int ms = 10) {
  const UINT_PTR id =
      SetTimer(nullptr, 0, static_cast<UINT>(ms), [](HWND, UINT, UINT_PTR id, DWORD) {
        auto it = Pollers().find(id);
        if (it == Pollers().end()) {
          KillTimer(nullptr, id);
          return;
        }
        KillTimer(nullptr, id);  // no tick of its own while the step runs a loop
        std::function<bool()> run = std::move(it->second);
        Pollers().erase(it);
        if (!run()) Poll(std::move(run));
      });
  Pollers()[id] = std::move(step);
}

struct FoundBox {
  HWND box = nullptr;
};

BOOL CALLBACK FindBox(HWND hwnd, LPARAM found) {
  wchar_t name[16] = {};
  GetClassNameW(hwnd, name, 16);
  if (std::wstring(name) == L"#32770" && IsWindowVisible(hwnd)) {
    reinterpret_cast<FoundBox*>(found)->box = hwnd;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK ReadBox(HWND child, LPARAM seen) {
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  auto* box = reinterpret_cast<BoxSeen*>(seen);
  if (_wcsicmp(name, L"Button") == 0 && IsWindowVisible(child)) {
    box->buttons = box->buttons.value_or(0) + 1;
  } else if (_wcsicmp(name, L"Static") == 0 && GetDlgCtrlID(child) == 0xFFFF) {
    box->text = Narrow(testing_support::WindowText(child));
  }
  return TRUE;
}

class Win32Driver {
 public:
  static constexpr bool kThreads = true;
  static constexpr bool kInputWhileAside = true;

  ~Win32Driver() {
    Pollers().clear();
    for (Win32Window* w : std::vector<Win32Window*>(ui_.Windows())) w->Destroy();
    testing_support::WaitUntil(
        ui_, [&] { return ui_.Windows().empty(); }, 2000);
  }

  Toolkit& Ui() { return ui_; }
  Window* Show(const WindowDef& def) {
    Window* window = ui_.Load(def, false);
    if (window) testing_support::Serve(ui_, 20);
    return window;
  }
  Window* Newest(std::string_view id) { return ui_.Find(id); }
  std::size_t WindowCount() { return ui_.Windows().size(); }

  // The keyboard reaches an enabled control only, through the focus.
  void Type(Window& w, std::string_view box, const Text& text) {
    HWND edit = AtEnd(w, box);
    if (!edit) return;
    std::wstring keys = Wide(text);
    for (std::size_t at = keys.find(L"\r\n"); at != std::wstring::npos; at = keys.find(L"\r\n"))
      keys.erase(at + 1, 1);  // CR LF: one Enter
    for (wchar_t c : keys) {
      if (c == L'\r') {
        // Its character comes as the key is translated: served before the next one is typed.
        PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
        PostMessageW(edit, WM_KEYUP, VK_RETURN, 0xC0000001);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) ui_.Dispatch(m);
      } else {
        PostMessageW(edit, WM_CHAR, c, 1);
      }
    }
    testing_support::Serve(ui_, 20);
  }
  void Paste(Window& w, std::string_view box, const Text& text) {
    HWND edit = AtEnd(w, box);
    if (!edit) return;
    const std::wstring wide = Wide(text);
    if (!OpenClipboard(edit)) return;
    EmptyClipboard();
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(data), wide.c_str(), bytes);
    GlobalUnlock(data);
    SetClipboardData(CF_UNICODETEXT, data);
    CloseClipboard();
    SendMessageW(edit, WM_PASTE, 0, 0);
    testing_support::Serve(ui_, 20);
  }
  void Click(Window& w, std::string_view control) {
    PostClick(w, control);
    testing_support::Serve(ui_, 20);
  }
  void PressEsc(Window& w, std::string_view control) {
    HWND focus = Of(w).Control(control);
    SetFocus(focus);
    PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageW(focus, WM_KEYUP, VK_ESCAPE, 0xC0000001);
    testing_support::Serve(ui_, 20);
  }
  void PressCloseBox(Window& w) {
    PostMessageW(Of(w).Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    testing_support::Serve(ui_, 20);
  }

  bool WaitUntil(const std::function<bool()>& done) {
    return testing_support::WaitUntil(ui_, done);
  }
  void Serve() { testing_support::Serve(ui_, 60); }

  void WhenModal(std::function<void(Window&)> action) {
    Poll([this, action = std::move(action)] {
      for (Win32Window* w : ui_.Windows()) {
        // A modal window is the one the others wait for, disabled.
        const bool others = std::any_of(ui_.Windows().begin(), ui_.Windows().end(), [&](auto* o) {
          return o != w && !IsWindowEnabled(o->Handle());
        });
        if (others && IsWindowVisible(w->Handle()) && IsWindowEnabled(w->Handle()) &&
            !w->Closed()) {
          action(*w);
          return true;
        }
      }
      return false;
    });
  }
  void WhileBoxIsUp(std::function<void(const BoxSeen&)> action) {
    Poll([action = std::move(action)] {
      FoundBox found;
      EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&found));
      if (!found.box) return false;
      BoxSeen seen;
      seen.caption = Narrow(testing_support::WindowText(found.box));
      EnumChildWindows(found.box, ReadBox, reinterpret_cast<LPARAM>(&seen));
      action(seen);
      if (IsWindow(found.box)) PostMessageW(found.box, WM_COMMAND, IDOK, 0);
      return true;
    });
  }
  void After(int ms, std::function<void()> action) {
    Poll(
        [action = std::move(action)] {
          action();
          return true;
        },
        ms);
  }
  void ClickFromAnotherThread(Window& w, std::string_view control) { PostClick(w, control); }
  void CloseBoxFromAnotherThread(Window& w) {
    PostMessageW(Of(w).Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  }

 private:
  static Win32Window& Of(Window& w) { return static_cast<Win32Window&>(w); }

  // The box with the focus and the caret at its end, as a click there leaves it; nullptr when
  // the keyboard cannot reach it.
  static HWND AtEnd(Window& w, std::string_view box) {
    HWND edit = Of(w).Control(box);
    if (!edit || !IsWindowEnabled(edit) || !IsWindowEnabled(Of(w).Handle())) return nullptr;
    SetFocus(edit);
    const int end = GetWindowTextLengthW(edit);
    SendMessageW(edit, EM_SETSEL, end, end);
    return edit;
  }

  // A left click near the control's left edge goes to whatever takes the mouse there: the
  // system gives none to a disabled window or control.
  static void PostClick(Window& w, std::string_view control) {
    HWND top = Of(w).Handle();
    HWND target = Of(w).Control(control);
    if (!target || !IsWindowEnabled(top)) return;
    RECT r{};
    GetWindowRect(target, &r);
    POINT p{r.left + 6, (r.top + r.bottom) / 2};
    ScreenToClient(top, &p);
    HWND hit = ChildWindowFromPointEx(top, p, CWP_SKIPDISABLED | CWP_SKIPINVISIBLE);
    if (!hit || hit == top) return;
    MapWindowPoints(top, hit, &p, 1);
    PostMessageW(hit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    PostMessageW(hit, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  }

  Win32Toolkit ui_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, WindowContract, Win32Driver);

}  // namespace
}  // namespace lumirack::contract
