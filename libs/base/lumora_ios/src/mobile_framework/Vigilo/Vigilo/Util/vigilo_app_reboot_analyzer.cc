/*
 * Tracks the run in one record that is saved as its flags change, and at the next start turns the
 * flags left in it into a reboot type. The notify methods change flags and call Save(), which
 * writes the file and also encodes a second copy with the crashed flag set; notifyAppCrashed()
 * later writes only that copy. Activation and the suspension check are delayed tasks on the main
 * runner, cancelled through shared flags. checkRebootType() has to run before the notifications of
 * a new run, because it reads the old flags and then clears them.
 */
#include "Vigilo/Vigilo/Util/vigilo_app_reboot_analyzer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "Vigilo/Vigilo/Util/vigilo_adapter.h"
#include "Vigilo/Vigilo/Util/vigilo_device_info.h"
#include "Vigilo/Vigilo/Util/vigilo_path_util.h"
#include "base/bind.h"
#include "base/location.h"
#include "base/single_thread_task_runner.h"
#include "base/threading/thread_task_runner_handle.h"
#include "base/time/time.h"
#include "common/app_state/app_notification_center.h"

namespace {

constexpr char kInfoFileName[] = "AppReboot.dat";
constexpr int64_t kActivationDelaySeconds = 1;
constexpr int64_t kSuspensionCheckSeconds = 18;
// Has to stay above kSuspensionCheckSeconds: a check that runs on time measures about 18 s, and
// with a limit at or below that it would never set the mark.
constexpr double kSuspensionHeldSeconds = 20;

struct AnalyzerState {
  std::mutex instance_lock;
  std::mutex save_lock;
  VigiloAppRebootInfo* info = nullptr;
  std::string info_path;
  // The crashed image: the archive of the last save with the crashed flag
  // set, in two slots; the handler reads the published one.
  std::string crashed_images[2];
  // -1 until the first save; afterwards 0 or 1, the slot that holds a complete image.
  std::atomic<int> published_image{-1};
  std::string crash_temporary_path;

