// lumirack: the start-up, the login in lumirack-login, then the monitor window in this process,
// which never links the browser engine.

#include <QApplication>
#include <QProcessEnvironment>
#include <QStringList>
#include <cstdio>

#include "app/desktop_identity.h"
#include "app/ending.h"
#include "app/login_child.h"
#include "app/program_start.h"
#include "session/session_state.h"
#include "storage/data_dir.h"
#include "ui/qt/qt_toolkit.h"

int main(int argc, char** argv) {
  using namespace lumirack;
  MonitorStart start = BeginMonitorProgram(
      argc, argv, LoginBesideProgram(QString::fromStdString(ProgramDirectory().string())),
      DemoSignIn::kOnThePage);
  if (start.exitStatus) return *start.exitStatus;
  const Options& options = start.options;

  // The login's browser engine needs the GL set-up that this process turns off for itself.
  const QProcessEnvironment loginEnvironment = QProcessEnvironment::systemEnvironment();
  PrepareQtEnvironment();
  if (!options.verbose) KeepQtQuiet();
  QApplication app(argc, argv);
  SetDesktopIdentity();
  HandOver login;
  QStringList arguments = {
      QStringLiteral("--login-host"), QString::fromStdString(Session().loginHost),
      QStringLiteral("--service-host"), QString::fromStdString(Session().serviceHost)};
  if (options.verbose) arguments << QStringLiteral("--verbose");
  // The browser engine reports a good deal on every start; that goes to the terminal only when
  // asked for, or when the login could not run and its report may tell why.
  QByteArray loginReport;
  switch (RunLoginChild(LoginProgramPath(), arguments, loginEnvironment, login,
                        options.verbose ? nullptr : &loginReport)) {
    case LoginResult::kClosed:
      return 0;
    case LoginResult::kFailed:
      std::fwrite(loginReport.constData(), 1, static_cast<std::size_t>(loginReport.size()), stderr);
      std::fprintf(stderr, "lumirack: the login window could not run\n");
      return 1;
    case LoginResult::kSignedIn:
      break;
  }
  QtToolkit ui;
  ui.SetVerbose(options.verbose);
  ui.SetAsideWatch(SetPollWaiting);
  return RunMonitorProgram(ui, login);
}
