// When each repetition of a benchmark ended. Google Benchmark reports all of
// a case's repetitions together, so the order in which the interleaved
// repetitions ran is lost; this stamp keeps it. The report pairs each of our
// repetitions with the peer's that ended nearest to it, so that a slow
// stretch of a shared machine falls on both sides of a pair.
#pragma once

#include <benchmark/benchmark.h>

// Sets the run's counter "ended_s" to the steady clock's seconds now. Call it
// after the timed loop: the counters of a repetition's last run are the ones
// reported.
void RunClockStamp(benchmark::State& state);