  uint64_t last_reboot_type = 0;
  uint64_t last_launch_time = 0;
  std::string last_user_scene;
  std::string last_dump_file_name;
  bool blocked_last_reported = false;
  // Set when this process's own check marked a kill, so that RunActivation() knows it has a flag
  // to take back.
  bool suspend_kill_mark = false;
  std::shared_ptr<bool> pending_activation;
  std::shared_ptr<bool> pending_suspension_check;
  scoped_refptr<base::SingleThreadTaskRunner> main_runner;
  bool traced_for_testing = false;
  bool installed = false;
};

AnalyzerState& State() {
  // Never deleted, so the exit handler can still use it while static objects are being destroyed.
  static AnalyzerState* const state = new AnalyzerState();
  return *state;
}

bool IsTraced() {
  return State().traced_for_testing || VigiloDeviceInfo::isBeingDebugged();
}

bool SkipWhenTraced() {
  if (!IsTraced())
    return false;
  VIGILO_LOG(kVigiloLogInfo) << "app is being debugged";
  return true;
}

uint64_t NowSeconds() {
  const time_t now = time(nullptr);
  return now == static_cast<time_t>(-1) ? 0 : static_cast<uint64_t>(now);
}

double NowFractional() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// Saves the record and prepares its crashed image. Callers hold no lock.
void Save() {
  AnalyzerState& state = State();
  // Lock order is save_lock, then instance_lock inside sharedInstance(); ResetForTesting() takes
  // them in the same order, so the two cannot deadlock.
  std::lock_guard<std::mutex> hold(state.save_lock);
  // Comes before info_path is used, since the first call of sharedInstance() sets that path.
  VigiloAppRebootInfo* info = VigiloAppRebootInfo::sharedInstance();
  info->archiveToFile(state.info_path);
  const bool crashed = info->isAppCrashed;
  // The file above is already written with the real value; the flag is raised just for encoding
  // the image and then put back.
  info->isAppCrashed = true;
  // Fills the slot that is not published: -1 gives 0, 0 gives 1, 1 gives 0. A crash during
  // encoding thus finds the previous image intact.
  const int slot = state.published_image.load() == 0 ? 1 : 0;
  state.crashed_images[slot] = info->encodeArchive();
  info->isAppCrashed = crashed;
  state.published_image.store(slot);
}

scoped_refptr<base::SingleThreadTaskRunner> MainRunner() {
  AnalyzerState& state = State();
  // The first thread with a task runner that gets here supplies the runner for later tasks; the
  // result is null while there is none.
  if (!state.main_runner && base::ThreadTaskRunnerHandle::IsSet())
    state.main_runner = base::ThreadTaskRunnerHandle::Get();
  return state.main_runner;
}

void Cancel(std::shared_ptr<bool>* pending) {
  // The task holds its own reference to the flag, so it still sees the cancellation after this
  // pointer is dropped. With nothing pending this does nothing.
  if (*pending)
    **pending = true;
  pending->reset();
}

void RunActivation(std::shared_ptr<bool> cancelled) {
  if (*cancelled)
    return;
  AnalyzerState& state = State();
  VIGILO_LOG(kVigiloLogDebug) << "enter foreground or become active";
  VigiloAppRebootInfo* info = VigiloAppRebootInfo::sharedInstance();
  // An activation overrules suspension, fetch and background, which checkRebootType() tests before
  // the foreground flag.
  info->isAppEnterForeground = true;
  info->isAppWillSuspend = false;
  info->isAppEnterBackground = false;
  info->isAppBackgroundFetch = false;
  Cancel(&state.pending_suspension_check);
  if (state.suspend_kill_mark) {
    state.suspend_kill_mark = false;
    info->isAppSuspendKilled = false;
    VIGILO_LOG(kVigiloLogDebug) << "clear isSuspendKilled flag";
  }
  Save();
}

void RunSuspensionCheck(std::shared_ptr<bool> cancelled, double t0) {
  if (*cancelled)
    return;
  // Run late by 20 s or more: the process was held suspended, not killed.
  if (NowFractional() - t0 >= kSuspensionHeldSeconds)
    return;
  // If the run ends before the next activation, with no crash or quit recorded, the saved flag
  // makes the next start report type 8 instead of 7.
  State().suspend_kill_mark = true;
  VigiloAppRebootInfo::sharedInstance()->isAppSuspendKilled = true;
  Save();
  VIGILO_LOG(kVigiloLogInfo) << "maybe killed after several seconds...";
}

class NotificationReceiver final : public lumora::AppNotificationObserver {
 public:
  void OnDidBecomeActive() override { VigiloAppRebootAnalyzer::notifyAppEnterForeground(); }
  void OnDidResignActive() override { VigiloAppRebootAnalyzer::notifyAppEnterBackground(); }
};

void QuitByExit() {
  VigiloAppRebootAnalyzer::notifyAppQuitByExit();
}

}  // namespace

VigiloAppRebootInfo::VigiloAppRebootInfo() = default;

VigiloAppRebootInfo* VigiloAppRebootInfo::sharedInstance() {
  AnalyzerState& state = State();
  std::lock_guard<std::mutex> hold(state.instance_lock);
  if (!state.info) {
    state.info = new VigiloAppRebootInfo();
    state.info_path = infoPath();
    state.crash_temporary_path = state.info_path + ".crash";
    state.info->unarchiveFromFile(state.info_path);
  }
  return state.info;
}

std::string VigiloAppRebootInfo::infoPath() {
  return VigiloPathUtil::appRebootAnalyzerCachePath() + "/" + kInfoFileName;
}

void VigiloAppRebootInfo::saveInfo() {
  Save();
}

std::vector<std::string> VigiloAppRebootInfo::classChain() const {
  return {"VigiloAppRebootInfo"};
}

void VigiloAppRebootInfo::codeFields(VigiloCoder* coder) {
  coder->codeBool("_isAppEnterForeground", &isAppEnterForeground);
  coder->codeBool("_isAppEnterBackground", &isAppEnterBackground);
  coder->codeBool("_isAppWillSuspend", &isAppWillSuspend);
  coder->codeBool("_isAppBackgroundFetch", &isAppBackgroundFetch);
  coder->codeBool("_isAppSuspendKilled", &isAppSuspendKilled);
  coder->codeBool("_isAppCrashed", &isAppCrashed);
  coder->codeBool("_isAppQuitByExit", &isAppQuitByExit);
  coder->codeBool("_isAppQuitByUser", &isAppQuitByUser);
  coder->codeBool("_isAppMainThreadBlocked", &isAppMainThreadBlocked);
  coder->codeUInt64("_appLaunchTime", &appLaunchTime);
  coder->codeText("_appUUID", &appUUID);
  coder->codeText("_osVersion", &osVersion);
  coder->codeText("_dumpFileName", &dumpFileName);
  coder->codeText("_userScene", &userScene);
}

