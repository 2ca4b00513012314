// Whole-buffer compression of request-body sizes.

#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "common/utility/zlib_util.h"

namespace {

std::string Body(size_t size) {
  static const char kWords[] = "meeting member camera video audio host ";
  std::mt19937 rng(1);
  std::string body(size, '\0');
  for (size_t i = 0; i < size; ++i)
    body[i] = kWords[(i + rng() % 3) % (sizeof(kWords) - 1)];
  return body;
}

void BM_ZlibCompress(benchmark::State& state) {
  const std::string body = Body(static_cast<size_t>(state.range(0)));
  std::string out;
  for (auto _ : state)
    benchmark::DoNotOptimize(ZlibCompress(body, &out));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ZlibCompress)->Arg(256)->Arg(16384)->Arg(1 << 20);

void BM_ZlibUncompress(benchmark::State& state) {
  std::string packed;
  ZlibCompress(Body(static_cast<size_t>(state.range(0))), &packed);
  std::string out;
  for (auto _ : state)
    benchmark::DoNotOptimize(ZlibUncompress(packed, &out));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ZlibUncompress)->Arg(256)->Arg(16384)->Arg(1 << 20);

}  // namespace
