#pragma once

// The program's side of the login process without a toolkit: lumirack-login beside the program,
// started with its standard output on a pipe that only it holds the writing end of, read back with
// the hand-over's framing and limits. The login process never outlives the program.

#include <string>
#include <vector>

#include "app/program_start.h"
#include "login/hand_over.h"

namespace lumirack {

enum class LoginOutcome { kSignedIn, kClosed, kFailed };

// lumirack-login beside this program's executable.
std::wstring LoginExecutablePath();

// Starts `program` with `arguments` (each quoted as the C runtime expects) and waits until it has
// handed the session over (kSignedIn, `session` set) or ended without one: kClosed when the user
// closed the login window, kFailed when it could not run, broke off, sent more than a hand-over
// can hold, or took longer than `handOverLimitMs` from the hand-over's first byte (or the end of
// its output) to a whole hand-over and its exit; it is then killed. Its standard error is this
// program's. The login may still be closing when this returns; it ends by itself, and with this
// program at the latest.
LoginOutcome RunLoginProcess(const std::wstring& program,
                             const std::vector<std::wstring>& arguments, HandOver& session,
                             int handOverLimitMs = 10000);

// The command line that gives a program started with it exactly `arguments` as argv[1...].
std::wstring CommandLineFor(const std::wstring& program,
                            const std::vector<std::wstring>& arguments);

}  // namespace lumirack
