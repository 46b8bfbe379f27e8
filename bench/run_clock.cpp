/*
 * Converts the steady clock's reading to fractional seconds for the run's counter.
 */
#include "run_clock.h"

#include <chrono>

void RunClockStamp(benchmark::State& state) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  state.counters["ended_s"] = std::chrono::duration<double>(now).count();
}
