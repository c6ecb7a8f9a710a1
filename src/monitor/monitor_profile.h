#pragma once

// What the settings dialog reaches of the open monitor window: its switches and its profile.

#include <filesystem>
#include <string_view>
#include <vector>

#include "storage/own_settings.h"
#include "support/text.h"
#include "ui/window.h"

namespace lumirack {

// The monitor window while it is open, else nullptr.
Window* OpenMonitorWindow();

// Whether the window is polling (Start confirmed, Stop not yet pressed).
bool MonitorPolling(const Window& monitor);

// The switches the next polls go by.
void SetMonitorSettings(const OwnSettings& settings);

// Saves the boxes to their group's folder, as a close does, then shows the profile saved for
// `group` ("通用配置" for none), or an empty one with that number when there is none, and names
// its folder in the pointer file. Returns the files that could not be written.
std::vector<std::filesystem::path> SwitchMonitorProfile(Window& monitor, const Text& group);

// A message: its first line, then each file by its full name.
Text FileListText(std::string_view first, const std::vector<std::filesystem::path>& files);

}  // namespace lumirack
