/*
 * Shows the program's notification-area icon through a hidden popup window that receives the
 * shell's callback messages. The constructor makes that window and three disc icons, and Apply
 * sends the current icon, tip and callback message to the shell; SetState and SetToolTip resend
 * only while added_ says the shell holds the icon. The popup menu is built from items_ each time
 * it is shown, and a picked entry runs through Choose. Proc forwards messages to the object stored
 * in the window's user data and adds the icon again when the taskbar is recreated.
 */
#include "ui/win32/tray_win32.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "ui/win32/wide_text.h"

namespace lumirack {
namespace {

constexpr wchar_t kTrayClass[] = L"LumirackTray";
constexpr UINT kIconId = 1;
constexpr UINT kFirstCommand = 100;

// The disc at `size` pixels: the colour inside a darker ring, the corners transparent, the edge
// smoothed by the share of each pixel inside the circle.
HICON Disc(int size, std::uint32_t rgb) {
  // A 32-bit bitmap with an alpha channel and a negative height, so it is top-down and pixels[y *
  // size + x] runs from the top-left corner row by row.
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = size;
  header.bV5Height = -size;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!colour) return nullptr;
  auto* pixels = static_cast<std::uint32_t*>(bits);
  // For a 16-pixel icon: centre 8, outer radius 16 * 26 / 64 = 6.5 and ring width max(1, 1) = 1,
  // so samples between 5.5 and 6.5 from the centre fall in the ring.
  const double centre = size / 2.0;
  const double outer = size * 26.0 / 64.0;
  const double ring = std::max(1.0, size * 4.0 / 64.0);
  const auto dark = [](std::uint32_t c) {
    // Each channel is scaled to 100/140 of itself, so a channel of 208 becomes 148.
    auto part = [c](int shift) { return ((c >> shift) & 0xFF) * 100 / 140; };
    return (part(16) << 16) | (part(8) << 8) | part(0);
  };
  constexpr int kSamples = 4;
  // Each pixel is sampled on a 4-by-4 grid; alpha is the share of the 16 samples within the
  // circle, so 8 inside gives 8 * 255 / 16 = 127.
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int inside = 0, inRing = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double dx = x + (sx + 0.5) / kSamples - centre;
          const double dy = y + (sy + 0.5) / kSamples - centre;
          const double d = std::sqrt(dx * dx + dy * dy);
          if (d <= outer) ++inside;
          if (d <= outer && d > outer - ring) ++inRing;
        }
      }
      const std::uint32_t alpha = inside * 255 / (kSamples * kSamples);
      // The darker colour is used where more than half of the pixel's inside samples lie in the
      // ring.
      const std::uint32_t c = inRing * 2 > inside ? dark(rgb) : rgb;
      // Premultiplied, as icons with alpha are drawn.
      auto mul = [alpha](std::uint32_t part) { return part * alpha / 255; };
      pixels[y * size + x] = (alpha << 24) | (mul((c >> 16) & 0xFF) << 16) |
                             (mul((c >> 8) & 0xFF) << 8) | mul(c & 0xFF);
    }
  }
  // CreateIconIndirect needs a mask bitmap even where the alpha channel decides the shape, and it
  // keeps its own copies of both bitmaps, so they are deleted here in either case.
  HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(colour);
  DeleteObject(mask);
  return icon;
}

// A tooltip's lines end in LF alone; the shell keeps at most 127 characters.
std::wstring TipText(const Text& text) {
  // Carriage returns are dropped, so CRLF and LF alike end as LF; 127 characters leave room for
  // the terminator in the 128-character tip field.
  std::wstring wide = WideFromGbk(text);
  std::wstring tip;
  for (wchar_t c : wide) {
    if (c != L'\r') tip += c;
  }
  if (tip.size() > 127) tip.resize(127);
  return tip;
}

template <std::size_t N>
void CopyInto(wchar_t (&to)[N], const std::wstring& from) {
  // At most N - 1 characters are copied and the field is always terminated, so a longer string is
  // cut instead of overflowing.
  const std::size_t n = std::min(from.size(), N - 1);
  std::copy_n(from.begin(), n, to);
  to[n] = L'\0';
}

}  // namespace

Win32TrayIcon::Win32TrayIcon() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = Proc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kTrayClass;
  // Registered before the window is made; the object pointer passed as the creation parameter is
  // what Proc stores at WM_NCCREATE.
  RegisterClassW(&windowClass);
  // Hidden, and not message-only: the menu needs a window that can take the foreground.
  hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, kTrayClass, L"Lumirack", WS_POPUP, 0, 0, 0, 0, nullptr,
                          nullptr, windowClass.hInstance, this);
  // The taskbar announces its recreation with the message registered under this name; zero would
  // mean the registration failed.
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  // All three icons are drawn at the system's small-icon width, one per TrayState, indexed by the
  // state's value.
  const int size = GetSystemMetrics(SM_CXSMICON);
  icons_[static_cast<int>(TrayState::kIdle)] = Disc(size, 0x9A9A9A);
  icons_[static_cast<int>(TrayState::kWorking)] = Disc(size, 0x2EA044);
  icons_[static_cast<int>(TrayState::kFailing)] = Disc(size, 0xD03030);
}

