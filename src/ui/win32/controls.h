#pragma once

// The small controls of the Win32 windows that the system does not offer as they are needed: the
// transparent label that fits its caption into its box, the hyperlink label, and the filter of
// the integer-only edit boxes.

#include <windows.h>

#include <functional>

namespace lumirack {

// The window class of labels; registered once per process.
inline constexpr wchar_t kLabelClass[] = L"LumirackLabel";
void RegisterLabelClass();

// How a label draws: its caption within its box, smaller where the caption is wider than the
// box (down to a smallest size the window chose), past that cut off with an ellipsis. The
// caption is the label's window text; its colours stand for the parent's background.
struct LabelLook {
  HFONT font = nullptr;   // the size the caption is drawn at
  bool ellipsis = false;  // the caption does not fit even at the smallest size
  bool red = false;
  bool link = false;  // underlined, blue, a hand cursor, and reports a left press
};

// What a label asks of its window: its look, a new caption's fitting, a left press on a link.
// The window outlives its labels.
class LabelOwner {
 public:
  virtual LabelLook LookOf(HWND label) const = 0;
  virtual void CaptionChanged(HWND label) = 0;
  virtual void LinkPressed(HWND label) = 0;

 protected:
  ~LabelOwner() = default;
};

// Makes a label child of `parent` with the owner that answers for it.
HWND CreateLabel(HWND parent, LabelOwner& owner, int id, const wchar_t* caption);

// Lets a single-line edit box take typed characters 0-9 and "-" only (from the keyboard and from
// an input method); control keys and shortcuts still work, and pasted text passes as it is.
void FilterIntegerInput(HWND edit);

}  // namespace lumirack
