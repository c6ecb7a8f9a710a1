/*
 * Keeps the list of live windows and runs the message loops that serve them. Load creates a
 * Win32Window, adds it to windows_ and runs its created handler. A modal load also disables the
 * other enabled windows and pumps messages until its window leaves the list. Every message of both
 * loops passes through Dispatch, where TakeKey may consume Esc, Enter and Tab first. RunAside runs
 * work on a second thread while serving only paint, posted, sent and timer messages; it holds
 * input, held control events and close requests, then posts them again afterwards. WindowGone
 * removes a window from all three lists and deletes it if it was still live.
 */
#include "ui/win32/win32_toolkit.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <thread>
#include <utility>

#include "support/texts.h"
#include "ui/win32/controls.h"
#include "ui/win32/dpi.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/win32_window.h"

namespace lumirack {
namespace {

// Faces with the Chinese characters, the likeliest first, for a system font without them.
constexpr const wchar_t* kCjkFaces[] = {L"Microsoft YaHei UI", L"Microsoft YaHei", L"SimSun",
                                        L"NSimSun", L"WenQuanYi Micro Hei"};

// Whether the font draws the Chinese characters of the program's own texts itself, under the
// face asked for (the font mapper gives another face for one it lacks).
bool HasChinese(const LOGFONTW& face) {
  // The font is created and selected only to ask GDI which face it really got and which glyphs it
  // has. Every GDI object is released before the result is judged.
  HFONT font = CreateFontIndirectW(&face);
  if (!font) return false;
  HDC dc = GetDC(nullptr);
  HGDIOBJ before = SelectObject(dc, font);
  wchar_t given[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, given);
  static constexpr wchar_t kSample[] = L"提示确定监控频率";
  // The array has one slot per sample character, leaving out the null that std::size counts.
  // GGI_MARK_NONEXISTING_GLYPHS writes 0xFFFF for each character the font lacks.
  WORD glyphs[std::size(kSample) - 1] = {};
  const DWORD got = GetGlyphIndicesW(dc, kSample, static_cast<int>(std::size(glyphs)), glyphs,
                                     GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(dc, before);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  // A face name other than the one asked for means the mapper substituted a face. The font then
  // counts as lacking the characters, even if the substitute draws them.
  if (got == GDI_ERROR || _wcsicmp(given, face.lfFaceName) != 0) return false;
  return std::none_of(std::begin(glyphs), std::end(glyphs), [](WORD g) { return g == 0xFFFF; });
}

// Starts from the system's message font, or MS Shell Dlg 2 when the metrics cannot be read, at a
// 12-pixel height. When that face fails HasChinese, the first of kCjkFaces that passes is used,
// keeping the other attributes of the message font.
LOGFONTW ChooseBaseFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  LOGFONTW face{};
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    face = metrics.lfMessageFont;
  } else {
    face.lfCharSet = DEFAULT_CHARSET;
    // face was zero-initialised, so copying at most LF_FACESIZE - 1 characters keeps its last null
    // in place.
    std::wcsncpy(face.lfFaceName, L"MS Shell Dlg 2", LF_FACESIZE - 1);
  }
  // A negative height asks for a character height rather than a cell height. FontAt later sets the
  // scaled size the same way.
  face.lfHeight = -12;
  if (HasChinese(face)) return face;
  for (const wchar_t* name : kCjkFaces) {
    LOGFONTW cjk = face;
    // DEFAULT_CHARSET keeps the message font's character set from steering the mapper away from
    // the name asked for.
    cjk.lfCharSet = DEFAULT_CHARSET;
    std::wcsncpy(cjk.lfFaceName, name, LF_FACESIZE - 1);
    // The copy never writes the last slot, so it is set here to guarantee termination.
    cjk.lfFaceName[LF_FACESIZE - 1] = L'\0';
    if (HasChinese(cjk)) return cjk;
  }
  return face;  // the system's font linking may still find the characters
}

// Keyboard, mouse, non-client mouse, raw input and hover or leave messages: the input that
// RunAside holds instead of dispatching during the work.
bool IsInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) || message == WM_INPUT ||
         (message >= WM_NCMOUSEHOVER && message <= WM_MOUSELEAVE);
}

bool IsCloseRequest(const MSG& m) {
  // The close box can arrive either as WM_CLOSE or as the SC_CLOSE system command. The system uses
  // the low four bits of wParam, hence the mask.
  return m.message == WM_CLOSE || (m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_CLOSE);
}

// Enter is passed on only to these boxes, where ES_WANTRETURN makes it a line break.
bool IsMultiLineEdit(HWND hwnd) {
  wchar_t name[16] = {};
  GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
  return _wcsicmp(name, L"Edit") == 0 && (GetWindowLongW(hwnd, GWL_STYLE) & ES_MULTILINE);
}