Win32TrayIcon::~Win32TrayIcon() {
  // The icon is removed while hwnd_, which identifies it together with kIconId, still exists;
  // clearing the user data then keeps Proc from reaching this object during destruction.
  SetVisible(false);
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  for (HICON icon : icons_) {
    if (icon) DestroyIcon(icon);
  }
}

bool Win32TrayIcon::Apply(DWORD command, UINT flags) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = hwnd_;
  data.uID = kIconId;
  // The message, icon and tip go with every add and modify, so each call restates the whole icon
  // from state_ and tip_.
  data.uFlags = flags | NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = icons_[static_cast<int>(state_)];
  CopyInto(data.szTip, tip_);
  return Shell_NotifyIconW(command, &data) != FALSE;
}

void Win32TrayIcon::SetState(TrayState state) {
  state_ = state;
  // Before the icon is added only the field changes; the next NIM_ADD picks it up.
  if (added_) Apply(NIM_MODIFY, 0);
}

void Win32TrayIcon::SetToolTip(const Text& text) {
  tip_ = TipText(text);
  if (added_) Apply(NIM_MODIFY, 0);
}

void Win32TrayIcon::SetVisible(bool visible) {
  visible_ = visible;
  // added_ records whether the shell accepted the icon while visible_ keeps the request, so
  // IsVisible reports true even when NIM_ADD failed.
  if (visible && !added_) {
    added_ = Apply(NIM_ADD, 0);
  } else if (!visible && added_) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = hwnd_;
    data.uID = kIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
    added_ = false;
  }
}

void Win32TrayIcon::SetMenu(std::vector<TrayMenuItem> items) { items_ = std::move(items); }

void Win32TrayIcon::SetChecked(std::size_t item, bool checked) {
  if (item < items_.size()) items_[item].checked = checked;
}

bool Win32TrayIcon::IsChecked(std::size_t item) const {
  return item < items_.size() && items_[item].checked;
}

void Win32TrayIcon::Notify(const Text& title, const Text& text, bool warning) {
  // A balloon is shown only for an icon the shell holds; it goes as a modification carrying
  // NIF_INFO alone, with title and text cut to their fixed fields by CopyInto.
  if (!added_) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = hwnd_;
  data.uID = kIconId;
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = warning ? NIIF_WARNING : NIIF_INFO;
  CopyInto(data.szInfoTitle, WideFromGbk(title));
  std::wstring body = WideFromGbk(text);
  body.erase(std::remove(body.begin(), body.end(), L'\r'), body.end());
  CopyInto(data.szInfo, body);
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

void Win32TrayIcon::Choose(std::size_t item) {
  // An empty caption marks a separator, which cannot be chosen; a checkable entry flips before its
  // callback runs, so the callback sees the new state.
  if (item >= items_.size() || items_[item].caption.empty()) return;
  if (items_[item].checkable) items_[item].checked = !items_[item].checked;
  // A copy: the entry may replace the menu.
  const std::function<void()> chosen = items_[item].chosen;
  if (chosen) chosen();
}

void Win32TrayIcon::ShowMenu() {
  // Runs before the menu is built, so the callback can still change entries or their checks for
  // this showing.
  if (showing_) showing_();
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const TrayMenuItem& item = items_[i];
    if (item.caption.empty()) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      // Command ids are kFirstCommand plus the entry's index, so entry 3 is 103.
      AppendMenuW(menu, MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED), kFirstCommand + i,
                  WideFromUtf8(item.caption).c_str());
    }
  }
  POINT at{};
  GetCursorPos(&at);
  // Without the foreground the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(hwnd_);
  const UINT command = static_cast<UINT>(TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr));
  PostMessageW(hwnd_, WM_NULL, 0, 0);
  DestroyMenu(menu);
  // TrackPopupMenu returns 0 when nothing is picked, which is below kFirstCommand and chooses
  // nothing.
  if (command >= kFirstCommand) Choose(command - kFirstCommand);
}

LRESULT CALLBACK Win32TrayIcon::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages arriving before WM_NCCREATE find no object and go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<Win32TrayIcon*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32TrayIcon*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == kCallbackMessage) {
    // The low word of lParam is the mouse message on the icon: a left release activates, a right
    // release or context-menu request opens the menu, and every other icon message is swallowed.
    switch (LOWORD(lParam)) {
      case WM_LBUTTONUP:
        if (self->activated_) self->activated_();
        return 0;
      case WM_RBUTTONUP:
      case WM_CONTEXTMENU:
        self->ShowMenu();
        return 0;
      default:
        return 0;
    }
  }
  // The non-zero test matters because a failed registration leaves 0, which is WM_NULL, the very
  // message ShowMenu posts after each menu.
  if (message == self->taskbarCreated_ && self->taskbarCreated_ != 0) {
    // A new taskbar holds no icons: the shown one goes back.
    if (self->added_) {
      self->added_ = false;
      self->SetVisible(true);
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace lumirack
