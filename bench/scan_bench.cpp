// The scan and the line reader alone, over a generated log held in memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scan/activity_log_scanner.h"

namespace {

// The log that make_log writes, read once from its output.
const std::string& Log() {
  static const std::string log = [] {
    const char* size = std::getenv("BRELVIK_BENCH_MIB");
    std::string command = std::string(BRELVIK_MAKE_LOG) + " " + (size ? size : "16") + " 1";
    std::string bytes;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char chunk[1 << 16];
      std::size_t got;
      while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) bytes.append(chunk, got);
      ::pclose(pipe);
    }
    return bytes;
  }();
  return log;
}

void Scan(benchmark::State& state) {
  brelvik::DoorTable names;
  for (int k = 1; k <= brelvik::kDoorCount; ++k) names.Door(k).name = "Door " + std::to_string(k);
  for (auto _ : state) {
    brelvik::DoorTable doors = names;
    brelvik::DateRange dates;
    brelvik::LineReader reader(brelvik::MemoryViewSource(Log()), "log");
    brelvik::ActivityLogScanner(reader, doors, dates);
    benchmark::DoNotOptimize(doors.Door(1).count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Log().size()));
}
BENCHMARK(Scan)->Unit(benchmark::kMillisecond);

void ReadLines(benchmark::State& state) {
  for (auto _ : state) {
    brelvik::LineReader reader(brelvik::MemoryViewSource(Log()), "log");
    std::size_t bytes = 0;
    while (!reader.AtEnd()) bytes += reader.ReadLine().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Log().size()));
}
BENCHMARK(ReadLines)->Unit(benchmark::kMillisecond);

// The reader's runs of lines, which the scan takes.
void ReadLineRuns(benchmark::State& state) {
  for (auto _ : state) {
    brelvik::LineReader reader(brelvik::MemoryViewSource(Log()), "log");
    std::size_t bytes = 0;
    while (true) {
      brelvik::LineRun run = reader.ReadLineRun();
      if (!run.empty()) {
        bytes += run.bytes.size();
      } else if (reader.AtEnd()) {
        break;
      } else {
        bytes += reader.ReadLine().size();
      }
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Log().size()));
}
BENCHMARK(ReadLineRuns)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
