#pragma once

// The modal settings dialog: Lumirack's own switches (desktop notifications, lenient answers,
// several answers, each group by its own rules), each kept in ".lumirack-settings" as soon as it
// is clicked, and "切换到群…", which saves the monitor window's boxes and shows another group's
// profile in them.

#include "ui/window.h"

namespace lumirack {

WindowDef SettingsDialogDefinition();

// Loads the dialog modally over the open monitor window; returns when it has been closed.
// Nothing happens while no monitor window is open.
void OpenSettingsDialog(Toolkit& ui);

}  // namespace lumirack
