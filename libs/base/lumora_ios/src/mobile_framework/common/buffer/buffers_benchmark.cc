// Appending packet-sized pieces: HIBuffer doubles its block, GrowableBuffer
// grows by 128-byte units unless the caller reserves first.

#include <string>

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

}  // namespace
