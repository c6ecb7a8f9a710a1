#pragma once

// The main window: the group, question, answer, reason and list boxes, Start and Stop, the poll
// timer and the results box. The processing reads the boxes through the control operations at
// the moment of use; nothing here keeps a copy of a box's text.

#include "ui/window.h"

namespace lumirack {

WindowDef MonitorWindowDefinition();

// From now on nobody may be there to answer a message box (the run ends on a signal): what the
// window says as it closes is also kept in the data folder, and the next monitor window shows it.
void SetMonitorUnattended(bool unattended);

}  // namespace lumirack
