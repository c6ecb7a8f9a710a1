// Every project include under src/ and sim/ runs with the direction of dependencies: support and
// the toolkit interface at the bottom, then the session, storage and processing, then login and
// the monitor, then the application. The Qt and Win32 backends see only the toolkit interface and
// support; the headless backend is for tests alone; the stand-in service sees only itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layer of a path relative to the source root ("src/monitor/x.cpp") or of an include
// ("monitor/x.h", "sim/x.h"); nullopt for anything outside the product.
std::optional<std::string> LayerOf(std::string path) {
  if (path.starts_with("src/")) path.erase(0, 4);
  if (path.starts_with("ui/qt/")) return "qt";
  if (path.starts_with("ui/win32/")) return "win32";
  if (path == "ui/window.h") return "ui";
  if (path.starts_with("ui/headless")) return "headless";
  const std::size_t slash = path.find('/');
  if (slash == std::string::npos) return std::nullopt;
  static const std::set<std::string> kLayers = {"support", "session", "storage", "processing",
                                                "login",   "monitor", "app",     "sim"};
  const std::string top = path.substr(0, slash);
  if (kLayers.count(top)) return top;
  return std::nullopt;
}

// Which layers each layer may include, itself included.
const std::map<std::string, std::set<std::string>>& Allowed() {
  static const std::map<std::string, std::set<std::string>> allowed = {
      {"support", {"support"}},
      {"ui", {"support", "ui"}},
      {"headless", {"support", "ui", "headless"}},
      {"qt", {"support", "ui", "qt"}},
      {"win32", {"support", "ui", "win32"}},
      {"session", {"support", "session"}},
      {"storage", {"support", "session", "storage"}},
      {"processing", {"support", "session", "processing"}},
      {"login", {"support", "ui", "session", "storage", "processing", "login"}},
      {"monitor", {"support", "ui", "session", "storage", "processing", "monitor"}},
      {"app",
       {"support", "ui", "qt", "win32", "session", "storage", "processing", "login", "monitor",
        "app", "sim"}},
      {"sim", {"sim"}},
  };
  return allowed;
}

// Headers that only their own folder may include.
const std::map<std::string, std::string> kPrivateHeaders = {
    {"monitor/monitor_controls.h", "monitor"},
    {"monitor/control_table.h", "monitor"},
    {"monitor/run_tally.h", "monitor"},
};

// "file:line: includes X (layer A may not see layer B)" for one include, or nothing.
std::optional<std::string> Violation(const std::string& file, int line, const std::string& from,
                                     const std::string& included) {
  const std::string where = file + ":" + std::to_string(line) + ": includes \"" + included + "\"";
  const std::optional<std::string> to = LayerOf(included);
  if (!to) return where + " (not a header of the product)";
  if (!Allowed().at(from).count(*to)) return where + " (" + from + " may not see " + *to + ")";
  if (const auto it = kPrivateHeaders.find(included);
      it != kPrivateHeaders.end() && it->second != from) {
    return where + " (private to " + it->second + "/)";
  }
  return std::nullopt;
}

std::vector<std::string> Violations(const fs::path& root) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> found;
  for (const char* top : {"src", "sim"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      const std::string file = fs::relative(entry.path(), root).generic_string();
      const std::optional<std::string> from = LayerOf(file);
      if (!from) {
        found.push_back(file + ": a source file outside every layer");
        continue;
      }
      std::ifstream in(entry.path());
      std::string text;
      for (int line = 1; std::getline(in, text); ++line) {
        std::smatch match;
        if (!std::regex_search(text, match, kInclude)) continue;
        if (auto bad = Violation(file, line, *from, match[1].str())) found.push_back(*bad);
      }
    }
  }
  return found;
}

TEST(IncludeDirection, EveryIncludeRunsDownTheLayers) {
  const std::vector<std::string> found = Violations(LUMIRACK_SOURCE_DIR);
  std::string report;
  for (const std::string& v : found) report += v + "\n";
  EXPECT_TRUE(found.empty()) << report;
}

TEST(IncludeDirection, ReportsWhatRunsAgainstIt) {
  struct Case {
    const char* name;
    const char* file;
    const char* from;
    const char* included;
    bool allowed;
  };
  const Case cases[] = {
      {"down a layer", "src/monitor/a.cpp", "monitor", "processing/poll.h", true},
      {"processing into the monitor", "src/processing/a.cpp", "processing",
       "monitor/monitor_window.h", false},
      {"storage into the toolkit", "src/storage/a.cpp", "storage", "ui/window.h", false},
      {"login beside the monitor", "src/login/a.cpp", "login", "monitor/monitor_window.h", false},
      {"the Qt backend into the session", "src/ui/qt/a.cpp", "qt", "session/session_state.h",
       false},
      {"the Win32 backend into the monitor", "src/ui/win32/a.cpp", "win32",
       "monitor/monitor_window.h", false},
      {"the Win32 backend into the Qt one", "src/ui/win32/a.cpp", "win32", "ui/qt/text_bridge.h",
       false},
      {"the program into the Win32 backend", "src/app/a.cpp", "app", "ui/win32/win32_toolkit.h",
       true},
      {"the program into the headless toolkit", "src/app/a.cpp", "app", "ui/headless.h", false},
      {"a private header from outside", "src/app/a.cpp", "app", "monitor/monitor_controls.h",
       false},
      {"the stand-in into the product", "sim/a.cpp", "sim", "login/bkn.h", false},
      {"a test header", "src/support/a.cpp", "support", "tests/common/temp_dir.h", false},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> v = Violation(c.file, 7, c.from, c.included);
    EXPECT_EQ(!v.has_value(), c.allowed) << c.name;
    if (v) {
      EXPECT_TRUE(v->starts_with(std::string(c.file) + ":7: ")) << *v;
    }
  }
}

}  // namespace
