#include "app/login_child.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdlib>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <unistd.h>
#endif

#ifndef LUMIRACK_LOGIN_RELATIVE_DIR
#define LUMIRACK_LOGIN_RELATIVE_DIR "../libexec/lumirack"
#endif

namespace lumirack {
namespace {

// The login's process group while one may be alive; 0 when there is none to end.
std::atomic<qint64> loginGroup{0};

void EndGroup(qint64 group) {
#ifdef Q_OS_LINUX
  if (group > 0) ::kill(-static_cast<pid_t>(group), SIGKILL);
#else
  (void)group;
#endif
}

}  // namespace

void EndLoginProcesses() { EndGroup(loginGroup.exchange(0)); }

bool LoginBesideProgram(const QString& programDir) {
  const QFileInfo beside(QDir(programDir).filePath(QStringLiteral("lumirack-login")));
  return beside.isFile() && beside.isExecutable();
}

QString LoginProgramPath() {
  const QDir programDir(QCoreApplication::applicationDirPath());
  if (LoginBesideProgram(programDir.path())) {
    return programDir.filePath(QStringLiteral("lumirack-login"));
  }
  return QDir::cleanPath(
      programDir.filePath(QStringLiteral(LUMIRACK_LOGIN_RELATIVE_DIR "/lumirack-login")));
}

LoginResult RunLoginChild(const QString& program, const QStringList& arguments,
                          const QProcessEnvironment& environment, HandOver& session,
                          QByteArray* errorOutput, int handOverLimitMs) {
  static const bool atExit = std::atexit(EndLoginProcesses) == 0;
  (void)atExit;
  // Lives until the program ends: the login may still be closing its engine when the session is
  // here, and a QProcess that goes first would kill it.
  auto* child = new QProcess(QCoreApplication::instance());
  child->setProgram(program);
  child->setArguments(arguments);
  child->setProcessEnvironment(environment);
  child->setProcessChannelMode(errorOutput ? QProcess::SeparateChannels
                                           : QProcess::ForwardedErrorChannel);
  child->setInputChannelMode(QProcess::ForwardedInputChannel);
#ifdef Q_OS_LINUX
  // The login goes with the program, however that ends, even when it is stopped: SIGKILL.
  // Its own group takes the engine's processes along when the program kills it.
  child->setChildProcessModifier([parent = ::getpid()] {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
  });
#endif

  QByteArray received;
  bool outputDone = false;
  bool ended = false;
  bool tooLate = false;
  QEventLoop loop;
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
    tooLate = true;
    EndLoginProcesses();
    loop.quit();
  });
  auto handOverBegun = [&] {
    if (!limit.isActive() && !tooLate) limit.start(handOverLimitMs);
  };
  QObject::connect(child, &QProcess::readyReadStandardOutput, &loop, [&] {
    received += child->readAllStandardOutput();
    if (!received.isEmpty()) handOverBegun();
    if (static_cast<std::size_t>(received.size()) > kHandOverLimit) child->kill();
  });
  if (errorOutput) {
    QObject::connect(child, &QProcess::readyReadStandardError, &loop, [&] {
      *errorOutput += child->readAllStandardError();
      constexpr qsizetype kKept = 64 * 1024;
      if (errorOutput->size() > kKept) errorOutput->remove(0, errorOutput->size() - kKept);
    });
  }
  QObject::connect(child, &QProcess::readChannelFinished, &loop, [&] {
    outputDone = true;
    handOverBegun();
    loop.quit();
  });
  QObject::connect(child, &QProcess::finished, &loop, [&] {
    ended = true;
    loop.quit();
  });

  QObject::connect(child, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) {
      ended = true;
      loop.quit();
    }
  });
  QObject::connect(child, &QProcess::finished, child, &QObject::deleteLater);

  child->start();
  if (child->waitForStarted(-1)) {
    const qint64 group = child->processId();
    loginGroup = group;
    // Whatever of the engine outlives the login itself goes with it; a later login's group is
    // none of its business.
    QObject::connect(child, &QProcess::finished, child, [group] {
      qint64 expected = group;
      if (loginGroup.compare_exchange_strong(expected, 0)) EndGroup(group);
    });
  }
  while (!outputDone && !ended && !tooLate) loop.exec();
  if (tooLate) return LoginResult::kFailed;
  received += child->readAllStandardOutput();

  if (std::optional<HandOver> handed = ParseHandOver(received.toStdString())) {
    session = std::move(*handed);
    return LoginResult::kSignedIn;
  }
  // The output ended without a session: wait for the status that tells why.
  if (!ended && child->state() != QProcess::NotRunning) {
    while (!ended && !tooLate) loop.exec();
    if (tooLate) return LoginResult::kFailed;
  }
  const bool closed = child->exitStatus() == QProcess::NormalExit &&
                      child->exitCode() == kLoginClosedStatus && received.isEmpty() &&
                      child->error() != QProcess::FailedToStart;
  return closed ? LoginResult::kClosed : LoginResult::kFailed;
}

}  // namespace lumirack
