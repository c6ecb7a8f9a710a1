#pragma once

// Where the program's own output goes: the terminal or console it was started from.

namespace lumirack {

// Makes standard output and standard error reach the console the program was started from, so
// that --help, --version, an export's report and the start-up's errors show there. A terminal
// program has it already; a windowed program on Windows attaches to its parent's console, when
// there is one. Output that was redirected stays where it was sent. Call first thing in main.
void ReachStartingConsole();

}  // namespace lumirack