void VigiloAppRebootAnalyzer::installAppRebootAnalyzer() {
  if (SkipWhenTraced())
    return;
  AnalyzerState& state = State();
  if (state.installed)
    return;
  state.installed = true;
  MainRunner();
  // Lives as long as the process, like the notifications it receives.
  lumora::AppNotificationCenter::GetInstance()->AddObserver(new NotificationReceiver());
  atexit(&QuitByExit);
}

void VigiloAppRebootAnalyzer::checkRebootType() {
  AnalyzerState& state = State();
  VigiloAppRebootInfo* info = VigiloAppRebootInfo::sharedInstance();
  if (IsTraced()) {
    VIGILO_LOG(kVigiloLogInfo) << "app is being debugged";
  } else {
    uint64_t type = kVigiloRebootTypeNoState;
    std::string dump_name;
    // The order decides when several flags are set: a crash in the foreground leaves both flags
    // and gives 4, not 10. Recorded endings come first, then suspension, then changes of build,
    // system or boot, and the plain background and foreground states last.
    if (info->isAppCrashed) {
      type = kVigiloRebootTypeCrash;
    } else if (info->isAppQuitByUser) {
      type = kVigiloRebootTypeQuitByUser;
    } else if (info->isAppQuitByExit) {
      type = kVigiloRebootTypeQuitByExit;
    } else if (info->isAppWillSuspend || info->isAppBackgroundFetch) {
      type = info->isAppSuspendKilled ? kVigiloRebootTypeSuspendKilled : kVigiloRebootTypeSuspend;
    } else if (isAppChange()) {
      type = kVigiloRebootTypeAppChange;
    } else if (isOSChange()) {
      type = kVigiloRebootTypeOSChange;
    } else if (isOSReboot()) {
      type = kVigiloRebootTypeOSReboot;
    } else if (info->isAppEnterBackground) {
      type = kVigiloRebootTypeBackground;
    } else if (info->isAppEnterForeground) {
      if (info->isAppMainThreadBlocked) {
        type = kVigiloRebootTypeForegroundBlocked;
        dump_name = info->dumpFileName;
      } else {
        type = kVigiloRebootTypeForeground;
      }
    }
    state.last_reboot_type = type;
    state.last_dump_file_name = dump_name;
    VIGILO_LOG(kVigiloLogInfo) << "checkRebootType reboot type : " << type
                               << " , last dump file name : " << dump_name;
    // Copied before the launch time below is overwritten and the scene is cleared.
    state.last_user_scene = info->userScene;
    state.last_launch_time = info->appLaunchTime;
    // Replaced only after isAppChange(), isOSChange() and isOSReboot() had their chance to compare
    // the stored values. A traced run skips this, so the next untraced start compares with the
    // last untraced run.
    info->osVersion = VigiloDeviceInfo::systemVersion();
    info->appUUID = VigiloDeviceInfo::executableBuildID();
    info->appLaunchTime = NowSeconds();
  }
  info->isAppEnterForeground = false;
  info->isAppEnterBackground = false;
  info->isAppWillSuspend = false;
  info->isAppBackgroundFetch = false;
  info->isAppSuspendKilled = false;
  info->isAppCrashed = false;
  info->isAppQuitByExit = false;
  info->isAppQuitByUser = false;
  info->isAppMainThreadBlocked = false;
  info->dumpFileName.clear();
  info->userScene.clear();
  // Also publishes a crash image for the new run, so a crash before the next notification can be
  // recorded.
  Save();
}

uint64_t VigiloAppRebootAnalyzer::lastRebootType() {
  return State().last_reboot_type;
}

uint64_t VigiloAppRebootAnalyzer::lastAppLaunchTime() {
  return State().last_launch_time;
}

uint64_t VigiloAppRebootAnalyzer::appLaunchTime() {
  // Until checkRebootType() has run this is the previous run's value, and a traced run keeps that
  // value.
  return VigiloAppRebootInfo::sharedInstance()->appLaunchTime;
}

