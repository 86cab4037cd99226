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
    int status = -1;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char chunk[1 << 16];
      std::size_t got;
      while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) bytes.append(chunk, got);
      status = ::pclose(pipe);
    }
    if (status != 0 || bytes.empty()) {  // never time an empty log
      std::fprintf(stderr, "scan_bench: no log from %s\n", command.c_str());
      std::exit(1);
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

// The reader's bulk path, which the scan takes for runs of plain CR LF lines.
void ReadPlainLines(benchmark::State& state) {
  for (auto _ : state) {
    brelvik::LineReader reader(brelvik::MemoryViewSource(Log()), "log");
    std::size_t bytes = 0;
    while (true) {
      std::string_view run = reader.ReadPlainLines();
      if (!run.empty()) {
        bytes += run.size();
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
BENCHMARK(ReadPlainLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