bool IsEdit(HWND hwnd) {
  wchar_t name[16] = {};
  GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
  return _wcsicmp(name, L"Edit") == 0;
}

// Called for each top-level window of the thread. A window of the standard dialog class #32770,
// such as the box ShowMessage shows, gets IDOK posted. Returning TRUE continues the enumeration.
BOOL CALLBACK DismissMessageBox(HWND hwnd, LPARAM) {
  wchar_t name[16] = {};
  GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
  if (std::wcscmp(name, L"#32770") == 0) PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
  return TRUE;
}

}  // namespace

// DPI awareness is set before any window exists, and both window classes are registered before any
// Load. An icon that fails to load stays null, and windows then get no icon.
Win32Toolkit::Win32Toolkit() {
  BecomeDpiAware();
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  Win32Window::RegisterWindowClass();
  RegisterLabelClass();
  baseFont_ = ChooseBaseFont();
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  bigIcon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                                           LR_DEFAULTCOLOR));
  smallIcon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
}

Win32Toolkit::~Win32Toolkit() {
  // Windows still up when the toolkit goes (a test ending early) go with it, without handlers.
  std::vector<Win32Window*> left = std::exchange(windows_, {});
  for (Win32Window* window : left) delete window;
}

// Returns the window only for a non-modal load. A modal load returns nullptr once its window has
// closed. Any load returns nullptr when creation fails or the window is gone after its created
// handler.
Window* Win32Toolkit::Load(const WindowDef& def, bool modal) {
  auto* window = new Win32Window(def, *this);
  std::vector<HWND> disabled;
  HWND owner = nullptr;
  if (modal) {
    // Collected before the new window joins the list, so it never disables itself. The newest
    // window becomes its owner.
    for (Win32Window* other : windows_) {
      if (other->Handle() && IsWindowEnabled(other->Handle())) disabled.push_back(other->Handle());
    }
    if (!windows_.empty()) owner = windows_.back()->Handle();
  }
  windows_.push_back(window);
  if (!window->Create(owner)) {
    WindowGone(window);
    return nullptr;
  }
  if (modal) {
    // Disabled only after creation succeeded, so a failed modal load leaves the other windows
    // usable. Finish enables them again.
    for (HWND other : disabled) EnableWindow(other, FALSE);
    window->SetDisabledByModal(std::move(disabled));
  }
  window->RunHandler("", Event::kCreated);
  // A handler that pumped messages may already have let this window be destroyed. It is then
  // neither shown nor returned.
  if (!IsLive(window)) return nullptr;
  ShowWindow(window->Handle(), SW_SHOW);
  UpdateWindow(window->Handle());
  if (verbose_) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    std::fprintf(stderr, "lumirack: shown %s at %lld\n", def.id.c_str(),
                 static_cast<long long>(now.count()));
  }
  if (!modal) return window;

  MSG message;
  // The modal loop ends as soon as this window has left the toolkit's list.
  while (IsLive(window)) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));  // for the loop outside
      break;
    }
    if (got < 0) break;
    Dispatch(message);
  }
  return nullptr;
}

void Win32Toolkit::ShowMessage(const Text& text) {
  if (messageHook_) {
    messageHook_(text);
    return;
  }
  // Task-modal without an owner: every window of the program waits for the answer.
  MessageBoxW(nullptr, WithCrLf(WideFromGbk(text)).c_str(), WideFromUtf8(texts::kNotice).c_str(),
              MB_OK | MB_TASKMODAL);
}

// Returns the WM_QUIT code, 1 when GetMessageW fails, or 0 once the last window has gone.
int Win32Toolkit::Run() {
  MSG message;
  while (!windows_.empty()) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got < 0) return 1;
    Dispatch(message);
  }
  return 0;
}

