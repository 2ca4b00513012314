// Lines per second of the statistics writer (every line reaches the file
// before Write returns) against fwrite + fflush of the same lines, in one
// run, repeated; prints the median ratio ours / baseline (goal: 0.8 or
// more). Build type Release for meaningful figures.
//
//   framework_statistics_benchmarks [rounds]

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/files/scoped_temp_dir.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/roller.h"
#include "third_party/HbqLogReport/HbqLogReportForWin/src/osslog/writer.h"

namespace {

constexpr int kLines = 20000;
// One fixed time keeps all lines in a single period, so the writer opens its file once per run.
constexpr int64_t kNow = 1592229600;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double OursLinesPerSecond(const std::string& dir, const std::vector<std::string>& lines) {
  // Roll mode 0 is hourly, and a size limit of 0 turns the limit off, so no line is turned away as
  // over the limit. The file is opened by the first Write, which puts that cost inside the
  // measured time.
  osslog::Writer writer(dir, 0, 0);
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& line : lines)
    writer.Write(kNow, line);
  return lines.size() / Seconds(std::chrono::steady_clock::now() - start);
}

double BaselineLinesPerSecond(const std::string& path, const std::vector<std::string>& lines) {
  FILE* file = fopen(path.c_str(), "a");
  if (!file)
    return 0;
  // The clock starts after fopen and is read again before fclose, so neither is measured.
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& line : lines) {
    fwrite(line.data(), 1, line.size(), file);
    fputc('\n', file);
    // Flushing after each line hands it to the system before the next one, which matches what the
    // writer does. Without it, stdio would gather many lines into one write and the comparison
    // would no longer be like for like.
    fflush(file);
  }
  const double rate = lines.size() / Seconds(std::chrono::steady_clock::now() - start);
  fclose(file);
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number, and max raises that to 1, so the median below has at
  // least one ratio to pick from.
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) {
    // The names cycle through 50 endings, 0 to 49, so line lengths differ by at most one byte.
    lines.push_back(std::to_string(kNow) + ",79505634,meeting_see_member_" + std::to_string(i % 50) +
                    ",1688850001,6,10.15.7,1.0.0,CAISHgoSbWVldGluZ19zZWVfbWVtYmVyEAEY4qv0JSCg0JH3BSgBMgoxNjg4ODUwMDAx");
  }
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    // New directories each round make both sides append to files that start empty; they are
    // removed when the round's scope ends.
    base::ScopedTempDir ours_dir;
    base::ScopedTempDir base_dir;
    if (!ours_dir.CreateUniqueTempDir() || !base_dir.CreateUniqueTempDir())
      return 1;
    // Interleaved, baseline first on odd rounds.
    double ours = 0;
    double baseline = 0;
    // Swapping the order keeps one side from bearing the cost of going first in every round.
    if (round % 2 == 0) {
      ours = OursLinesPerSecond(ours_dir.GetPath().value(), lines);
      baseline = BaselineLinesPerSecond(base_dir.GetPath().value() + "/b.log", lines);
    } else {
      baseline = BaselineLinesPerSecond(base_dir.GetPath().value() + "/b.log", lines);
      ours = OursLinesPerSecond(ours_dir.GetPath().value(), lines);
    }
    printf("round %d: writer %.0f lines/s, fwrite+fflush %.0f lines/s, ratio %.3f\n", round, ours,
           baseline, ours / baseline);
    ratios.push_back(ours / baseline);
  }
  std::sort(ratios.begin(), ratios.end());
  // With 9 rounds this is index 4, the true middle; with an even count such as 4 it is index 2,
  // the upper of the two middle ratios.
  printf("median ratio (writer / fwrite+fflush): %.3f (goal: at least 0.8)\n",
         ratios[ratios.size() / 2]);
  return 0;
}
