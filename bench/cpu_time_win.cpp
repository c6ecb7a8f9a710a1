/*
 * Sums the kernel and user times GetProcessTimes reports, each a 64-bit count of 100 ns ticks,
 * into seconds; a failed call gives 0.
 */
#include <windows.h>

#include "cpu_time.h"

namespace lumirack::bench {

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;  // 100 ns ticks
}

}  // namespace lumirack::bench
