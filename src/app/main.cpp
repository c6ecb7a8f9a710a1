// lumirack: options, the demo service, the login in lumirack-login, then the monitor window in
// this process, which never links the browser engine.

#include <QApplication>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "app/desktop_identity.h"
#include "app/ending.h"
#include "app/login_child.h"
#include "app/options.h"
#include "app/record_export.h"
#include "app/startup.h"
#include "app/tray.h"
#include "monitor/monitor_window.h"
#include "session/session_state.h"
#include "sim/sim_server.h"
#include "storage/data_dir.h"
#include "storage/journal.h"
#include "support/charset.h"
#include "support/http.h"
#include "ui/qt/qt_toolkit.h"

namespace {

// New join requests arrive this often in the demo.
constexpr int kDemoArrivalMs = 4000;

// The exit status of an export that wrote the table but had to leave files out.
constexpr int kExportIncomplete = 3;

// How long a signal lets a poll that waits on the service finish before its call is cut.
constexpr int kEndingPollGraceMs = 1000;

}  // namespace

int main(int argc, char** argv) {
  using namespace lumirack;
  ProtectSessionSecrets();
  std::string error;
  const std::optional<Options> options = ParseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "lumirack: %s\n%s", error.c_str(), UsageText().c_str());
    return 2;
  }
  if (options->help || options->version) {
    std::fputs((options->help ? UsageText() : VersionText()).c_str(), stdout);
    return 0;
  }
  // An installed program keeps the user's files in $XDG_DATA_HOME, never beside itself.
  SetProgramFolderAsDataFolder(
      LoginBesideProgram(QString::fromStdString(ProgramDirectory().string())));
  if (options->exportCsv) {
    const ExportResult exported = ExportRecord(DataDirectory(), *options->exportCsv);
    for (const std::filesystem::path& skipped : exported.skipped) {
      std::fprintf(stderr, "lumirack: cannot read %s: left out of the table\n", skipped.c_str());
    }
    if (!exported.written) {
      std::fprintf(stderr, "lumirack: %s\n", exported.error.c_str());
      return 1;
    }
    return exported.skipped.empty() ? 0 : kExportIncomplete;
  }
  Session().loginHost = options->loginHost;
  Session().serviceHost = options->serviceHost;
  TakeEndSignals();
  // The lines of a run that ended without its close (a crash, a kill, a lost display) become
  // the run log that close would have written.
  RecoverJournals(DataDirectory());
  RemoveLeftoverWrites(DataDirectory());

  std::unique_ptr<sim::SimServer> demo;
  if (options->demo) {
    sim::Options simOptions;
    simOptions.arrivalMs = kDemoArrivalMs;
    simOptions.seed = 7;
    demo = std::make_unique<sim::SimServer>(simOptions);
    if (!demo->Start(0)) {
      std::fprintf(stderr, "lumirack: the demo service could not start\n");
      return 1;
    }
    Session().loginHost = demo->HostPort();
    Session().serviceHost = demo->HostPort();
    std::fprintf(stderr, "lumirack: demo service at http://%s/\n", demo->HostPort().c_str());
  }

  // The login's browser engine needs the GL set-up that this process turns off for itself.
  const QProcessEnvironment loginEnvironment = QProcessEnvironment::systemEnvironment();
  PrepareQtEnvironment();
  if (!options->verbose) KeepQtQuiet();
  QApplication app(argc, argv);
  SetDesktopIdentity();
  HandOver login;
  QStringList arguments = {
      QStringLiteral("--login-host"), QString::fromStdString(Session().loginHost),
      QStringLiteral("--service-host"), QString::fromStdString(Session().serviceHost)};
  if (options->verbose) arguments << QStringLiteral("--verbose");
  // The browser engine reports a good deal on every start; that goes to the terminal only when
  // asked for, or when the login could not run and its report may tell why.
  QByteArray loginReport;
  switch (RunLoginChild(LoginProgramPath(), arguments, loginEnvironment, login,
                        options->verbose ? nullptr : &loginReport)) {
    case LoginResult::kClosed:
      return 0;
    case LoginResult::kFailed:
      std::fwrite(loginReport.constData(), 1, static_cast<std::size_t>(loginReport.size()), stderr);
      std::fprintf(stderr, "lumirack: the login window could not run\n");
      return 1;
    case LoginResult::kSignedIn:
      break;
  }
  Session().cookies = login.cookies;
  Session().bkn = login.bkn;
  QtToolkit ui;
  ui.SetVerbose(options->verbose);
  ui.SetAsideWatch(SetPollWaiting);
  EndRunOnSignals([&ui] {
    // Nobody may be there to answer a message box: what it would say goes to the terminal.
    ui.SetMessageHook(
        [](const Text& text) { std::fprintf(stderr, "lumirack: %s\n", AnsiToUtf8(text).c_str()); });
    SetMonitorUnattended(true);
    QTimer::singleShot(kEndingPollGraceMs, [] { AbandonWebCalls(); });
    ui.CloseAll();
  });
  const std::unique_ptr<Tray> tray = MakeTray(ui, DataDirectory());
  return RunProgram(ui, MonitorWindowDefinition());
}
