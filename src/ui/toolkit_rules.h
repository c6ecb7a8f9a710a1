#pragma once

// What every backend of the window toolkit does the same way, kept here once: finding a window
// and a handler, the period a timer keeps, and what an integer-only box takes from the keyboard.

#include <algorithm>
#include <string>
#include <string_view>

#include "ui/window.h"

namespace lumirack {

// The handler bound to `event` of `control` ("" for the window itself), or nullptr.
inline const Handler* FindHandler(const WindowDef& def, std::string_view control, Event event) {
  const auto it = def.handlers.find({std::string(control), event});
  return it == def.handlers.end() || !it->second ? nullptr : &it->second;
}

// The window with this id loaded last, from windows kept oldest first (pointers or owning
// pointers); nullptr when none has it.
template <typename Windows>
auto NewestWithId(const Windows& windows, std::string_view id) -> decltype(&**windows.begin()) {
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if ((*it)->Id() == id) return &**it;
  }
  return nullptr;
}

// The period a timer keeps, in milliseconds: 0 and below stop it, and read back as 0.
inline int TimerPeriodOf(int requestedMs) { return std::max(requestedMs, 0); }

// Whether an integer-only box takes a typed character (a code point): 0-9 and "-" only.
inline bool IsIntegerInput(char32_t c) { return (c >= U'0' && c <= U'9') || c == U'-'; }

}  // namespace lumirack
