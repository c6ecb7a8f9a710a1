/*
 * Draws labels and links with a window class of its own, and keeps integer boxes to digits and
 * minus signs. Each label carries the LabelOwner given at creation in its user data. Painting asks
 * the owner for the look (font, colour, ellipsis, link), and the owner hears of new captions and
 * of presses on links, so it must outlive the label. RegisterLabelClass must run before
 * CreateLabel, whose label starts at zero size for the parent to place. FilterIntegerInput
 * subclasses an existing edit box.
 */
#include "ui/win32/controls.h"

#include <commctrl.h>
#include <imm.h>

#include <string>

namespace lumirack {
namespace {

LabelOwner* OwnerOf(HWND label) {
  return reinterpret_cast<LabelOwner*>(GetWindowLongPtrW(label, GWLP_USERDATA));
}

void PaintLabel(HWND label) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(label, &ps);
  RECT box;
  GetClientRect(label, &box);
  // The parent's own background: the label shows none of its own.
  FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
  LabelOwner* owner = OwnerOf(label);
  // Without an owner the label is drawn in the default look.
  const LabelLook look = owner ? owner->LookOf(label) : LabelLook{};
  const int length = GetWindowTextLengthW(label);
  // Room for the terminator GetWindowTextW writes, cut off again after.
  std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(label, caption.data(), length + 1);
  caption.resize(static_cast<std::size_t>(length));

  SetBkMode(dc, TRANSPARENT);
  COLORREF colour = GetSysColor(COLOR_WINDOWTEXT);
  if (look.link) colour = RGB(0, 0, 255);
  if (look.red) colour = RGB(255, 0, 0);
  // Later tests win: grey when disabled, over red, over link blue.
  if (!IsWindowEnabled(label)) colour = GetSysColor(COLOR_GRAYTEXT);
  SetTextColor(dc, colour);
  HGDIOBJ before = look.font ? SelectObject(dc, look.font) : nullptr;
  UINT format = DT_LEFT | DT_NOPREFIX;
  if (caption.find_first_of(L"\r\n") == std::wstring::npos) {
    format |= DT_SINGLELINE | DT_VCENTER;
    if (look.ellipsis) format |= DT_END_ELLIPSIS;
  } else {
    // Several lines are drawn as they are, the block centred as one line would be.
    RECT needed = box;
    DrawTextW(dc, caption.c_str(), length, &needed, format | DT_CALCRECT);
    const int spare = (box.bottom - box.top) - (needed.bottom - needed.top);
    // A 40-pixel box with 30 pixels of text starts it 5 pixels down; taller text starts at the
    // top.
    if (spare > 0) box.top += spare / 2;
  }
  DrawTextW(dc, caption.c_str(), length, &box, format);
  if (before) SelectObject(dc, before);
  EndPaint(label, &ps);
}

LRESULT CALLBACK LabelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // The owner pointer from CreateLabel arrives here before any message that reads it; the
      // break lets creation go on.
      SetWindowLongPtrW(label, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_NCDESTROY:
      SetWindowLongPtrW(label, GWLP_USERDATA, 0);
      break;
    case WM_ERASEBKGND:
      return 1;  // painted whole in WM_PAINT
    case WM_PAINT:
      PaintLabel(label);
      return 0;
    case WM_SETTEXT: {
      // The text is stored first so that the owner reads the new caption.
      const LRESULT result = DefWindowProcW(label, message, wParam, lParam);
      if (LabelOwner* owner = OwnerOf(label)) owner->CaptionChanged(label);
      InvalidateRect(label, nullptr, FALSE);
      return result;
    }
    case WM_ENABLE:
      InvalidateRect(label, nullptr, FALSE);
      return 0;
    case WM_NCHITTEST: {
      // A plain label lets the mouse through to whatever lies under it, as a static control does.
      LabelOwner* owner = OwnerOf(label);
      // Only links take the mouse, so the hand cursor and the presses below reach links alone.
      if (!owner || !owner->LookOf(label).link) return HTTRANSPARENT;
      return HTCLIENT;
    }
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      return TRUE;
    case WM_LBUTTONDOWN:
      if (LabelOwner* owner = OwnerOf(label)) owner->LinkPressed(label);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(label, message, wParam, lParam);
}

bool Allowed(wchar_t c) { return (c >= L'0' && c <= L'9') || c == L'-'; }

// Characters below a space are control keys (Backspace, Ctrl+V as 0x16, ...), never text.
bool Dropped(wchar_t c) { return c >= 0x20 && !Allowed(c); }

LRESULT CALLBACK IntegerEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                 DWORD_PTR) {
  switch (message) {
    case WM_CHAR:
    case WM_IME_CHAR:
      if (Dropped(static_cast<wchar_t>(wParam))) return 0;
      break;
    case WM_IME_COMPOSITION:
      // The edit box would insert an input method's result itself, past WM_CHAR.
      if (lParam & GCS_RESULTSTR) {
        HIMC context = ImmGetContext(edit);
        if (context) {
          const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
          // The size comes in bytes: 6 bytes are 3 characters.
          std::wstring result(static_cast<std::size_t>(bytes > 0 ? bytes : 0) / sizeof(wchar_t),
                              L'\0');
          if (bytes > 0) ImmGetCompositionStringW(context, GCS_RESULTSTR, result.data(), bytes);
          ImmReleaseContext(edit, context);
          for (wchar_t c : result) {
            // Each kept character goes back through this procedure as a typed one with a repeat
            // count of 1.
            if (!Dropped(c)) SendMessageW(edit, WM_CHAR, c, 1);
          }
          // Returning here keeps the edit box from inserting the unfiltered result.
          return 0;
        }
      }
      break;
    case WM_NCDESTROY:
      // The id matches the 1 given in FilterIntegerInput.
      RemoveWindowSubclass(edit, IntegerEditProc, id);
      break;
    default:
      break;
  }
  return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

void RegisterLabelClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // A class already registered is left as it is, so repeat calls do nothing.
  if (GetClassInfoExW(GetModuleHandleW(nullptr), kLabelClass, &wc)) return;
  wc.cbSize = sizeof wc;
  // Redrawing the whole label on resize keeps the centring and the ellipsis right for the new
  // size.
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = LabelProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kLabelClass;
  RegisterClassExW(&wc);
}

HWND CreateLabel(HWND parent, LabelOwner& owner, int id, const wchar_t* caption) {
  return CreateWindowExW(0, kLabelClass, caption, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0,
                         0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), &owner);
}

void FilterIntegerInput(HWND edit) { SetWindowSubclass(edit, IntegerEditProc, 1, 0); }

}  // namespace lumirack
