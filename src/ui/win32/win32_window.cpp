/*
 * Builds one top-level window from a WindowDef and serves it. Create sizes and centres the window
 * at the display's scale and gives each non-timer control a Slot with its child handle and an id
 * from 100, keeping timers apart in timers_. Layout places the controls and sets their font;
 * FitLabel then widens or shrinks each label into free space, and LookOf hands out the chosen font
 * and ellipsis flag. The accessors find controls by name among the slots and convert text between
 * GBK and UTF-16. Events reach handlers through ControlEvent and Tick, which defer while the
 * toolkit runs work aside. Closing always posts kDestroyMessage, so Finish, which deletes the
 * object, never runs under a running handler.
 */
#include "ui/win32/win32_window.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <utility>

#include "ui/toolkit_rules.h"
#include "ui/win32/dpi.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/win32_toolkit.h"

namespace lumirack {
namespace {

// The definitions were laid out for the 12-pixel system font at 96 dots per inch; a caption that
// does not fit its box is drawn smaller, down to 9 pixels, before it is cut off.
constexpr int kFontPixels = 12;
constexpr int kSmallestFontPixels = 9;
constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL

// The buffer has room for the terminating null. The string is cut to the count actually copied,
// which may be shorter than the length read first.
std::wstring WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

bool IsLabel(ControlKind kind) {
  return kind == ControlKind::kLabel || kind == ControlKind::kHyperlink;
}

DWORD StyleFor(const WindowDef& def) {
  // A fixed border and a title bar; never a maximize box.
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
  if (def.closeBox || def.minimizeBox) style |= WS_SYSMENU;
  if (def.minimizeBox) style |= WS_MINIMIZEBOX;
  return style;
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

Win32Window::Win32Window(const WindowDef& def, Win32Toolkit& toolkit)
    : def_(def), toolkit_(toolkit) {}

// Browser objects are released before their parent window is destroyed. Fonts are released last,
// once no control can use them.
Win32Window::~Win32Window() {
  browsers_.clear();
  if (hwnd_) DestroyWindow(hwnd_);
  ReleaseFonts();
}

// Registered once per process; a later call finds the class and returns.
void Win32Window::RegisterWindowClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (GetClassInfoExW(GetModuleHandleW(nullptr), kWindowClass, &wc)) return;
  // cbSize is set again because the failed GetClassInfoExW call was handed wc.
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // COLOR_BTNFACE + 1 is the Win32 convention for a system-colour brush, giving the dialog face
  // colour.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kWindowClass;
  RegisterClassExW(&wc);
}

const std::string& Win32Window::Id() const { return def_.id; }

Toolkit& Win32Window::Ui() const { return toolkit_; }

// MulDiv rounds to the nearest value. With dpi_ at 1.5 times kDefinedDpi, 12 becomes 18.
int Win32Window::Scaled(int value) const {
  return MulDiv(value, static_cast<int>(dpi_), kDefinedDpi);
}

// Scales the corners rather than the size, so neighbouring controls still meet after rounding. For
// example, x 10 and width 15 at 1.5 give left 15 and right 38, not 15 plus 23.
RECT Win32Window::ScaledRect(const ControlDef& c) const {
  return {Scaled(c.x), Scaled(c.y), Scaled(c.x + c.width), Scaled(c.y + c.height)};
}

// Returns false when the window cannot be made, and Load then discards the object. The window is
// first centred in the work area at the system DPI.
bool Win32Window::Create(HWND owner) {
  dpi_ = SystemDpi();
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  const int width = Scaled(def_.width), height = Scaled(def_.height);
  // this travels in lpCreateParams, so Proc can tie the handle to the object at WM_NCCREATE,
  // before any other message is handled.
  hwnd_ =
      CreateWindowExW(0, kWindowClass, WideFromUtf8(def_.title).c_str(), StyleFor(def_),
                      area.left + (Width(area) - width) / 2, area.top + (Height(area) - height) / 2,
                      width, height, owner, nullptr, GetModuleHandleW(nullptr), this);
  if (!hwnd_) return false;
  if (!def_.closeBox && def_.minimizeBox) {
    // The system menu shows the minimize box; without a close box it may not close the window.
    DeleteMenu(GetSystemMenu(hwnd_, FALSE), SC_CLOSE, MF_BYCOMMAND);
  }
  if (toolkit_.bigIcon())
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(toolkit_.bigIcon()));
  if (toolkit_.smallIcon()) {
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(toolkit_.smallIcon()));
  }

