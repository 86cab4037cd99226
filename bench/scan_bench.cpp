// The scan and the line reader alone, over generated logs held in memory: every shape of
// log that make_log writes, with every kernel this processor runs.
//   BRELVIK_BENCH_MIB=64 scan_bench [--benchmark_filter=Scan/plain]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "scan/activity_log_scanner.h"
#include "scan/line_runs.h"
#include "support/memory_source.h"

namespace {

const char* const kShapes[] = {"plain",  "cr",      "nul",     "lfcr",   "noconnect", "nulletter",
                               "hashes", "hashnul", "bdigits", "lonecr", "empty"};

// The log that make_log writes in that shape, made once.
const std::string& Log(const std::string& shape) {
  static std::map<std::string, std::string> logs;
  auto [at, made] = logs.try_emplace(shape);
  if (made) {
    const char* size = std::getenv("BRELVIK_BENCH_MIB");
    std::string command =
        std::string(BRELVIK_MAKE_LOG) + " " + (size ? size : "16") + " 1 " + shape;
    int status = -1;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char chunk[1 << 16];
      std::size_t got;
      while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) at->second.append(chunk, got);
      status = ::pclose(pipe);
    }
    if (status != 0 || at->second.empty()) {  // never time an empty log
      std::fprintf(stderr, "scan_bench: no log from %s\n", command.c_str());
      std::exit(1);
    }
  }
  return at->second;
}

void Scan(benchmark::State& state, std::string shape, const brelvik::ByteKernels* kernels) {
  const std::string& log = Log(shape);
  brelvik::DoorTable names;
  for (int k = 1; k <= brelvik::kDoorCount; ++k) names.Door(k).name = "Door " + std::to_string(k);
  for (auto _ : state) {
    brelvik::DoorTable doors = names;
    brelvik::DateRange dates;
    brelvik::LineReader reader(brelvik::MemoryViewSource(log), "log");
    brelvik::ActivityLogScanner(reader, doors, dates, *kernels);
    benchmark::DoNotOptimize(doors.Door(1).count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}

// The reader's bulk path alone, with ReadLine for the lines it leaves.
void ReadLines(benchmark::State& state, std::string shape, const brelvik::ByteKernels* kernels) {
  const std::string& log = Log(shape);
  for (auto _ : state) {
    brelvik::LineReader reader(brelvik::MemoryViewSource(log), "log");
    brelvik::LineRuns runs(reader, *kernels);
    std::size_t lines = 0;
    while (true) {
      const brelvik::LineRun run = runs.Next();
      if (run.lines > 0) {
        lines += run.lines;
      } else if (reader.AtEnd()) {
        break;
      } else {
        reader.ReadLine();
        ++lines;
      }
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}

// The floor: the bytes copied into a buffer of the reader's size, as a read from the page
// cache copies them.
void Copy(benchmark::State& state) {
  const std::string& log = Log("plain");
  std::string buffer(96 * 1024, '\0');
  for (auto _ : state) {
    auto source = brelvik::MemoryViewSource(log);
    while (source->Read(buffer.data(), buffer.size()) > 0) benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}

// ReadLine alone, a line at a time, as the settings files are read.
void ReadLine(benchmark::State& state) {
  const std::string& log = Log("plain");
  for (auto _ : state) {
    brelvik::LineReader reader(brelvik::MemoryViewSource(log), "log");
    std::size_t bytes = 0;
    while (!reader.AtEnd()) bytes += reader.ReadLine().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("Copy/plain", Copy)->Unit(benchmark::kMillisecond);
  for (const brelvik::ByteKernels* kernels : brelvik::RunnableKernels()) {
    for (const char* shape : kShapes) {
      const std::string name = std::string(shape) + "/" + kernels->name;
      benchmark::RegisterBenchmark(("Scan/" + name).c_str(), Scan, shape, kernels)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("ReadLines/" + name).c_str(), ReadLines, shape, kernels)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RegisterBenchmark("ReadLine/plain", ReadLine)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
