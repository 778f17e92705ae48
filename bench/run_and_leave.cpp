/*
 * Runs the registered benchmarks, then flushes iostream and stdio output itself, because
 * std::_Exit need not do so.
 */
#include "run_and_leave.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

void bench::RunAndLeave(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) std::_Exit(1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(0);
}
