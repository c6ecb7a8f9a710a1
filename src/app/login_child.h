#pragma once

// The login runs in lumirack-login, an executable of its own that alone links the browser engine,
// so the engine (some 200 MB while a page is shown) leaves with it. It hands the cookie string and
// the token back on its standard output, which nothing else in it writes to, and exits; they never
// touch a command line, the environment or a file.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

#include "login/hand_over.h"

namespace lumirack {

// lumirack-login beside the program (a build tree or a portable copy), else where an installed
// program keeps it.
QString LoginProgramPath();

// Whether `programDir` holds an executable lumirack-login: the portable layout, which keeps its
// files in its own folder, rather than the installed one (lumirack-login in libexec).
bool LoginBesideProgram(const QString& programDir);

enum class LoginResult { kSignedIn, kClosed, kFailed };

// Starts the login program with `arguments` in `environment` and serves the event loop until it
// has handed the session over (kSignedIn, `session` set) or ended without one: kClosed when the
// user closed the login window, kFailed when it could not run or broke off. What the login
// program writes on its standard error (the browser engine's reports) goes to `errorOutput`, its
// last 64 KiB, when that is given, else to this program's standard error. Needs a
// QCoreApplication. The login program may still be shutting its engine down when this returns;
// it ends by itself.
//
// Once the hand-over has begun (the first byte, or the end of the output) it has `handOverLimitMs`
// to end with a session and the login's exit; a login that does not (hung, stopped) is killed,
// with every process it started, and the result is kFailed. The login runs in a process group of
// its own, which dies with this program: at its exit, at a signal that ends it (see
// EndLoginProcesses), and by PR_SET_PDEATHSIG when it is killed outright.
LoginResult RunLoginChild(const QString& program, const QStringList& arguments,
                          const QProcessEnvironment& environment, HandOver& session,
                          QByteArray* errorOutput = nullptr, int handOverLimitMs = 10000);

// Kills the login's processes, the browser engine's included, when any may still be there. Safe
// to call in a signal handler.
void EndLoginProcesses();

// The exit status of lumirack-login when its window was closed without a login.
inline constexpr int kLoginClosedStatus = 1;

}  // namespace lumirack
