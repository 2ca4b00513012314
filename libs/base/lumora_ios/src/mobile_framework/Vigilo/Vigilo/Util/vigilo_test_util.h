// Test helpers of the monitor framework: a log delegate that keeps the
// lines, and a fresh cache root per test.
//
//   VigiloTestEnvironment env;               // root in a temporary folder
//   auto log = VigiloLogRecorder::Install();
//   ...
//   EXPECT_TRUE(log->Contains(kVigiloLogError, "plugin is nil"));

#ifndef VIGILO_VIGILO_UTIL_VIGILO_TEST_UTIL_H_
#define VIGILO_VIGILO_UTIL_VIGILO_TEST_UTIL_H_

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Vigilo/Vigilo/Util/vigilo_adapter.h"
#include "Vigilo/Vigilo/Util/vigilo_app_reboot_analyzer.h"
#include "Vigilo/Vigilo/Util/vigilo_path_util.h"
#include "Vigilo/Vigilo/Util/vigilo_plugin.h"
#include "base/files/scoped_temp_dir.h"
#include "base/single_thread_task_runner.h"
#include "crash_kit/crash_kit.h"

class VigiloLogRecorder final : public VigiloAdapterDelegate {
 public:
  struct Line {
    int32_t level;
    std::string module;
    std::string file;
    std::string message;
  };

  // Made and registered as the adapter's delegate; the caller keeps it.
  static std::shared_ptr<VigiloLogRecorder> Install() {
    auto recorder = std::make_shared<VigiloLogRecorder>();
    VigiloAdapter::sharedInstance()->setDelegate(recorder);
    return recorder;
  }

  bool vigiloShouldLog(int32_t level) override { return level >= min_level_; }
  void vigiloLog(int32_t level, const std::string& module, const std::string& file, int,
                 const std::string&, const std::string& message) override {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.push_back({level, module, file, message});
  }

  void set_min_level(int32_t level) { min_level_ = level; }
  std::vector<Line> lines() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }
  // Whether a line of |level| holds |text| after its level's prefix.
  bool Contains(int32_t level, const std::string& text) const {
    return Count(level, text) > 0;
  }
  int Count(int32_t level, const std::string& text) const {
    int count = 0;
    for (const Line& line : lines()) {
      if (line.level == level && line.message.find(text) != std::string::npos)
        ++count;
    }
    return count;
  }

 private:
  mutable std::mutex lock_;
  std::vector<Line> lines_;
  int32_t min_level_ = 1;
};

// A cache root of its own, a fresh last-run record and an uninstalled
// crash kit, for one test.
class VigiloTestEnvironment final {
 public:
  VigiloTestEnvironment() {
    dir_.CreateUniqueTempDir();
    root_ = dir_.GetPath().Append("Vigilo").value();
    VigiloPathUtil::SetCacheRootForTesting(root_);
    VigiloPathUtil::SetCleanClockForTesting(0);
    VigiloAppRebootAnalyzer::ResetForTesting(nullptr, false);
    crash_kit::CrashKit::Shared()->ResetForTesting();
  }
  ~VigiloTestEnvironment() {
    VigiloPathUtil::SetCleanClockForTesting(0);
    crash_kit::CrashKit::Shared()->ResetForTesting();
    VigiloAdapter::sharedInstance()->setDelegate(std::weak_ptr<VigiloAdapterDelegate>());
  }
  const std::string& root() const { return root_; }
  std::string dir() const { return dir_.GetPath().value(); }

 private:
  base::ScopedTempDir dir_;
  std::string root_;
};

// How long a test waits for a condition on a busy machine.
constexpr auto kDeadline = std::chrono::seconds(60);

// Keeps every issue a plugin reports.
class IssueCollector final : public VigiloPluginListenerDelegate {
 public:
  void onReportIssue(const VigiloIssue& issue) override { issues.push_back(issue); }
  std::vector<VigiloIssue> issues;
};

#endif  // VIGILO_VIGILO_UTIL_VIGILO_TEST_UTIL_H_
