// The scan and the line reader alone, over generated logs held in memory: the scan of
// every shape of log with every kernel set this processor runs, and the reader by
// single lines and by runs.
//   BRELVIK_BENCH_MIB=64 scan_bench     (16 MiB logs unless told)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "scan/activity_log_scanner.h"

namespace {

const char* const kShapes[] = {"crlf", "cr", "nul", "lfcr", "noconnect"};

// The log that make_log writes in that shape, read once from its output.
const std::string& Log(const std::string& shape) {
  static std::map<std::string, std::string> logs;
  std::string& log = logs[shape];
  if (log.empty()) {
    const char* size = std::getenv("BRELVIK_BENCH_MIB");
    std::string command = std::string(BRELVIK_MAKE_LOG) + " " + (size ? size : "16") + " 1 " + shape;
    int status = -1;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char chunk[1 << 16];
      std::size_t got;
      while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) log.append(chunk, got);
      status = ::pclose(pipe);
    }
    if (status != 0 || log.empty()) {  // never time an empty log
      std::fprintf(stderr, "scan_bench: no log from %s\n", command.c_str());
      std::exit(1);
    }
  }
  return log;
}

void Scan(benchmark::State& state, const brelvik::ByteKernels* kernels, std::string shape) {
  const std::string& log = Log(shape);
  brelvik::DoorTable names;
  for (int k = 1; k <= brelvik::kDoorCount; ++k) names.Door(k).name = "Door " + std::to_string(k);
  for (auto _ : state) {
    brelvik::DoorTable doors = names;
    brelvik::DateRange dates;
    brelvik::LineReader reader(brelvik::MemoryViewSource(log), "log", *kernels);
    brelvik::ActivityLogScanner(reader, doors, dates);
    benchmark::DoNotOptimize(doors.Door(1).count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}

void ReadLines(benchmark::State& state) {
  const std::string& log = Log("crlf");
  for (auto _ : state) {
    brelvik::LineReader reader(brelvik::MemoryViewSource(log), "log");
    std::size_t bytes = 0;
    while (!reader.AtEnd()) bytes += reader.ReadLine().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}
BENCHMARK(ReadLines)->Unit(benchmark::kMillisecond);

// The reader's runs of lines, which the scan takes.
void ReadLineRuns(benchmark::State& state) {
  const std::string& log = Log("crlf");
  for (auto _ : state) {
    brelvik::LineReader reader(brelvik::MemoryViewSource(log), "log");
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
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}
BENCHMARK(ReadLineRuns)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (const brelvik::ByteKernels* kernels : brelvik::RunnableKernels()) {
    for (const char* shape : kShapes) {
      benchmark::RegisterBenchmark((std::string("Scan/") + kernels->name + "/" + shape).c_str(), Scan,
                                   kernels, std::string(shape))
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
