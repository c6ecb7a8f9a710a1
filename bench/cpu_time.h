#pragma once

// The process's CPU time, for the benchmark that runs without Google Benchmark:
// cpu_time_posix.cpp on Linux, cpu_time_win.cpp on Windows.

namespace lumirack::bench {

// Seconds of CPU time (user and system) this process has used.
double ProcessCpuSeconds();

}  // namespace lumirack::bench
