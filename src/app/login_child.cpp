#include "app/login_child.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>

#include <csignal>
#endif

#ifndef LUMIRACK_LOGIN_RELATIVE_DIR
#define LUMIRACK_LOGIN_RELATIVE_DIR "../libexec/lumirack"
#endif

namespace lumirack {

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
                          QByteArray* errorOutput) {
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
  // The login goes with the program, however that ends.
  child->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif

  QByteArray received;
  bool outputDone = false;
  bool ended = false;
  QEventLoop loop;
  QObject::connect(child, &QProcess::readyReadStandardOutput, &loop, [&] {
    received += child->readAllStandardOutput();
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
  while (!outputDone && !ended) loop.exec();
  received += child->readAllStandardOutput();

  if (std::optional<HandOver> handed = ParseHandOver(received.toStdString())) {
    session = std::move(*handed);
    return LoginResult::kSignedIn;
  }
  // The output ended without a session: wait for the status that tells why.
  if (!ended && child->state() != QProcess::NotRunning) {
    while (!ended) loop.exec();
  }
  const bool closed = child->exitStatus() == QProcess::NormalExit &&
                      child->exitCode() == kLoginClosedStatus && received.isEmpty() &&
                      child->error() != QProcess::FailedToStart;
  return closed ? LoginResult::kClosed : LoginResult::kFailed;
}

}  // namespace lumirack