void Win32Toolkit::Dispatch(MSG& message) {
  if (TakeKey(message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

// The keys the toolkit handles itself before a control sees them, as a dialog would, except that
// Enter never clicks a button.
bool Win32Toolkit::TakeKey(const MSG& message) {
  // Only key presses to a window of this toolkit count. GA_ROOT finds the top-level window of
  // whichever control has the focus.
  if (message.message != WM_KEYDOWN || !message.hwnd) return false;
  HWND top = GetAncestor(message.hwnd, GA_ROOT);
  Win32Window* window = nullptr;
  for (Win32Window* w : windows_) {
    if (w->Handle() == top) window = w;
  }
  if (!window) return false;
  switch (message.wParam) {
    case VK_ESCAPE:
      window->RequestClose();  // as the close box, whichever control has the focus
      return true;
    case VK_RETURN:
      // Swallowed everywhere except in multi-line edit boxes, so no button or single-line box
      // reacts to Enter.
      return !IsMultiLineEdit(message.hwnd);
    case VK_TAB: {
      // Ctrl+Tab and Alt+Tab pass through untouched.
      if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
      // With the top-level window itself focused, the search starts at the beginning of the tab
      // order, and Shift reverses it. An edit box that is reached gets all its text selected, as
      // in a dialog.
      const HWND from = message.hwnd == top ? nullptr : message.hwnd;
      HWND next = GetNextDlgTabItem(top, from, GetKeyState(VK_SHIFT) < 0);
      if (next) {
        SetFocus(next);
        if (IsEdit(next)) SendMessageW(next, EM_SETSEL, 0, -1);
      }
      return true;
    }
    default:
      return false;
  }
}

// A nested call runs the work directly on this thread, because the outer call is already pumping
// messages.
void Win32Toolkit::RunAside(const std::function<void()>& work) {
  if (aside_) {
    work();
    return;
  }
  aside_ = true;
  // A manual-reset event that the worker sets when the work returns. The worker captures work and
  // done by reference; the join below keeps both alive long enough.
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread worker([&] {
    work();
    SetEvent(done);
  });
  // Painting, posted messages and what other threads send are served now; input waits in the
  // system's queue, or here when it was posted, and comes after the work, in order.
  std::vector<MSG> held;
  bool quit = false;
  int quitCode = 0;
  for (;;) {
    // The wake mask leaves out input, so keyboard and mouse messages stay in the system queue
    // until the work is done.
    const DWORD woke = MsgWaitForMultipleObjectsEx(
        1, &done, INFINITE, QS_PAINT | QS_POSTMESSAGE | QS_SENDMESSAGE | QS_TIMER, 0);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0,
                        PM_REMOVE | PM_QS_PAINT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE)) {
      // A quit during the work is remembered and posted again at the end, so the loop outside
      // still ends.
      if (m.message == WM_QUIT) {
        quit = true;
        quitCode = static_cast<int>(m.wParam);
      } else if (IsInput(m.message) || IsCloseRequest(m)) {
        held.push_back(m);
      } else {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    }
    // Checking the event again covers a wake by messages at the moment the work finished.
    if (woke == WAIT_OBJECT_0 || WaitForSingleObject(done, 0) == WAIT_OBJECT_0) break;
  }
  worker.join();
  CloseHandle(done);
  aside_ = false;

  // Held messages are posted back in arrival order. Those without a window go back to this
  // thread's queue.
  for (const MSG& m : held) {
    if (m.hwnd) {
      PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
    } else {
      PostThreadMessageW(GetCurrentThreadId(), m.message, m.wParam, m.lParam);
    }
  }
  // Each window with held control events gets one kHeldMessage, posted after the input. Deferred
  // closes follow as WM_CLOSE, which RequestClose handles now that aside_ is false.
  for (Win32Window* window : std::exchange(heldEvents_, {})) {
    PostMessageW(window->Handle(), kHeldMessage, 0, 0);
  }
  for (Win32Window* window : std::exchange(deferredCloses_, {})) {
    PostMessageW(window->Handle(), WM_CLOSE, 0, 0);
  }
  if (quit) PostQuitMessage(quitCode);
}

// A window is listed once, however many close requests arrive during the work.
void Win32Toolkit::DeferClose(Win32Window* window) {
  if (std::find(deferredCloses_.begin(), deferredCloses_.end(), window) == deferredCloses_.end())
    deferredCloses_.push_back(window);
}

void Win32Toolkit::HoldEvent(Win32Window* window) {
  if (std::find(heldEvents_.begin(), heldEvents_.end(), window) == heldEvents_.end())
    heldEvents_.push_back(window);
}

void Win32Toolkit::CloseAll() {
  // Dismissal is only posted, so a message box closes when the loop running it next dispatches.
  EnumThreadWindows(GetCurrentThreadId(), DismissMessageBox, 0);
  const std::vector<Win32Window*> open(windows_.rbegin(), windows_.rend());
  for (Win32Window* window : open) window->RequestClose();
}

// Searched from the newest, so with several windows of one id the latest loaded is found.
Win32Window* Win32Toolkit::Find(std::string_view id) const {
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if ((*it)->Id() == id) return *it;
  }
  return nullptr;
}

// Compares pointers only and never dereferences them, so it can be asked about a window already
// deleted.
bool Win32Toolkit::IsLive(const Win32Window* window) const {
  return std::find(windows_.begin(), windows_.end(), window) != windows_.end();
}

// Removing the window from deferredCloses_ and heldEvents_ keeps RunAside from posting to a handle
// that has gone. A window no longer in windows_ is not deleted a second time.
void Win32Toolkit::WindowGone(Win32Window* window) {
  auto forget = [window](std::vector<Win32Window*>& list) {
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
  };
  forget(deferredCloses_);
  forget(heldEvents_);
  const bool known = IsLive(window);
  forget(windows_);
  if (known) delete window;
}

}  // namespace lumirack
