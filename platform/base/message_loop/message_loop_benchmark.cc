// Cross-thread posting: a base::Thread's task runner against a plain
// mutex-and-condition-variable queue doing the same work, in one run.
//
//   build/platform/base/base_benchmarks
//
// Throughput: one thread posts a burst of small tasks, the target thread
// runs them; BM_PostThroughputBaseVsPlain runs both in turns and prints
// their ratio (goal >= 0.67), repeated: read the median row.
//
// Latency: one task at a time, measured from the post call to the start of
// the task on an idle target thread (so it includes waking the thread). At
// the end the median latencies and their ratio are printed; the goal is a
// ratio of at most 1.5.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/bind.h"
#include "base/synchronization/waitable_event.h"
#include "base/test/median.h"
#include "base/threading/thread.h"
#include "base/time/time.h"

namespace {

// The reference: the simplest queue one would write by hand.
class PlainQueueThread {
 public:
  PlainQueueThread() : thread_([this] { Loop(); }) {}
  ~PlainQueueThread() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }

  void Post(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
  }

 private:
  void Loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> hold(mutex_);
        cv_.wait(hold, [this] { return stop_ || !tasks_.empty(); });
        if (tasks_.empty())
          return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool stop_ = false;
  std::thread thread_;
};

constexpr int kBurst = 1000;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double g_base_median_us = 0;
double g_plain_median_us = 0;

using base::test::Median;

void Count(int* counter, int target, base::WaitableEvent* done) {
  if (++*counter == target)
    done->Signal();
}

void BM_BaseThreadPostThroughput(benchmark::State& state) {
  base::Thread thread("BenchTarget");
  thread.Start();
  auto runner = thread.task_runner();
  for (auto _ : state) {
    int counter = 0;
    base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                             base::WaitableEvent::InitialState::NOT_SIGNALED);
    for (int i = 0; i < kBurst; ++i) {
      runner->PostTask(FROM_HERE, base::Bind(&Count, base::Unretained(&counter),
                                             kBurst, base::Unretained(&done)));
    }
    done.Wait();
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
  thread.Stop();
}
BENCHMARK(BM_BaseThreadPostThroughput)->UseRealTime();

void BM_PlainQueuePostThroughput(benchmark::State& state) {
  PlainQueueThread thread;
  for (auto _ : state) {
    int counter = 0;
    base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                             base::WaitableEvent::InitialState::NOT_SIGNALED);
    for (int i = 0; i < kBurst; ++i)
      thread.Post([&counter, &done] { Count(&counter, kBurst, &done); });
    done.Wait();
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_PlainQueuePostThroughput)->UseRealTime();

// Both queues in one run, taking turns burst by burst, so that a burst of
// load from elsewhere hits them alike; "ratio" is the base thread's
// throughput over the plain queue's. Repeated: read the median row.
// Goal: ratio >= 0.67.
void BM_PostThroughputBaseVsPlain(benchmark::State& state) {
  base::Thread thread("BenchTarget");
  thread.Start();
  auto runner = thread.task_runner();
  PlainQueueThread plain;
  double base_seconds = 0;
  double plain_seconds = 0;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      int counter = 0;
      base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                               base::WaitableEvent::InitialState::NOT_SIGNALED);
      const auto start = Clock::now();
      if (turn == 0) {
        for (int i = 0; i < kBurst; ++i) {
          runner->PostTask(FROM_HERE, base::Bind(&Count, base::Unretained(&counter),
                                                 kBurst, base::Unretained(&done)));
        }
      } else {
        for (int i = 0; i < kBurst; ++i)
          plain.Post([&counter, &done] { Count(&counter, kBurst, &done); });
      }
      done.Wait();
      (turn == 0 ? base_seconds : plain_seconds) += SecondsSince(start);
    }
  }
  const double tasks = static_cast<double>(state.iterations()) * kBurst;
  state.counters["base_tasks_per_s"] = tasks / base_seconds;
  state.counters["plain_tasks_per_s"] = tasks / plain_seconds;
  state.counters["ratio"] = plain_seconds / base_seconds;
  thread.Stop();
}
BENCHMARK(BM_PostThroughputBaseVsPlain)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(0.3)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void RecordLatency(base::TimeTicks posted,
                   double* latency_us,
                   base::WaitableEvent* done) {
  *latency_us = (base::TimeTicks::Now() - posted).InMicroseconds();
  done->Signal();
}

void BM_BaseThreadPostLatency(benchmark::State& state) {
  base::Thread thread("BenchTarget");
  thread.Start();
  auto runner = thread.task_runner();
  std::vector<double> samples;
  base::WaitableEvent done(base::WaitableEvent::ResetPolicy::AUTOMATIC,
                           base::WaitableEvent::InitialState::NOT_SIGNALED);
  for (auto _ : state) {
    double latency_us = 0;
    runner->PostTask(FROM_HERE,
                     base::Bind(&RecordLatency, base::TimeTicks::Now(),
                                base::Unretained(&latency_us),
                                base::Unretained(&done)));
    done.Wait();
    samples.push_back(latency_us);
  }
  g_base_median_us = Median(samples);
  state.counters["median_us"] = g_base_median_us;
  thread.Stop();
}
BENCHMARK(BM_BaseThreadPostLatency)->UseRealTime();

void BM_PlainQueuePostLatency(benchmark::State& state) {
  PlainQueueThread thread;
  std::vector<double> samples;
  base::WaitableEvent done(base::WaitableEvent::ResetPolicy::AUTOMATIC,
                           base::WaitableEvent::InitialState::NOT_SIGNALED);
  for (auto _ : state) {
    double latency_us = 0;
    base::TimeTicks posted = base::TimeTicks::Now();
    thread.Post([posted, &latency_us, &done] {
      RecordLatency(posted, &latency_us, &done);
    });
    done.Wait();
    samples.push_back(latency_us);
  }
  g_plain_median_us = Median(samples);
  state.counters["median_us"] = g_plain_median_us;
}
BENCHMARK(BM_PlainQueuePostLatency)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (g_base_median_us > 0 && g_plain_median_us > 0) {
    std::printf(
        "post-to-run median latency: base %.1f us, plain queue %.1f us, "
        "ratio %.2f (goal <= 1.5)\n",
        g_base_median_us, g_plain_median_us,
        g_base_median_us / g_plain_median_us);
  }
  benchmark::Shutdown();
  return 0;
}
