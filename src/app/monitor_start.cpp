#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/demo_service.h"
#include "app/ending.h"
#include "app/program_start.h"
#include "app/record_export.h"
#include "app/startup.h"
#include "app/tray.h"
#include "monitor/monitor_window.h"
#include "session/session_state.h"
#include "storage/data_dir.h"
#include "storage/journal.h"
#include "support/charset.h"
#include "support/http.h"

namespace lumirack {
namespace {

// The exit status of an export that wrote the table but had to leave files out.
constexpr int kExportIncomplete = 3;

// How long a signal lets a poll that waits on the service finish before its call is cut.
constexpr auto kEndingPollGrace = std::chrono::seconds(1);

}  // namespace

MonitorStart BeginMonitorProgram(int argc, char** argv, bool portable, DemoSignIn demoSignIn) {
  MonitorStart start;
  std::optional<Options> options = BeginProgram(argc, argv, "lumirack", true);
  if (!options) {
    start.exitStatus = 2;
    return start;
  }
  start.options = *options;
  if (options->help || options->version) {
    std::fputs((options->help ? UsageText() : VersionText()).c_str(), stdout);
    std::fflush(stdout);
    start.exitStatus = 0;
    return start;
  }
  // An installed program keeps the user's files in the user's data folder, never beside itself.
  SetProgramFolderAsDataFolder(portable);
  if (options->exportCsv) {
    const ExportResult exported = ExportRecord(DataDirectory(), *options->exportCsv);
    for (const std::filesystem::path& skipped : exported.skipped) {
      std::fprintf(stderr, "lumirack: cannot read %s: left out of the table\n",
                   reinterpret_cast<const char*>(skipped.u8string().c_str()));
    }
    if (!exported.written) {
      std::fprintf(stderr, "lumirack: %s\n", exported.error.c_str());
      start.exitStatus = 1;
    } else {
      start.exitStatus = exported.skipped.empty() ? 0 : kExportIncomplete;
    }
    return start;
  }
  TakeEndSignals();
  // The lines of a run that ended without its close (a crash, a kill, a lost display) become
  // the run log that close would have written.
  RecoverJournals(DataDirectory());
  RemoveLeftoverWrites(DataDirectory());

  if (options->demo) {
    std::string hostPort, error;
    start.demo = StartDemoService(demoSignIn, hostPort, error);
    if (!start.demo) {
      std::fprintf(stderr, "lumirack: %s\n", error.c_str());
      start.exitStatus = 1;
      return start;
    }
    Session().loginHost = hostPort;
    Session().serviceHost = hostPort;
    std::fprintf(stderr, "lumirack: demo service at http://%s/\n", hostPort.c_str());
  }
  return start;
}

int RunMonitorProgram(Toolkit& ui, const HandOver& session) {
  Session().cookies = session.cookies;
  Session().bkn = session.bkn;
  EndRunOnSignals([&ui] {
    // Nobody may be there to answer a message box: what it would say goes to the terminal.
    ui.SetMessageHook(
        [](const Text& text) { std::fprintf(stderr, "lumirack: %s\n", AnsiToUtf8(text).c_str()); });
    SetMonitorUnattended(true);
    std::thread([] {
      std::this_thread::sleep_for(kEndingPollGrace);
      AbandonWebCalls();
    }).detach();
    ui.CloseAll();
  });
  const std::unique_ptr<Tray> tray = MakeTray(ui, DataDirectory());
  return RunProgram(ui, MonitorWindowDefinition());
}

}  // namespace lumirack
