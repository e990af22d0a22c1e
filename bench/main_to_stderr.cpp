// The main of the benchmarks whose code under test writes log lines to
// standard output: their results go to standard error, so that the lines
// can be sent nowhere (> /dev/null) and the results still read.
#include <benchmark/benchmark.h>

#include <iostream>

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
