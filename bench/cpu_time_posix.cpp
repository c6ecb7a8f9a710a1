/*
 * Reads the process's user and system CPU clock and returns it in seconds.
 */
#include <ctime>

#include "cpu_time.h"

namespace lumirack::bench {

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace lumirack::bench
