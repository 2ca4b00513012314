// Whole-buffer compression of request-body sizes.
//
// BM_ZlibUncompressVsBare pairs ZlibUncompress of 1 MiB with zlib's own
// uncompress() into a buffer of the known size, in turns; "ratio" is our
// time over the bare call's (goal <= 1.1). Repeated: read the median row.

#include <zlib.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/utility/zlib_util.h"

namespace {

// The fixed seed gives the same bytes on each run, so timings stay comparable. Each position reads
// 0 to 2 letters ahead in the word list, which leaves the text compressible but not a plain
// repeat. Subtracting 1 leaves out the terminating NUL: with 39 letters, i = 38 and a step of 2
// give 40 % 39 = 1, the letter "e".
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
  // Kept outside the loop, so later rounds can reuse the string's storage.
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
  // Counts decompressed bytes, not packed ones, so the rate can be set beside that of compression.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ZlibUncompress)->Arg(256)->Arg(16384)->Arg(1 << 20);

using Clock = std::chrono::steady_clock;

// Needs a steady clock: a wall clock adjusted midway could give a wrong or negative interval.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Both calls are timed in the same round, so a slow spell of the machine tends to affect both
// sums.
void BM_ZlibUncompressVsBare(benchmark::State& state) {
  const size_t size = size_t{1} << 20;
  const std::string body = Body(size);
  std::string packed;
  ZlibCompress(body, &packed);
  std::vector<Bytef> bare(size);
  double ours_seconds = 0;
  double bare_seconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    {
      // Created and destroyed inside the timed span, so our side pays for allocation and release;
      // the bare buffer is allocated once beforehand.
      std::string out;
      if (!ZlibUncompress(packed, &out) || out.size() != size)
        state.SkipWithError("ZlibUncompress failed");
      benchmark::DoNotOptimize(out.data());
    }
    ours_seconds += SecondsSince(start);

    start = Clock::now();
    // Holds the buffer's capacity on entry and the produced length on return, so it is set again
    // each round.
    uLongf length = static_cast<uLongf>(bare.size());
    if (uncompress(bare.data(), &length, reinterpret_cast<const Bytef*>(packed.data()),
                   static_cast<uLong>(packed.size())) != Z_OK ||
        length != size) {
      state.SkipWithError("uncompress failed");
    }
    benchmark::DoNotOptimize(bare.data());
    bare_seconds += SecondsSince(start);
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours_seconds / rounds * 1e3;
  state.counters["bare_ms"] = bare_seconds / rounds * 1e3;
  // A ratio of total times, not a mean of per-round ratios: 0.66 s against 0.60 s gives 1.1.
  state.counters["ratio"] = ours_seconds / bare_seconds;
}
BENCHMARK(BM_ZlibUncompressVsBare)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