std::string VigiloAppRebootAnalyzer::userSceneOfLastRun() {
  return State().last_user_scene;
}

std::string VigiloAppRebootAnalyzer::lastDumpFileName() {
  return State().last_dump_file_name;
}

void VigiloAppRebootAnalyzer::notifyAppQuitByExit() {
  if (SkipWhenTraced())
    return;
  VIGILO_LOG(kVigiloLogDebug) << "app quit by exit";
  VigiloAppRebootInfo::sharedInstance()->isAppQuitByExit = true;
  Save();
}

void VigiloAppRebootAnalyzer::notifyAppQuitByUser() {
  if (SkipWhenTraced())
    return;
  VIGILO_LOG(kVigiloLogDebug) << "app quit by user";
  VigiloAppRebootInfo::sharedInstance()->isAppQuitByUser = true;
  Save();
}

void VigiloAppRebootAnalyzer::notifyAppCrashed() {
  // Inside the crash handler: no log line, no allocation, no lock. The
  // record was read at the first use; the image is the last save's.
  AnalyzerState& state = State();
  // Without a loaded record there is no image to write, and loading one here would allocate and
  // lock.
  if (state.traced_for_testing || !state.info)
    return;
  state.info->isAppCrashed = true;
  const int slot = state.published_image.load();
  if (slot < 0 || state.info_path.empty())
    return;
  const std::string& image = state.crashed_images[slot];
  const int fd = open(state.crash_temporary_path.c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return;
  size_t done = 0;
  // write() may take part of the image or be interrupted: of 300 bytes, a first call that takes
  // 200 leaves done at 200, and the next one asks for 100.
  while (done < image.size()) {
    const ssize_t wrote = write(fd, image.data() + done, image.size() - done);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      break;
    done += static_cast<size_t>(wrote);
  }
  // Flushed before the rename, so the record's name does not move to data that may not have
  // reached the disk.
  fsync(fd);
  close(fd);
  // Only a complete image replaces the record; a partial one is removed and the last saved record
  // stays.
  if (done == image.size())
    rename(state.crash_temporary_path.c_str(), state.info_path.c_str());
  else
    unlink(state.crash_temporary_path.c_str());
}

void VigiloAppRebootAnalyzer::notifyAppBackgroundFetch() {
  if (SkipWhenTraced())
    return;
  VIGILO_LOG(kVigiloLogDebug) << "background fetch";
  VigiloAppRebootInfo::sharedInstance()->isAppBackgroundFetch = true;
  Save();
}

void VigiloAppRebootAnalyzer::notifyAppEnterForeground() {
  if (SkipWhenTraced())
    return;
  AnalyzerState& state = State();
  scoped_refptr<base::SingleThreadTaskRunner> runner = MainRunner();
  if (!runner)
    return;
  auto cancelled = std::make_shared<bool>(false);
  state.pending_activation = cancelled;
  runner->PostDelayedTask(FROM_HERE, base::Bind(&RunActivation, cancelled),
                          base::TimeDelta::FromSeconds(kActivationDelaySeconds));
}

void VigiloAppRebootAnalyzer::notifyAppEnterBackground() {
  if (SkipWhenTraced())
    return;
  VIGILO_LOG(kVigiloLogDebug) << "enter background";
  // An activation still waiting would otherwise run later and replace the background state with
  // foreground.
  Cancel(&State().pending_activation);
  VigiloAppRebootInfo* info = VigiloAppRebootInfo::sharedInstance();
  info->isAppEnterBackground = true;
  info->isAppEnterForeground = false;
  info->isAppWillSuspend = false;
  Save();
}

void VigiloAppRebootAnalyzer::notifyAppWillSuspend() {
  if (SkipWhenTraced())
    return;
  AnalyzerState& state = State();
  VIGILO_LOG(kVigiloLogDebug) << "will suspend";
  Cancel(&state.pending_activation);
  Cancel(&state.pending_suspension_check);
  VigiloAppRebootInfo* info = VigiloAppRebootInfo::sharedInstance();
  info->isAppWillSuspend = true;
  info->isAppEnterBackground = false;
  info->isAppEnterForeground = false;
  // Saved before the check is posted, because the process may be stopped soon after the notice;
  // without a runner this save is all that happens.
  Save();
  scoped_refptr<base::SingleThreadTaskRunner> runner = MainRunner();
  if (!runner)
    return;
  auto cancelled = std::make_shared<bool>(false);
  state.pending_suspension_check = cancelled;
  runner->PostDelayedTask(FROM_HERE, base::Bind(&RunSuspensionCheck, cancelled, NowFractional()),
                          base::TimeDelta::FromSeconds(kSuspensionCheckSeconds));
}

void VigiloAppRebootAnalyzer::setUserScene(const std::string& scene) {
  if (SkipWhenTraced())
    return;
  VIGILO_LOG(kVigiloLogDebug) << "set scene: " << scene;
  VigiloAppRebootInfo::sharedInstance()->userScene = scene;
  Save();
}

void VigiloAppRebootAnalyzer::isForegroundMainThreadBlock(bool blocked) {
  AnalyzerState& state = State();
  // The last report starts as false, so a first report of false changes nothing, and repeated
  // reports cost no save.
  if (blocked == state.blocked_last_reported)
    return;
  state.blocked_last_reported = blocked;
  VigiloAppRebootInfo::sharedInstance()->isAppMainThreadBlocked = blocked;
  Save();
  if (!blocked)
    setDumpFileName(std::string());
}

void VigiloAppRebootAnalyzer::setDumpFileName(const std::string& name) {
  VigiloAppRebootInfo::sharedInstance()->dumpFileName = name;
  Save();
}

bool VigiloAppRebootAnalyzer::isAppChange() {
  const std::string now = VigiloDeviceInfo::executableBuildID();
  const std::string& last = VigiloAppRebootInfo::sharedInstance()->appUUID;
  VIGILO_LOG(kVigiloLogDebug) << "app uuid now: " << now << ", last: " << last;
  // No stored build means nothing to compare with, so this is no change; isOSChange() has no such
  // test, and a first run therefore ends as type 1.
  if (last.empty())
    return false;
  return last != now;
}

bool VigiloAppRebootAnalyzer::isOSChange() {
  const std::string now = VigiloDeviceInfo::systemVersion();
  const std::string& last = VigiloAppRebootInfo::sharedInstance()->osVersion;
  VIGILO_LOG(kVigiloLogDebug) << "osversion now: " << now << " last: " << last;
  return last != now;
}

bool VigiloAppRebootAnalyzer::isOSReboot() {
  const uint64_t boot = getSystemLaunchTimeStamp();
  const uint64_t launch = VigiloAppRebootInfo::sharedInstance()->appLaunchTime;
  VIGILO_LOG(kVigiloLogDebug) << "system start: " << boot << " app launch: " << launch;
  // A system start after the recorded launch means the system restarted since: start 996399 with
  // launch 990000 is a reboot, with launch 998000 it is not. A start of 0, from a failed clock, is
  // never later.
  return boot > launch;
}

uint64_t VigiloAppRebootAnalyzer::getSystemLaunchTimeStamp() {
  timespec up;
  if (clock_gettime(CLOCK_BOOTTIME, &up) != 0)
    return 0;
  // CLOCK_BOOTTIME also counts time spent suspended, so wall time minus uptime gives the boot
  // moment: 1000000 - 3600.5 = 996399.5, cut to 996399.
  const double boot = NowFractional() - (static_cast<double>(up.tv_sec) + up.tv_nsec / 1e9);
  return boot > 0 ? static_cast<uint64_t>(boot) : 0;
}

void VigiloAppRebootAnalyzer::ResetForTesting(
    scoped_refptr<base::SingleThreadTaskRunner> main_runner,
    bool traced) {
  AnalyzerState& state = State();
  std::lock_guard<std::mutex> hold_save(state.save_lock);
  std::lock_guard<std::mutex> hold(state.instance_lock);
  // Pointers from an earlier sharedInstance() call are invalid after this; the next call reads the
  // file again.
  delete state.info;
  state.info = nullptr;
  state.published_image.store(-1);
  state.last_reboot_type = 0;
  state.last_launch_time = 0;
  state.last_user_scene.clear();
  state.last_dump_file_name.clear();
  state.blocked_last_reported = false;
  state.suspend_kill_mark = false;
  state.pending_activation.reset();
  state.pending_suspension_check.reset();
  state.main_runner = std::move(main_runner);
  state.traced_for_testing = traced;
}
