#pragma once

// How both programs' windows show in a desktop: with the program's icon, and as windows of its
// menu entry.

namespace lumirack {

// Gives every window the program's icon (embedded renderings from 16 to 256 px, so it shows
// uninstalled too) and names the desktop entry, so that a panel or dock shows the menu entry's
// name and icon for them. Call once the QApplication exists, before the first window.
void SetDesktopIdentity();

}  // namespace lumirack