  // A display of its own scale (per-monitor awareness) lays the window out at that scale.
  if (const UINT own = DpiOf(hwnd_); own != dpi_) {
    dpi_ = own;
    const int w = Scaled(def_.width), h = Scaled(def_.height);
    SetWindowPos(hwnd_, nullptr, area.left + (Width(area) - w) / 2,
                 area.top + (Height(area) - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // Timer ids count from 1 in definition order. A timer takes no control id and gets no slot.
  int nextId = kFirstControlId;
  UINT_PTR nextTimer = 1;
  // slots_ never grows after this loop, so references to its slots stay valid for the window's
  // life.
  slots_.reserve(def_.controls.size());
  for (const ControlDef& c : def_.controls) {
    if (c.kind == ControlKind::kTimer) {
      timers_[nextTimer++] = TimerSlot{c.name, 0, false};
      continue;
    }
    slots_.push_back(Slot{c, nullptr, nextId++, nullptr, false, RECT{}});
  }
  // Every control exists before Layout, because FitLabel measures each label against the
  // rectangles of all the others.
  for (Slot& slot : slots_) CreateControl(slot);
  Layout();
  // Labels lie under any control they may come near. One cut off shows its whole caption as its
  // tool tip.
  tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                          WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, GetModuleHandleW(nullptr),
                          nullptr);
  for (const Slot& slot : slots_) {
    if (!IsLabel(slot.def.kind) || !slot.hwnd) continue;
    SetWindowPos(slot.hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (tips_) {
      TOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      // With TTF_SUBCLASS, the tool tip watches the window's mouse messages itself.
      // LPSTR_TEXTCALLBACKW makes it ask for its text through WM_NOTIFY each time; OnMessage
      // answers that request.
      tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      tool.hwnd = hwnd_;
      tool.uId = reinterpret_cast<UINT_PTR>(slot.hwnd);
      tool.lpszText = LPSTR_TEXTCALLBACKW;
      SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }
  return true;
}

// Controls start with zero size, and Layout gives them place and font. A failed creation leaves
// slot.hwnd null, and every accessor then treats the control as absent.
void Win32Window::CreateControl(Slot& slot) {
  const ControlDef& c = slot.def;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const auto id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(slot.id));
  const DWORD child = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  switch (c.kind) {
    case ControlKind::kLabel:
    case ControlKind::kHyperlink:
      // Made by CreateLabel. Layout sends labels no WM_SETFONT; their font comes from FitLabel.
      slot.hwnd = CreateLabel(hwnd_, *this, slot.id, WideFromUtf8(c.content).c_str());
      break;
    case ControlKind::kButton:
      // A plain push button: never the default one, so Enter clicks nothing.
      slot.hwnd = CreateWindowExW(0, L"BUTTON", WideFromUtf8(c.content).c_str(),
                                  child | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, hwnd_, id,
                                  instance, nullptr);
      break;
    case ControlKind::kCheckBox:
      // The button checks and unchecks itself on the user's click; BM_SETCHECK sends no
      // notification, so SetChecked runs no handler.
      slot.hwnd = CreateWindowExW(0, L"BUTTON", WideFromUtf8(c.content).c_str(),
                                  child | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 0, 0, 0, hwnd_, id,
                                  instance, nullptr);
      break;
    case ControlKind::kEdit: {
      DWORD style = child | WS_TABSTOP | ES_LEFT;
      std::wstring text = WideFromUtf8(c.content);
      if (c.multiLine) {
        // Lines break at the box's width; no horizontal scrolling.
        style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
        if (c.verticalScrollBar) style |= WS_VSCROLL;
        // Converts the definition's line breaks to CR LF so they show as breaks in the box.
        text = WithCrLf(text);
      } else {
        style |= ES_AUTOHSCROLL;
      }
      slot.hwnd = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", text.c_str(), style, 0, 0, 0, 0, hwnd_,
                                  id, instance, nullptr);
      if (slot.hwnd) {
        SendMessageW(slot.hwnd, EM_SETLIMITTEXT, 0, 0);  // as much as memory allows
        if (c.integerOnly) FilterIntegerInput(slot.hwnd);
      }
      break;
    }
    case ControlKind::kBrowser:
      if (toolkit_.browserMaker()) {
        // The maker may return nothing. The slot then falls back to an empty static area with the
        // same id.
        if (auto browser = toolkit_.browserMaker()(hwnd_, WideFromUtf8(c.content))) {
          slot.hwnd = browser->Handle();
          browsers_[c.name] = std::move(browser);
        }
      }
      if (!slot.hwnd) {
        slot.hwnd =
            CreateWindowExW(0, L"STATIC", L"", child, 0, 0, 0, 0, hwnd_, id, instance, nullptr);
      }
      break;
    case ControlKind::kTimer:
      return;
  }
  // GetNextDlgTabItem skips disabled controls, so Tab never lands on one.
  if (slot.hwnd && !c.enabled) EnableWindow(slot.hwnd, FALSE);
}

// Places every control at the window's scale, in the font of that scale.
void Win32Window::Layout() {
  // One font for every non-label control at this scale. FontAt caches it, so a later layout reuses
  // it.
  HFONT font = FontAt(Scaled(kFontPixels), false);
  for (Slot& slot : slots_) {
    if (!slot.hwnd) continue;
    slot.rect = ScaledRect(slot.def);
    SetWindowPos(slot.hwnd, nullptr, slot.rect.left, slot.rect.top, Width(slot.rect),
                 Height(slot.rect), SWP_NOZORDER | SWP_NOACTIVATE);
    if (!IsLabel(slot.def.kind))
      SendMessageW(slot.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  // Once every control has its place: a caption may widen only where none is.
  for (Slot& slot : slots_) {
    if (IsLabel(slot.def.kind) && slot.hwnd) FitLabel(slot);
  }
}

// Fonts are cached per window by pixel size and underline. Callers never delete one; ReleaseFonts
// or a DPI change does.
HFONT Win32Window::FontAt(int pixels, bool underline) {
  const auto key = std::make_pair(pixels, underline);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  LOGFONTW face = toolkit_.BaseFont();
  face.lfHeight = -pixels;
  face.lfWidth = 0;
  face.lfUnderline = underline ? TRUE : FALSE;
  HFONT font = CreateFontIndirectW(&face);
  fonts_[key] = font;
  return font;
}

void Win32Window::ReleaseFonts() {
  for (auto& [key, font] : fonts_) DeleteObject(font);
  fonts_.clear();
}

// A caption wider than its defined box widens into the free stretch of its row: rightwards
// first, then leftwards, never over another control nor past the window's edge. What still does
// not fit is drawn smaller, down to the smallest size, and then cut off with an ellipsis. A label
// is never narrower than its defined box.
void Win32Window::FitLabel(Slot& slot) {
  const RECT defined = ScaledRect(slot.def);
  RECT client{};
  GetClientRect(hwnd_, &client);
  int left = 0, right = Width(client);
  // Only controls that overlap the label's rows bound it. Those starting at or right of its left
  // edge limit the right side, the others limit the left, and neither limit cuts into the defined
  // box. With the box at 100..150 and a button at 220..300 in its row, right becomes 220.
  for (const Slot& other : slots_) {
    if (&other == &slot || !other.hwnd) continue;
    const RECT& g = other.rect;
    if (g.bottom <= defined.top || g.top >= defined.bottom) continue;
    if (g.left >= defined.left) {
      right = std::min(right, std::max<int>(g.left, defined.right));
    } else {
      left = std::max(left, std::min<int>(g.right, defined.left));
    }
  }
  const bool link = slot.def.kind == ControlKind::kHyperlink;
  const std::wstring caption = WindowText(slot.hwnd);
  HDC dc = GetDC(slot.hwnd);
  auto widthAt = [&](HFONT font) {
    HGDIOBJ before = SelectObject(dc, font);
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &r, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, before);
    return Width(r);
  };
  const int full = Scaled(kFontPixels);
  const int needed = widthAt(FontAt(full, link));
  RECT shown = defined;
  // The label widens only when the caption needs more room and the free stretch is wider than the
  // box. With free 0..220, box 100..150 and needed 160, left is min(100, 60) = 60 and right 220.
  // With needed 90 it becomes 100..190.
  if (needed > Width(defined) && right - left > Width(defined)) {
    const int w = std::min(needed, right - left);
    shown.left = std::min<int>(defined.left, right - w);
    shown.right = shown.left + w;
  }
  slot.rect = shown;
  SetWindowPos(slot.hwnd, nullptr, shown.left, shown.top, Width(shown), Height(shown),
               SWP_NOZORDER | SWP_NOACTIVATE);

  int pixels = full;
  // A multi-line caption keeps the full size and never gets an ellipsis.
  const bool oneLine = caption.find_first_of(L"\r\n") == std::wstring::npos;
  if (oneLine) {
    const int smallest = Scaled(kSmallestFontPixels);
    while (pixels > smallest && widthAt(FontAt(pixels, link)) > Width(shown)) --pixels;
  }
  slot.shownFont = FontAt(pixels, link);
  // Marked for an ellipsis only if the caption is too wide even at the size reached. The tool tip
  // then shows the whole caption.
  slot.ellipsis = oneLine && widthAt(slot.shownFont) > Width(shown);
  ReleaseDC(slot.hwnd, dc);
  InvalidateRect(slot.hwnd, nullptr, FALSE);
}

LabelLook Win32Window::LookOf(HWND label) const {
  for (const Slot& slot : slots_) {
    if (slot.hwnd != label) continue;
    return {slot.shownFont, slot.ellipsis, slot.def.red, slot.def.kind == ControlKind::kHyperlink};
  }
  return {};
}

void Win32Window::CaptionChanged(HWND label) {
  // A label not yet fitted, with a null shownFont, is left for Layout. That covers a caption set
  // while it is being created.
  if (Slot* slot = FindByHandle(label); slot && slot->shownFont) FitLabel(*slot);
}

void Win32Window::LinkPressed(HWND label) {
  if (Slot* slot = FindByHandle(label)) ControlEvent(slot->def.name, Event::kPressed);
}

Win32Window::Slot* Win32Window::Find(std::string_view name) {
  for (Slot& slot : slots_) {
    if (slot.def.name == name) return &slot;
  }
  return nullptr;
}

const Win32Window::Slot* Win32Window::Find(std::string_view name) const {
  for (const Slot& slot : slots_) {
    if (slot.def.name == name) return &slot;
  }
  return nullptr;
}

Win32Window::Slot* Win32Window::FindByHandle(HWND hwnd) {
  for (Slot& slot : slots_) {
    if (slot.hwnd == hwnd) return &slot;
  }
  return nullptr;
}

Win32Window::Slot* Win32Window::FindById(int id) {
  for (Slot& slot : slots_) {
    if (slot.id == id) return &slot;
  }
  return nullptr;
}

HWND Win32Window::Control(std::string_view name) const {
  const Slot* slot = Find(name);
  return slot ? slot->hwnd : nullptr;
}

void Win32Window::SetTitle(const Text& title) {
  if (hwnd_) SetWindowTextW(hwnd_, WideFromGbk(title).c_str());
}

Text Win32Window::Title() const { return hwnd_ ? GbkFromWide(WindowText(hwnd_)) : Text{}; }

Text Win32Window::GetText(std::string_view control) const {
  const Slot* slot = Find(control);
  if (!slot || !slot->hwnd || slot->def.kind == ControlKind::kBrowser) return {};
  const std::wstring text = WindowText(slot->hwnd);
  // A multi-line box gives its line breaks back as CR LF.
  if (slot->def.kind == ControlKind::kEdit && slot->def.multiLine)
    return GbkFromWide(WithCrLf(text));
  return GbkFromWide(text);
}

void Win32Window::SetText(std::string_view control, const Text& text) {
  const Slot* slot = Find(control);
  if (!slot || !slot->hwnd || slot->def.kind == ControlKind::kBrowser) return;
  std::wstring wide = WideFromGbk(text);
  if (slot->def.kind == ControlKind::kEdit && slot->def.multiLine) wide = WithCrLf(wide);
  SetWindowTextW(slot->hwnd, wide.c_str());  // a label fits its new caption as it takes it
}

void Win32Window::SetEnabled(std::string_view control, bool enabled) {
  if (const Slot* slot = Find(control); slot && slot->hwnd) EnableWindow(slot->hwnd, enabled);
}

bool Win32Window::IsEnabled(std::string_view control) const {
  const Slot* slot = Find(control);
  return slot && slot->hwnd && IsWindowEnabled(slot->hwnd);
}

bool Win32Window::IsChecked(std::string_view box) const {
  const Slot* slot = Find(box);
  return slot && slot->hwnd && slot->def.kind == ControlKind::kCheckBox &&
         SendMessageW(slot->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32Window::SetChecked(std::string_view box, bool checked) {
  const Slot* slot = Find(box);
  if (!slot || !slot->hwnd || slot->def.kind != ControlKind::kCheckBox) return;
  SendMessageW(slot->hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Win32Window::SetTimerPeriod(std::string_view timer, int periodMs) {
  // Only the first timer with that name is changed.
  for (auto& [id, slot] : timers_) {
    if (slot.name != timer) continue;
    // The period passes through TimerPeriodOf. A result of 0, or a window already closing, stops
    // the timer instead.
    slot.periodMs = TimerPeriodOf(periodMs);
    if (slot.periodMs == 0 || closing_) {
      KillTimer(hwnd_, id);
    } else {
      SetTimer(hwnd_, id, static_cast<UINT>(slot.periodMs), nullptr);  // restarts a running one
    }
    return;
  }
}

int Win32Window::TimerPeriod(std::string_view timer) const {
  for (const auto& [id, slot] : timers_) {
    if (slot.name == timer) return slot.periodMs;
  }
  return 0;
}

int Win32Window::LineCount(std::string_view box) const {
  const Slot* slot = Find(box);
  if (!slot || !slot->hwnd || slot->def.kind != ControlKind::kEdit) return 0;
  if (!slot->def.multiLine) return 1;
  // An empty box still counts as one line.
  return std::max(1, static_cast<int>(SendMessageW(slot->hwnd, EM_GETLINECOUNT, 0, 0)));
}

Text Win32Window::LineText(std::string_view box, int index) const {
  const Slot* slot = Find(box);
  if (!slot || !slot->hwnd || slot->def.kind != ControlKind::kEdit || index < 0) return {};
  if (!slot->def.multiLine) return index == 0 ? GetText(box) : Text{};
  if (index >= LineCount(box)) return {};
  // EM_LINEINDEX gives the character index where the line starts, which is what EM_LINELENGTH
  // takes instead of a line number.
  const LRESULT start = SendMessageW(slot->hwnd, EM_LINEINDEX, static_cast<WPARAM>(index), 0);
  if (start < 0) return {};
  const auto length = static_cast<std::size_t>(
      SendMessageW(slot->hwnd, EM_LINELENGTH, static_cast<WPARAM>(start), 0));
  // The first word of the buffer says how many characters it holds.
  std::wstring line(std::max<std::size_t>(length, 1) + 1, L'\0');
  // The count is in characters and is capped at what a WORD holds.
  line[0] = static_cast<wchar_t>(std::min<std::size_t>(line.size(), 0xFFFF));
  const LRESULT got = SendMessageW(slot->hwnd, EM_GETLINE, static_cast<WPARAM>(index),
                                   reinterpret_cast<LPARAM>(line.data()));
  // EM_GETLINE writes no terminating null. The line is cut to the count it copied, never beyond
  // the measured length.
  line.resize(static_cast<std::size_t>(std::clamp<LRESULT>(got, 0, static_cast<LRESULT>(length))));
  return GbkFromWide(line);
}

void Win32Window::AppendText(std::string_view box, const Text& text) {
  const Slot* slot = Find(box);
  if (!slot || !slot->hwnd || slot->def.kind != ControlKind::kEdit) return;
  std::wstring wide = WideFromGbk(text);
  if (slot->def.multiLine) wide = WithCrLf(wide);
  // The caret moves to the end, so the text is appended whatever was selected; the user's
  // selection is lost.
  const auto end = static_cast<WPARAM>(GetWindowTextLengthW(slot->hwnd));
  SendMessageW(slot->hwnd, EM_SETSEL, end, static_cast<LPARAM>(end));
  SendMessageW(slot->hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
  SendMessageW(slot->hwnd, EM_EMPTYUNDOBUFFER, 0, 0);  // the insertion leaves nothing to undo
  SendMessageW(slot->hwnd, EM_SCROLLCARET, 0, 0);
}

Text Win32Window::Location(std::string_view browser) const {
  auto it = browsers_.find(browser);
  return it == browsers_.end() ? Text{} : it->second->Location();
}

Text Win32Window::Cookie(std::string_view browser) const {
  auto it = browsers_.find(browser);
  return it == browsers_.end() ? Text{} : it->second->Cookie();
}

// busy_ counts this window's handler calls on the stack, nested ones included. While it is above
// zero, kDestroyMessage defers Finish.
void Win32Window::RunHandler(const std::string& control, Event event) {
  const Handler* found = FindHandler(def_, control, event);
  if (!found) return;
  const Handler handler = *found;
  ++busy_;
  handler(*this);
  --busy_;
  // A destruction asked for while a handler ran takes effect once the last one has returned.
  if (busy_ == 0 && finishWhenIdle_ && hwnd_) {
    finishWhenIdle_ = false;
    PostMessageW(hwnd_, kDestroyMessage, 0, 0);
  }
}

// A click or a press: held while work runs aside, and handled after it in order.
void Win32Window::ControlEvent(const std::string& control, Event event) {
  // A window that is closing takes no more events.
  if (closing_) return;
  if (toolkit_.Aside()) {
    heldEvents_.emplace_back(control, event);
    toolkit_.HoldEvent(this);
    return;
  }
  RunHandler(control, event);
}

void Win32Window::Tick(UINT_PTR id) {
  auto it = timers_.find(id);
  // Ticks that fall due while work runs aside are dropped; a tick never starts while the last one
  // of the same timer still runs (in a nested loop).
  if (it == timers_.end() || it->second.busy || closing_ || toolkit_.Aside()) return;
  it->second.busy = true;
  RunHandler(it->second.name, Event::kTick);
  it->second.busy = false;  // the window outlives its running handlers
}

// Unlike RequestClose, Destroy ignores work running aside. Both only post kDestroyMessage, so the
// window goes when that message is dispatched.
void Win32Window::Destroy() {
  if (closing_ || !hwnd_) return;
  closing_ = true;
  PostMessageW(hwnd_, kDestroyMessage, 0, 0);
}

void Win32Window::RequestClose() {
  if (closing_ || !hwnd_) return;
  if (toolkit_.Aside()) {
    // The toolkit posts WM_CLOSE after the work, and that message comes back here.
    toolkit_.DeferClose(this);
    return;
  }
  closing_ = true;
  PostMessageW(hwnd_, kDestroyMessage, 0, 0);
}

// Runs the closing handler and destroys the window; `this` is gone when it returns.
void Win32Window::Finish() {
  // Timers stop before the closing handler, so no tick comes during or after it.
  for (const auto& [id, slot] : timers_) KillTimer(hwnd_, id);
  RunHandler("", Event::kClosing);
  // The windows a modal window disabled take the activation back when it goes.
  for (HWND other : disabledByModal_) {
    if (IsWindow(other)) EnableWindow(other, TRUE);
  }
  browsers_.clear();
  // DestroyWindow ends in WM_NCDESTROY, which clears hwnd_, so the destructor will not destroy the
  // handle again. WindowGone then deletes this object, and no member may be touched after it.
  DestroyWindow(hwnd_);
  toolkit_.WindowGone(this);
}

LRESULT CALLBACK Win32Window::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE is the first message carrying the creation parameters. From it on, every message
  // reaches OnMessage through GWLP_USERDATA; earlier ones go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  // The object lets go of the handle here, so nothing later refers to a destroyed window.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return self->OnMessage(message, wParam, lParam);
}

LRESULT Win32Window::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // A non-null lParam means the command came from a control, not from a menu or accelerator.
      // Only buttons and check boxes raise kClicked.
      if (HIWORD(wParam) == BN_CLICKED && lParam) {
        Slot* slot = FindById(LOWORD(wParam));
        if (slot && (slot->def.kind == ControlKind::kButton ||
                     slot->def.kind == ControlKind::kCheckBox))
          ControlEvent(slot->def.name, Event::kClicked);
      }
      return 0;
    case WM_TIMER:
      Tick(wParam);
      return 0;
    case WM_CLOSE:
      RequestClose();
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        RequestClose();
        return 0;
      }
      break;
    case kDestroyMessage:
      // The window must outlive the running handler. RunHandler posts kDestroyMessage again once
      // busy_ is back to zero.
      if (busy_ > 0) {
        finishWhenIdle_ = true;
      } else {
        Finish();  // `this` is gone
      }
      return 0;
    case kHeldMessage: {
      // Taken out before replaying, because a handler that runs work aside again can hold new
      // events for this window.
      const auto events = std::exchange(heldEvents_, {});
      for (const auto& [control, event] : events) {
        // Once a held event starts the window closing, the remaining ones are dropped.
        if (closing_) break;
        ControlEvent(control, event);
      }
      return 0;
    }
    case WM_ACTIVATE:
      // The focused control is remembered on deactivation and restored on activation, as in a
      // dialog. When that control is gone or disabled, focus falls back to the first tab stop.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
      } else {
        HWND focus = lastFocus_;
        if (!focus || !IsWindow(focus) || !IsWindowEnabled(focus))
          focus = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
        if (focus) SetFocus(focus);
      }
      return 0;
    case WM_NOTIFY: {
      auto* tip = reinterpret_cast<NMTTDISPINFOW*>(lParam);
      // Only the tool tip's text request is answered here; any other notification goes on to
      // DefWindowProcW.
      if (tip->hdr.code != TTN_GETDISPINFOW) break;
      Slot* slot = FindByHandle(reinterpret_cast<HWND>(tip->hdr.idFrom));
      // tipText_ is a member, so the pointer handed back stays valid after this message returns.
      tipText_ = slot && slot->ellipsis ? WindowText(slot->hwnd) : std::wstring();
      tip->lpszText = tipText_.data();  // empty: no tip
      tip->hinst = nullptr;
      return 0;
    }
    case WM_DPICHANGED: {
      // Moved to a display of another scale: the same layout at the new scale, in the place the
      // system suggests.
      dpi_ = HIWORD(wParam);
      // The old fonts are kept until Layout has given every control a new one, since the controls
      // use them until then.
      auto old = std::exchange(fonts_, {});
      Layout();
      for (auto& [key, font] : old) DeleteObject(font);
      const auto* place = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd_, nullptr, place->left, place->top, Width(*place), Height(*place),
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace lumirack
