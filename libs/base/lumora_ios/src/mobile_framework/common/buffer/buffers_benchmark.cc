// Appending packet-sized pieces: HIBuffer doubles its block, GrowableBuffer
// grows by 128-byte units unless the caller reserves first.
//
// BM_GrowableBufferSmallWritesVsVector pairs 1024 writes of 16 bytes into a
// fresh GrowableBuffer, without reserving, with the same appends to a
// std::vector, in turns; "ratio" is our time over the vector's (goal
// <= 1.5). Repeated: read the median row.

#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/buffer/growable_buffer.h"
#include "common/buffer/hi_buffer.h"

namespace {

void BM_HIBufferAppend(benchmark::State& state) {
  const std::string piece(static_cast<size_t>(state.range(0)), 'p');
  for (auto _ : state) {
    HIBuffer buffer;
    for (int i = 0; i < 1024; ++i)
      buffer.AppendString(piece);
    benchmark::DoNotOptimize(buffer.GetData());
  }
  state.SetBytesProcessed(state.iterations() * 1024 * state.range(0));
}
BENCHMARK(BM_HIBufferAppend)->Arg(16)->Arg(1024);

void BM_HIBufferReuseAfterClear(benchmark::State& state) {
  const std::string packet(1500, 'p');
  HIBuffer buffer;
  for (auto _ : state) {
    buffer.Clear();
    buffer.AppendString(packet);
    benchmark::DoNotOptimize(buffer.GetData());
  }
}
BENCHMARK(BM_HIBufferReuseAfterClear);

void BM_GrowableBufferWrite(benchmark::State& state) {
  const std::string piece(static_cast<size_t>(state.range(0)), 'p');
  const bool reserve = state.range(1) != 0;
  for (auto _ : state) {
    GrowableBuffer buffer(128);
    if (reserve)
      buffer.AddCapacity(piece.size() * 1024);
    for (int i = 0; i < 1024; ++i)
      buffer.Write(piece.data(), piece.size());
    benchmark::DoNotOptimize(buffer.Ptr());
  }
  state.SetBytesProcessed(state.iterations() * 1024 * state.range(0));
}
BENCHMARK(BM_GrowableBufferWrite)->Args({16, 0})->Args({1024, 0})->Args({1024, 1});

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_GrowableBufferSmallWritesVsVector(benchmark::State& state) {
  const std::string piece(16, 'p');
  constexpr int kWrites = 1024;
  // Turns of several rounds each, so that each side meets the heap in the
  // state its own rounds leave.
  constexpr int kRoundsPerTurn = 32;
  double ours_seconds = 0;
  double vector_seconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int round = 0; round < kRoundsPerTurn; ++round) {
      GrowableBuffer buffer(128);
      for (int i = 0; i < kWrites; ++i)
        buffer.Write(piece.data(), piece.size());
      benchmark::DoNotOptimize(buffer.Ptr());
    }
    ours_seconds += SecondsSince(start);

    start = Clock::now();
    for (int round = 0; round < kRoundsPerTurn; ++round) {
      std::vector<unsigned char> bytes;
      for (int i = 0; i < kWrites; ++i)
        bytes.insert(bytes.end(), piece.begin(), piece.end());
      benchmark::DoNotOptimize(bytes.data());
    }
    vector_seconds += SecondsSince(start);
  }
  const double rounds = static_cast<double>(state.iterations()) * kRoundsPerTurn;
  state.counters["ours_us"] = ours_seconds / rounds * 1e6;
  state.counters["vector_us"] = vector_seconds / rounds * 1e6;
  state.counters["ratio"] = ours_seconds / vector_seconds;
}
BENCHMARK(BM_GrowableBufferSmallWritesVsVector)
    ->MinTime(0.3)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
