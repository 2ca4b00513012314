// A settings change on a file near the 16 MiB bound beside the same change
// on a small file, in one run.
//
//   build/platform/base/base_benchmarks --benchmark_filter=PrefStore
//
// BM_PrefStoreChangeNearTheBoundVsSmall holds two stores that have read
// their files: one of 441,500 keys (16,777,001 bytes, 215 short of the
// bound) and one of 10. Each iteration makes one change on each, in turns,
// so that load from elsewhere hits both alike; "ratio" is a change's time
// on the large store over its time on the small one. Repeated: read the
// median row. Goal: ratio <= 10 (a store that copied and serialised itself
// near the bound took 0.8 s a change there).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/memory/ref_counted.h"
#include "base/prefs/json_pref_store.h"
#include "base/values.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLargeKeys = 441500;
constexpr int kSmallKeys = 10;

// A file of |keys| keys "k000000" ... with values of 25 characters: 38
// bytes a key.
std::string SettingsText(int keys) {
  std::string text = "{";
  text.reserve(static_cast<size_t>(keys) * 38 + 2);
  char key[16];
  for (int i = 0; i < keys; ++i) {
    std::snprintf(key, sizeof(key), "k%06d", i);
    if (i)
      text += ',';
    text += "\"";
    text += key;
    text += "\":\"";
    text.append(25, 'v');
    text += "\"";
  }
  text += "}";
  return text;
}

scoped_refptr<base::JsonPrefStore> StoreOver(const base::FilePath& path, int keys) {
  const std::string text = SettingsText(keys);
  if (base::WriteFile(path, text.data(), static_cast<int>(text.size())) !=
      static_cast<int>(text.size())) {
    return nullptr;
  }
  auto store = base::MakeRefCounted<base::JsonPrefStore>(path);
  if (store->ReadPrefs() != base::PersistentPrefStore::PREF_READ_ERROR_NONE)
    return nullptr;
  return store;
}

double ChangeSeconds(base::JsonPrefStore* store, int turn) {
  const auto start = Clock::now();
  store->SetValue("k000001", std::make_unique<base::Value>(turn % 2 ? "changed once" : "changed twice"),
                  base::WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_PrefStoreChangeNearTheBoundVsSmall(benchmark::State& state) {
  base::ScopedTempDir dir;
  if (!dir.CreateUniqueTempDir()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  scoped_refptr<base::JsonPrefStore> large = StoreOver(dir.GetPath().Append("large.json"), kLargeKeys);
  scoped_refptr<base::JsonPrefStore> small = StoreOver(dir.GetPath().Append("small.json"), kSmallKeys);
  if (!large || !small) {
    state.SkipWithError("cannot make the settings files");
    return;
  }
  double large_seconds = 0;
  double small_seconds = 0;
  int turn = 0;
  for (auto _ : state) {
    ++turn;
    large_seconds += ChangeSeconds(large.get(), turn);
    small_seconds += ChangeSeconds(small.get(), turn);
  }
  const double changes = static_cast<double>(state.iterations());
  state.counters["large_us"] = large_seconds / changes * 1e6;
  state.counters["small_us"] = small_seconds / changes * 1e6;
  state.counters["ratio"] = large_seconds / small_seconds;
}
BENCHMARK(BM_PrefStoreChangeNearTheBoundVsSmall)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(2000)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
