/*
 * Watches the main loop for stalls: hooks on the main thread record when a loop pass or an event
 * delivery began, and a monitor thread compares those times with a time-out. threadProc() drives
 * it, calling check() for a verdict, needFilter() to hold back repeated or too short stacks,
 * dumpFileWithType() to write a report, then WaitPeriods(), which can sample the main thread's
 * stack meanwhile. The two sides share the atomics below; lock_ guards the delegate, the settings
 * and the chosen stack. start() belongs on the thread whose loop is watched, and applies the
 * settings before the monitor thread exists.
 */
#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_block_monitor_mgr.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_cpu_handler.h"
#include "Vigilo/CrzCrashBlockMonitor/BlockMonitor/Handler/crz_filter_stack_handler.h"
#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_crash_block_file_handler.h"
#include "Vigilo/CrzCrashBlockMonitor/CrashBlockPlugin/Main/crz_dump_interface.h"
#include "Vigilo/Vigilo/Util/vigilo_adapter.h"
#include "base/files/file_util.h"
#include "base/debug/tsan_hand_off.h"
#include "base/files/own_file.h"
#include "thread_stack/thread_stack.h"

// Qt's own delivery of one event, callbacks and loop-level bookkeeping
// included: private in Qt's header, exported by the library. The event
// hook hands every event back to it.
bool QtNotifyInternal(QObject* receiver, QEvent* event) __asm__(
    "_ZN16QCoreApplication15notifyInternal2EP7QObjectP6QEvent");

namespace {

// Run-loop activities, as the observers record them.
enum RunLoopActivity : uint64_t {
  // Three of these are stored here: BeforeSources by the event hook, AfterWaiting and
  // BeforeWaiting by the dispatcher's signals. The stored value goes into check()'s log line and
  // decides nothing.
  kActivityEntry = 1,
  kActivityBeforeTimers = 2,
  kActivityBeforeSources = 4,
  kActivityBeforeWaiting = 32,
  kActivityAfterWaiting = 64,
  kActivityExit = 128,
};

// With 64 threads a stall still goes through the stack filter; from 65 on it is dumped at once
// under a type of its own.
constexpr uint64_t kManyThreads = 65;
// The most frames needFilter() compares; what lies beyond the 300th cannot tell two stalls apart.
constexpr int kFilterStackEntries = 300;

// Written by the main loop's hooks, read by check() on the monitor thread;
// a half-updated time misjudges one period at most.
// A start time counts once one was recorded: any second and microsecond
// are a time, zero ones too.
std::atomic<bool> g_runloop_busy{false};
std::atomic<bool> g_runloop_start_known{false};
std::atomic<int64_t> g_runloop_start_sec{0};
std::atomic<int64_t> g_runloop_start_usec{0};
std::atomic<uint64_t> g_last_activity{0};
std::atomic<bool> g_event_busy{false};
std::atomic<bool> g_event_start_known{false};
std::atomic<int64_t> g_event_start_sec{0};
std::atomic<int64_t> g_event_start_usec{0};
// Event deliveries under way on the main thread. A handler that sends an
// event nests a delivery in its own; only the outermost one takes the
// start and clears the busy mark, so its whole handler counts.
int g_event_depth = 0;
// True while a loop run by a handler (a modal dialog, a menu, a nested
// RunLoop) waits: the handlers under way are idle, not busy. Main thread.
bool g_event_waiting = false;
// The same wait for the monitor thread: a number of its own per wait, 0
// while none. Main thread writes.
uint64_t g_waits_begun = 0;
std::atomic<uint64_t> g_event_wait{0};
std::atomic<bool> g_launch_complete{true};
std::atomic<bool> g_monitoring{false};
std::atomic<pid_t> g_monitor_thread_id{0};

struct timeval Now() {
  struct timeval now;
  gettimeofday(&now, nullptr);
  return now;
}

void StoreTime(std::atomic<int64_t>* sec,
               std::atomic<int64_t>* usec,
               std::atomic<bool>* known,
               const struct timeval& time) {
  sec->store(time.tv_sec, std::memory_order_relaxed);
  usec->store(time.tv_usec, std::memory_order_relaxed);
  known->store(true, std::memory_order_relaxed);
}

void StoreLoopStart(const struct timeval& time) {
  StoreTime(&g_runloop_start_sec, &g_runloop_start_usec, &g_runloop_start_known, time);
}

struct timeval LoadTime(const std::atomic<int64_t>& sec, const std::atomic<int64_t>& usec) {
  struct timeval time;
  time.tv_sec = static_cast<time_t>(sec.load(std::memory_order_relaxed));
  time.tv_usec = static_cast<suseconds_t>(usec.load(std::memory_order_relaxed));
  return time;
}

bool Earlier(const struct timeval& a, const struct timeval& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_usec < b.tv_usec);
}

std::atomic<pthread_t> g_loop_thread{};

// The begin observer: the loop starts working after a wait.
void OnLoopBegin(uint64_t activity) {
  g_last_activity.store(activity, std::memory_order_relaxed);
  // Only the first sign of work in a pass takes the time. Every event of the pass comes here
  // again, and a fresh start each time would hide a pass made slow by many short events.
  if (!g_runloop_busy.load(std::memory_order_relaxed))
    StoreLoopStart(Now());
  g_runloop_busy.store(true, std::memory_order_relaxed);
}

// Worked out once per thread, at its first use, so that the hooks need not ask for both thread ids
// at each event.
thread_local const bool t_on_main_thread = thread_stack::CurrentThreadId() == thread_stack::MainThreadId();

void MarkEventBusy() {
  StoreTime(&g_event_start_sec, &g_event_start_usec, &g_event_start_known, Now());
  g_event_busy.store(true, std::memory_order_relaxed);
}

// A loop run by a handler is about to wait: the events under way stop
// counting until it works again.
void PauseNestedEvents() {
  // At depth 0 it is the outermost loop that waits: no handler is under way, and clearing
  // g_runloop_busy has said all there is to say.
  if (!t_on_main_thread || g_event_depth == 0)
    return;
  g_event_waiting = true;
  // Counting up first makes the first wait 1 and leaves 0 free for "none". The new number lets
  // NestedWaitEnded() tell a loop that worked and waits again from one that has not stirred since
  // the last check.
  g_event_wait.store(++g_waits_begun, std::memory_order_relaxed);
  g_event_busy.store(false, std::memory_order_relaxed);
}

void EndNestedWait() {
  g_event_waiting = false;
  g_event_wait.store(0, std::memory_order_relaxed);
}

// That loop works again: the events under way are busy from now on.
void ResumeNestedEvents() {
  // Without a noted wait nothing happens, so an ordinary nested event does not restart the clock
  // of the handler that sent it.
  if (!t_on_main_thread || !g_event_waiting)
    return;
  EndNestedWait();
  // The handler is timed afresh from here. One that opened a dialog two minutes ago is not two
  // minutes late when the dialog's loop wakes; only work from now on counts.
  if (g_event_depth > 0)
    MarkEventBusy();
}

void OnLoopAwake() {
  OnLoopBegin(kActivityAfterWaiting);
  ResumeNestedEvents();
}

// Qt's hook in front of every event it delivers, on any thread. The glib
// dispatcher says "awake" only after it has dispatched, so the first event
// of a pass is what marks the loop busy.
bool OnEventNotify(void**) {
  if (pthread_equal(pthread_self(), g_loop_thread.load(std::memory_order_relaxed)))
    OnLoopBegin(kActivityBeforeSources);
  // False leaves the delivery to Qt; this hook only watches.
  return false;
}

// The end observer: the loop is about to wait.
void OnLoopAboutToBlock() {
  g_last_activity.store(kActivityBeforeWaiting, std::memory_order_relaxed);
  StoreLoopStart(Now());
  g_runloop_busy.store(false, std::memory_order_relaxed);
  // Nested loops run on the same dispatcher, so this signal comes for their waits too. The
  // handlers around such a loop carry a busy mark of their own, which must be lifted as well or an
  // open dialog would read as a stall.
  PauseNestedEvents();
}

// The event the hook is handing to Qt on this thread: when Qt calls the
// hook again for it, the hook stands aside.
struct HandedEvent {
  QObject* receiver;
  QEvent* event;
};
thread_local HandedEvent t_handed = {nullptr, nullptr};

// Marks one event's delivery, also when a handler throws.
class EventMark {
 public:
  EventMark(QObject* receiver, QEvent* event) : outer_(t_handed) {
    t_handed = {receiver, event};
    CrzBlockMonitorMgr::signalEventStart();
  }
  ~EventMark() {
    CrzBlockMonitorMgr::signalEventEnd();
    t_handed = outer_;
  }
  EventMark(const EventMark&) = delete;
  EventMark& operator=(const EventMark&) = delete;

 private:
  // The pair of the delivery this one is nested in. Putting it back lets the hook recognise the
  // outer event again once the inner one is done.
  const HandedEvent outer_;
};

// The event a check sends to a nested loop it finds waiting.
QEvent::Type WaitProbeType() {
  // Qt hands out the number on first use, so it does not clash with other types registered the
  // same way. The event needs no handler: its passing through the event hook is the answer.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// The launch's stall record: the paths of its dumps, a few lines.
constexpr size_t kMaxLaunchRecordSize = 64 * 1024;

// The record's text in |text| (empty when there is none or it was of no
// use); false when it exists but cannot be read now, or is of no use and
// cannot be set aside: the caller leaves it as it is, since the dumps it
// names would be lost with it.
bool ReadLaunchRecord(const std::string& path, std::string* text) {
  const base::OwnFileStatus status = base::ReadOwnFile(base::FilePath(path), kMaxLaunchRecordSize, text);
  switch (base::OwnFileActionFor(status)) {
    case base::OwnFileAction::kUse:
    case base::OwnFileAction::kStartAfresh:
      return true;
    case base::OwnFileAction::kKeepForLater:
      VIGILO_LOG(kVigiloLogError) << "stall record " << path << " " << base::OwnFileStatusText(status);
      return false;
    case base::OwnFileAction::kSetAside:
      break;
  }
  VIGILO_LOG(kVigiloLogError) << "stall record " << path << " " << base::OwnFileStatusText(status)
                              << ", set aside";
  // Rebuilt by the next write, which a FIFO left there would hold and
  // another user's file refuse; the dumps it names stay listed in the copy.
  return base::ReplaceOwnFileAside(base::FilePath(path), base::FilePath(path + ".bad"));
}

void StopAtExit() {
  // Joining here keeps the monitor thread from running on into the destruction of static objects
  // that were built before start().
  CrzBlockMonitorMgr::sharedInstance()->stop();
}

}  // namespace

// Values in force until ApplySettings() runs. ResetForTesting() stores the same four numbers, so a
// change here must be made there too.
std::atomic<uint32_t> CrzBlockMonitorMgr::g_runloop_timeout_us{2000000};
std::atomic<uint32_t> CrzBlockMonitorMgr::g_check_period_us{1000000};
std::atomic<uint32_t> CrzBlockMonitorMgr::g_per_stack_interval_us{50000};
std::atomic<float> CrzBlockMonitorMgr::g_cpu_limit{1000};

// --- configuration ---------------------------------------------------------

std::shared_ptr<CrzBlockMonitorConfiguration> CrzBlockMonitorConfiguration::defaultConfig() {
  return std::make_shared<CrzBlockMonitorConfiguration>();
}

// The test compares the whole text, odd spelling and runs of blanks included. The float prints
// with six decimals, 80 as 80.000000, and snprintf() cuts the text at 511 characters rather than
// overrun the buffer.
std::string CrzBlockMonitorConfiguration::description() const {
  char text[512];
  snprintf(text, sizeof(text),
           "RunLoopTimeOut[%u],CheckPeriodTime[%d],            \n"
           "MainThreadHandle[%d],PerStackInterval[%d],MainThreadCount[%d],            \n"
           "CPUUsagePercent[%f],PrintCPU[%d],GetCPUHighLog[%d],GetCPUIntervalHighLog[%d],            \n"
           "FilterSameStact[%d],TriggerBeFilteredCount[%u]",
           runloopTimeOut, static_cast<int>(checkPeriodTime), bMainThreadHandle ? 1 : 0,
           static_cast<int>(perStackInterval), static_cast<int>(mainThreadCount),
           static_cast<double>(limitCPUPercent), bPrintCPUUsage ? 1 : 0, bGetCPUHighLog ? 1 : 0,
           bGetIntervalHighLog ? 1 : 0, bFilterSameStack ? 1 : 0, triggerToBeFilteredCount);
  return text;
}

std::vector<std::string> CrzBlockMonitorConfiguration::classChain() const {
  return {"CrzBlockMonitorConfiguration", "VigiloBaseModel"};
}

// One routine serves both encoding and decoding: each field's value goes into the coder and
// whatever comes back is stored, so keys and order agree both ways. The keys name the stored
// values; renaming one, odd spelling included, parts the field from archives already written.
void CrzBlockMonitorConfiguration::codeFields(VigiloCoder* coder) {
  // The coder works on 64 bits. On the way back only the low 32 are kept, so 4294967297 would come
  // out as 1.
  auto code_u32 = [coder](const char* key, uint32_t* field) {
    uint64_t value = *field;
    coder->codeUInt64(key, &value);
    *field = static_cast<uint32_t>(value);
  };
  code_u32("RunloopTimeOut", &runloopTimeOut);
  code_u32("CheckPeriodTime", &checkPeriodTime);
  coder->codeBool("MainThreadHandle", &bMainThreadHandle);
  code_u32("PerStackInterval", &perStackInterval);
  code_u32("MainThreadCount", &mainThreadCount);
  // The float as its text.
  char limit_text[32];
  // Nine significant digits are enough to bring any finite float back bit for bit, so a limit such
  // as 72.5 does not drift through repeated saves.
  snprintf(limit_text, sizeof(limit_text), "%.9g", static_cast<double>(limitCPUPercent));
  std::string limit = limit_text;
  coder->codeText("CPUPercentLimit", &limit);
  limitCPUPercent = strtof(limit.c_str(), nullptr);
  coder->codeBool("PrintCPUUsage", &bPrintCPUUsage);
  coder->codeBool("GetCPUHigh", &bGetCPUHighLog);
  coder->codeBool("GetCPUIntervalHight", &bGetIntervalHighLog);
  coder->codeBool("FilterSameStack", &bFilterSameStack);
  code_u32("TriggerFilteredCount", &triggerToBeFilteredCount);
}

CrzBlockMonitorConfigHandler::CrzBlockMonitorConfigHandler(
    std::shared_ptr<CrzBlockMonitorConfiguration> configuration)
    : m_cpuCount(getDeviceCPUCount()),
      m_currentConfiguration(configuration ? std::move(configuration)
                                           : CrzBlockMonitorConfiguration::defaultConfig()) {}

void CrzBlockMonitorConfigHandler::setConfiguration(
    std::shared_ptr<CrzBlockMonitorConfiguration> configuration) {
  // Null keeps the settings in force here, whereas the constructor answers null with the defaults.
  if (!configuration)
    return;
  m_currentConfiguration = std::move(configuration);
  VIGILO_LOG(kVigiloLogInfo) << m_currentConfiguration->description();
}

int32_t CrzBlockMonitorConfigHandler::getDeviceCPUCount() {
  // Counts configured processors, those offline included. sysconf() returns -1 on failure, and the
  // 1 used then keeps the CPU limit from turning zero or negative.
  const long count = sysconf(_SC_NPROCESSORS_CONF);
  return count > 0 ? static_cast<int32_t>(count) : 1;
}

float CrzBlockMonitorConfigHandler::getCPUUsagePercent() const {
  // The setting is a share of the whole machine, while the measured use counts one full processor
  // as 100. A setting of 80 on 4 processors therefore gives a limit of 320.
  return m_currentConfiguration->limitCPUPercent * static_cast<float>(m_cpuCount);
}

uint32_t CrzBlockMonitorConfigHandler::getTriggerFilterCount() {
  // needFilter() drops a stack once its count is greater than this number, so 0 would drop every
  // stack at its first appearance. With 1 the first is reported and the second held back. The
  // correction is written into the shared settings object, where its other holders see it.
  if (m_currentConfiguration->triggerToBeFilteredCount == 0)
    m_currentConfiguration->triggerToBeFilteredCount = 1;
  return m_currentConfiguration->triggerToBeFilteredCount;
}

// --- event hook -------------------------------------------------------------

void NSApplicationEvent::tryswizzle() {
  // start() may run again after stop(), and a second registration would put the hook into Qt's
  // list twice. stop() leaves the hook in place, so event marks are kept up between runs.
  static std::once_flag installed;
  std::call_once(installed, [] {
    QInternal::registerCallback(QInternal::EventNotifyCallback, &NSApplicationEvent::crz_sendEvent);
  });
}

bool NSApplicationEvent::crz_sendEvent(void** data) {
  // The nesting depth and the waiting flag are plain variables of the main thread, so deliveries
  // on other threads must not reach the mark.
  if (!t_on_main_thread)
    return false;
  QObject* receiver = static_cast<QObject*>(data[0]);
  QEvent* event = static_cast<QEvent*>(data[1]);
  if (t_handed.receiver == receiver && t_handed.event == event)
    return false;  // our own hand-over: Qt delivers it
  bool* result = static_cast<bool*>(data[2]);
  // From here t_handed names this pair. Qt calls the hook again from within the hand-over below,
  // finds the pair and goes on to deliver; without the mark the two would call each other without
  // end.
  EventMark mark(receiver, event);
  *result = QtNotifyInternal(receiver, event);
  // True tells Qt that the event is dealt with: it returns the answer left in data[2] and does not
  // deliver the event a second time.
  return true;
}

// --- detector ---------------------------------------------------------------

struct CrzBlockMonitorMgr::Observers {
  // Turns null by itself when Qt destroys the dispatcher, which may come before stop() at exit;
  // removeRunLoopObserver() then has nothing left to disconnect.
  QPointer<QAbstractEventDispatcher> dispatcher;
  QMetaObject::Connection awake;
  QMetaObject::Connection about_to_block;
};

CrzBlockMonitorMgr* CrzBlockMonitorMgr::sharedInstance() {
  // Never deleted, so the exit handler and a late hook or monitor thread still find a live object
  // whatever the order of static destruction.
  static CrzBlockMonitorMgr* const mgr = new CrzBlockMonitorMgr();
  return mgr;
}

CrzBlockMonitorMgr::CrzBlockMonitorMgr() : monitorConfigHandler_(new CrzBlockMonitorConfigHandler()) {
  g_launch_complete.store(true);
}

void CrzBlockMonitorMgr::setDelegate(std::weak_ptr<CrzBlockMonitorDelegate> delegate) {
  std::lock_guard<std::mutex> hold(lock_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<CrzBlockMonitorDelegate> CrzBlockMonitorMgr::Delegate() const {
  std::lock_guard<std::mutex> hold(lock_);
  // The caller gets a strong reference and the lock is released on return. The delegate thus
  // outlives the call made on it, and may call back into methods that take lock_.
  return delegate_.lock();
}

// Swaps the settings object only. Time-outs, sampling and the filter keep what ApplySettings()
// copied, while check() reads its log and dump flags through configuration() and follows at its
// next run. Null brings the defaults.
void CrzBlockMonitorMgr::resetConfiguration(std::shared_ptr<CrzBlockMonitorConfiguration> configuration) {
  std::lock_guard<std::mutex> hold(lock_);
  monitorConfigHandler_.reset(new CrzBlockMonitorConfigHandler(std::move(configuration)));
}

std::shared_ptr<CrzBlockMonitorConfiguration> CrzBlockMonitorMgr::configuration() const {
  std::lock_guard<std::mutex> hold(lock_);
  return monitorConfigHandler_->configuration();
}

void CrzBlockMonitorMgr::start() {
  if (!m_bStop.load())
    return;
  // Must come before addMonitorThread(): it builds the stack store and CPU tracker and sets plain
  // members that the new thread reads without a lock.
  ApplySettings();
  static std::once_flag exit_hook;
  std::call_once(exit_hook, [] { atexit(&StopAtExit); });
  thread_stack::Prepare();
  addRunLoopObserver();
  addMonitorThread();
  eventHandler_.reset(new NSApplicationEvent());
  eventHandler_->tryswizzle();
}

void CrzBlockMonitorMgr::ApplySettings() {
  g_monitoring.store(true);
  std::shared_ptr<CrzBlockMonitorConfiguration> settings;
  float cpu_limit = 0;
  uint32_t trigger = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    settings = monitorConfigHandler_->configuration();
    cpu_limit = monitorConfigHandler_->getCPUUsagePercent();
    trigger = monitorConfigHandler_->getTriggerFilterCount();
  }
  main_thread_handling_ = settings->bMainThreadHandle;
  setRunloopTimeOut(settings->runloopTimeOut, settings->checkPeriodTime);
  setCPUUsagePercent(cpu_limit);
  setPerStackInterval(settings->perStackInterval);
  m_nIntervalTime = 1;
  m_nLastTimeInterval = 1;
  m_blockDiffTime = 0;
  m_firstSleepTime = first_sleep_for_testing_;
  // The first CPU period is measured from here; otherwise it would reach back to whatever time an
  // earlier run left behind.
  last_cpu_check_ = Now();
  last_cpu_check_.tv_sec -= static_cast<time_t>(last_cpu_check_age_for_testing_);
  m_pointMainThreadHandler =
      std::make_shared<CrzMainThreadHandler>(static_cast<int>(std::max<uint32_t>(settings->mainThreadCount, 1)));
  stack_capacity_ = CrzMainThreadHandler::getStackMaxCount();
  m_bTrackCPU = false;
  m_cpuHandler.reset(new CrzCPUHandler());
  filter_same_stack_ = settings->bFilterSameStack;
  filter_trigger_count_ = trigger;
  // Normally threadProc() makes this handler on its own thread. With a test path it is made here
  // as well, for tests that call needFilter() without a monitor thread.
  if (filter_same_stack_ && !stack_feat_path_for_testing_.empty())
    m_stackHandler.reset(new CrzFilterStackHandler(stack_feat_path_for_testing_));
}

void CrzBlockMonitorMgr::stop() {
  if (m_bStop.load())
    return;
  // Raised before the join, since the monitor thread looks at it between its steps. The join then
  // waits for the step under way, not for the rest of a backed-off wait of, say, 13 periods.
  m_bStop.store(true);
  removeRunLoopObserver();
  if (m_monitorThread.joinable())
    m_monitorThread.join();
  // With the monitor thread gone nothing posts to it; probes on their way
  // go with it.
  wait_probe_.reset();
}

void CrzBlockMonitorMgr::addRunLoopObserver() {
  observers_.reset(new Observers());
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
  // Only the loop watch is given up. start() goes on, so the monitor thread still runs and the
  // event hook still marks deliveries, but with no probe object a nested loop's wait cannot be
  // tested.
  if (!dispatcher) {
    VIGILO_LOG(kVigiloLogWarning) << "no event loop on this thread, the main loop is not watched";
    return;
  }
  observers_->dispatcher = dispatcher;
  // Created here so that it belongs to the watched thread: what the monitor thread posts to it is
  // delivered by that thread's loop.
  wait_probe_.reset(new QObject());
  g_loop_thread.store(pthread_self());
  QInternal::registerCallback(QInternal::EventNotifyCallback, &OnEventNotify);
  observers_->awake =
      QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &OnLoopAwake);
  observers_->about_to_block =
      QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &OnLoopAboutToBlock);
}

void CrzBlockMonitorMgr::removeRunLoopObserver() {
  if (!observers_)
    return;
  if (observers_->dispatcher) {
    QObject::disconnect(observers_->awake);
    QObject::disconnect(observers_->about_to_block);
  }
  QInternal::unregisterCallback(QInternal::EventNotifyCallback, &OnEventNotify);
  observers_.reset();
  // A mark left standing would keep OnLoopBegin() from taking a new start after a restart, and the
  // old start would read as a stall lasting since before stop().
  g_runloop_busy.store(false);
}

void CrzBlockMonitorMgr::addMonitorThread() {
  // Lowered before the thread exists, because threadProc() leaves its loop as soon as it finds the
  // flag up.
  m_bStop.store(false);
  periods_waited_.store(0);
  m_monitorThread = std::thread(&CrzBlockMonitorMgr::threadProc, this);
}

void CrzBlockMonitorMgr::setRunloopTimeOut(uint32_t timeout_us, uint32_t period_us) {
  // The pair is taken or refused as a whole, and a refusal keeps both old values. 16000 with 16000
  // passes; 15999 with 15999 does not, and a time-out of 1000000 with a period of 2000000 does not
  // either. One warning text serves all refusals.
  if (timeout_us >= 16000 && period_us >= 16000 && timeout_us >= period_us) {
    const uint32_t old_timeout = g_runloop_timeout_us.exchange(timeout_us);
    const uint32_t old_period = g_check_period_us.exchange(period_us);
    VIGILO_LOG(kVigiloLogInfo) << "set timeout: before[" << old_timeout << "] after[" << timeout_us
                               << "], period: before[" << old_period << "] after[" << period_us << "]";
    return;
  }
  VIGILO_LOG(kVigiloLogWarning) << "runloopTimeOut[" << timeout_us << "] < checkPeriodTime["
                                << period_us << "]";
}

void CrzBlockMonitorMgr::setCPUUsagePercent(float percent) {
  const float before = g_cpu_limit.exchange(percent);
  VIGILO_LOG(kVigiloLogInfo) << "set cpuusage before[" << before << "] after[" << percent << "]";
}

void CrzBlockMonitorMgr::setPerStackInterval(uint32_t interval_us) {
  // Both ends belong to the range: 16000 and 1000000 are taken, 15999 and 1000001 leave the old
  // interval in force.
  if (interval_us >= 16000 && interval_us <= 1000000) {
    const uint32_t before = g_per_stack_interval_us.exchange(interval_us);
    VIGILO_LOG(kVigiloLogInfo) << "set per stack interval before[" << before << "] after["
                               << interval_us << "]";
    return;
  }
  VIGILO_LOG(kVigiloLogWarning) << "perstackInterval invalid, current["
                                << g_per_stack_interval_us.load() << "] setTo[" << interval_us << "]";
}

bool CrzBlockMonitorMgr::isBackgroundCPUTooSmall() const {
  return m_cpuHandler && m_cpuHandler->isBackgroundCPUTooSmall();
}

std::shared_ptr<base::DictionaryValue> CrzBlockMonitorMgr::getUserInfoForCurrentDumpForDumpType(
    uint64_t dump_type) {
  if (std::shared_ptr<CrzBlockMonitorDelegate> delegate = Delegate())
    return delegate->onBlockMonitorGetUserInfoForFPSDumpWithDumpType(this, dump_type);
  return nullptr;
}

void CrzBlockMonitorMgr::signalEventStart() {
  // The outermost delivery sees 0 and goes on to take the start time; one nested in it sees 1 or
  // more and leaves that start alone unless a wait has to be ended.
  if (g_event_depth++ > 0) {
    // An event of a nested loop that waited: the glib dispatcher says
    // "awake" only after its pass, so this is where the pass begins.
    ResumeNestedEvents();
    return;
  }
  EndNestedWait();
  MarkEventBusy();
}

void CrzBlockMonitorMgr::signalEventEnd() {
  // With the depth at 0 nothing is counted down, so an end without a start cannot push it below
  // zero; the marks are simply cleared.
  if (g_event_depth > 0 && --g_event_depth > 0)
    return;
  EndNestedWait();
  g_event_busy.store(false, std::memory_order_relaxed);
}

uint64_t CrzBlockMonitorMgr::diffTime(const struct timeval& start, const struct timeval& end) {
  // Signed until the cast, so an end before the start wraps to a huge number: a start 3 s in the
  // future gives 2^64 - 3000000. Callers that judge a stall must check the order with Earlier()
  // first.
  return static_cast<uint64_t>((static_cast<int64_t>(end.tv_sec) - static_cast<int64_t>(start.tv_sec)) *
                                   1000000 +
                               static_cast<int64_t>(end.tv_usec) - static_cast<int64_t>(start.tv_usec));
}

void CrzBlockMonitorMgr::clearLaunchLagRecord() {
  const std::string path = CrzCrashBlockFileHandler::getLaunchBlockRecordFilePath();
  struct stat info;
  // Only the list of launch dumps goes; the dump files stay. clearDumpInBackgroundLaunch() is the
  // one that deletes both.
  if (stat(path.c_str(), &info) == 0) {
    unlink(path.c_str());
    VIGILO_LOG(kVigiloLogInfo) << "launch over, clear dump file record";
  }
}

void CrzBlockMonitorMgr::clearDumpInBackgroundLaunch() {
  const std::string path = CrzCrashBlockFileHandler::getLaunchBlockRecordFilePath();
  std::string record;
  if (!ReadLaunchRecord(path, &record)) {
    VIGILO_LOG(kVigiloLogError) << "stall record kept for the next launch";
    return;
  }
  if (!record.empty()) {
    std::stringstream paths(record);
    std::string dump;
    // The record is one line of paths parted by commas. Empty pieces are passed over, so
    // "a.json,,b.json" removes two files.
    while (std::getline(paths, dump, ',')) {
      if (dump.empty())
        continue;
      VIGILO_LOG(kVigiloLogWarning) << "remove wrong launch lag: " << dump;
      unlink(dump.c_str());
    }
  }
  // Goes last: if the process ends during the loop, the record still names the dumps not yet
  // removed.
  unlink(path.c_str());
}

std::vector<uintptr_t> CrzBlockMonitorMgr::pointMainThreadStack() const {
  std::lock_guard<std::mutex> hold(lock_);
  return point_stack_;
}

pid_t CrzBlockMonitorMgr::monitorThreadId() {
  return g_monitor_thread_id.load(std::memory_order_relaxed);
}

void CrzBlockMonitorMgr::threadProc() {
  g_monitor_thread_id.store(thread_stack::CurrentThreadId());
  if (m_firstSleepTime > 0)
    std::this_thread::sleep_for(std::chrono::seconds(m_firstSleepTime));
  m_firstSleepTime = 0;
  // Made on this thread and after the first sleep, so loading the stored counts does not hold up
  // start().
  if (filter_same_stack_)
    m_stackHandler.reset(new CrzFilterStackHandler(stack_feat_path_for_testing_));
  while (!m_bStop.load()) {
    if (g_monitoring.load()) {
      const uint64_t type = check();
      if (m_bStop.load())
        break;
      if (std::shared_ptr<CrzBlockMonitorDelegate> delegate = Delegate())
        delegate->onBlockMonitorEnterNextCheckWithDumpType(this, type);
      if (type == kCrzDumpTypeUnlag) {
        // A check without a finding ends the back-off and forgets the last stack, so the same
        // stall coming back later is judged as new, though its count in the feature pool stands.
        resetStatus();
      } else if (type != kCrzDumpTypeMainThreadBlock && type != kCrzDumpTypeBackgroundMainThreadBlock) {
        // CPU findings are dumped without asking needFilter(), which also leaves the back-off as
        // it was.
        m_potenHandledLagFile = dumpFileWithType(type);
      } else if (process_thread_count_.load() >= kManyThreads) {
        // The thread count is refreshed along with the stack samples. Such a stall skips the
        // filter, and the delegate is not handed the file's path.
        dumpFileWithType(kCrzDumpTypeBlockThreadTooMuch);
      } else {
        const int32_t filter = needFilter();
        if (filter != kCrzFilterNone) {
          if (std::shared_ptr<CrzBlockMonitorDelegate> delegate = Delegate())
            delegate->onBlockMonitorDumpType(this, type, filter);
        } else if (main_thread_handling_) {
          {
            // The lock covers only the copy. dumpFileWithType() and Delegate() take the same
            // non-recursive mutex, so holding it through the report would deadlock.
            std::lock_guard<std::mutex> hold(lock_);
            point_stack_ = m_pointMainThreadHandler->getPointStackCursor();
          }
          m_potenHandledLagFile = dumpFileWithType(type);
          if (std::shared_ptr<CrzBlockMonitorDelegate> delegate = Delegate())
            delegate->onBlockMonitorGetDumpFile(this, m_potenHandledLagFile, type);
          std::lock_guard<std::mutex> hold(lock_);
          // The chosen stack is on offer through pointMainThreadStack() only while its report is
          // written and handed over.
          point_stack_.clear();
        } else {
          m_potenHandledLagFile = dumpFileWithType(type);
          if (std::shared_ptr<CrzBlockMonitorDelegate> delegate = Delegate())
            delegate->onBlockMonitorGetDumpFile(this, m_potenHandledLagFile, type);
        }
      }
    }
    WaitPeriods();
    if (m_bStop.load())
      break;
  }
  // The handler ends on this thread, and stop() joins the thread, so it is gone by the time stop()
  // returns.
  m_stackHandler.reset();
  g_monitor_thread_id.store(0);
}

void CrzBlockMonitorMgr::WaitPeriods() {
  // The back-off of needFilter() takes effect here: after an interval of 5, five periods pass
  // before the next check, and sampling goes on through all of them.
  for (uint64_t period = 0; period < m_nIntervalTime; ++period) {
    if (m_bStop.load())
      return;
    const uint32_t period_us = g_check_period_us.load();
    const uint32_t interval_us = g_per_stack_interval_us.load();
    // A period of 1000000 with an interval of 50000 gives 20 samples. An interval longer than the
    // period gives 0, and the period is then slept through without sampling.
    const uint32_t samples = interval_us > 0 ? period_us / interval_us : 0;
    if (main_thread_handling_ && g_monitoring.load() && samples >= 1) {
      for (uint32_t i = 0; i < samples && !m_bStop.load(); ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(interval_us));
        // The store takes the buffer over, so each sample needs a new one; it starts zeroed, which
        // leaves the slots behind the last frame at 0.
        std::unique_ptr<uint64_t[]> stack(new uint64_t[stack_capacity_]());
        uintptr_t frames[CrzMainThreadHandler::kStackMaxCount];
        const int count = thread_stack::CaptureThreadStack(
            thread_stack::MainThreadId(), frames, static_cast<int>(stack_capacity_));
        if (count > 0)
          process_thread_count_.store(thread_stack::ThreadCount());
        for (int f = 0; f < count; ++f)
          stack[f] = frames[f];
        m_pointMainThreadHandler->addThreadStack(std::move(stack), static_cast<uint64_t>(count));
      }
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(period_us));
    }
    periods_waited_.fetch_add(1);
  }
}

uint64_t CrzBlockMonitorMgr::check() {
  const bool busy = g_runloop_busy.load(std::memory_order_relaxed) &&
                    g_runloop_start_known.load(std::memory_order_relaxed);
  const struct timeval start = LoadTime(g_runloop_start_sec, g_runloop_start_usec);
  const struct timeval now = Now();
  const uint64_t busy_us = diffTime(start, now);
  const uint64_t wait = g_event_wait.load(std::memory_order_relaxed);
  bool event_busy = g_event_busy.load(std::memory_order_relaxed) &&
                    g_event_start_known.load(std::memory_order_relaxed);
  struct timeval event_start = LoadTime(g_event_start_sec, g_event_start_usec);
  // A nested loop's wait clears the event mark, and the monitor thread cannot see whether that
  // loop has since gone back to work without a signal. The probe settles it.
  if (!event_busy && wait != 0)
    event_busy = NestedWaitEnded(wait, now, &event_start);
  const uint64_t event_us = diffTime(event_start, now);
  m_blockDiffTime = 0;
  const uint32_t timeout = g_runloop_timeout_us.load();

  // Strictly more than the time-out is needed. Earlier() guards against a wall clock set back
  // since the start, where the unsigned difference would be enormous and pass for a stall.
  if (busy && Earlier(start, now) && busy_us > timeout) {
    // Only the seconds fields are subtracted: a start at 10.9 s and a check at 13.1 s give 3.
    m_blockDiffTime = static_cast<uint64_t>(now.tv_sec - start.tv_sec);
    VIGILO_LOG(kVigiloLogInfo) << "check run loop time out " << timeout << " bRun " << busy
                               << " runloopActivity " << g_last_activity.load() << " block diff time "
                               << busy_us;
    return kCrzDumpTypeMainThreadBlock;
  }
  if (event_busy && Earlier(event_start, now) && event_us > timeout) {
    m_blockDiffTime = static_cast<uint64_t>(now.tv_sec - event_start.tv_sec);
    VIGILO_LOG(kVigiloLogInfo) << "check event time out " << timeout << " bRun " << event_busy;
    return kCrzDumpTypeMainThreadBlock;
  }

  const float cpu = cpu_usage_for_testing_ ? cpu_usage_for_testing_() : CrzCPUHandler::getCurrentCpuUsage();
  std::shared_ptr<CrzBlockMonitorConfiguration> settings = configuration();
  if (cpu > 40 && settings->bPrintCPUUsage)
    VIGILO_LOG(kVigiloLogInfo) << "mb[" << cpu << "]";
  if (cpu > 100)
    VIGILO_LOG(kVigiloLogInfo) << "check cpu over usage 100.0f, " << cpu;
  if (!m_bTrackCPU.load())
    return kCrzDumpTypeUnlag;

  // Measured from the last check that got this far. Checks that found a stall returned earlier, so
  // their time is part of this period.
  const float period = static_cast<float>(diffTime(last_cpu_check_, now)) / 1000000.0f;
  last_cpu_check_ = now;
  if (m_cpuHandler && m_cpuHandler->cultivateCpuUsage(cpu, period)) {
    VIGILO_LOG(kVigiloLogInfo) << "exceed cpu average usage";
    if (std::shared_ptr<CrzBlockMonitorDelegate> delegate = Delegate())
      delegate->onBlockMonitorIntervalCPUTooHigh(this);
    // The delegate has been told either way; the flag only decides on a dump. Without it the check
    // goes on to the momentary limit below, so one check can raise both calls.
    if (settings->bGetIntervalHighLog)
      return kCrzDumpTypeCPUIntervalHigh;
  }
  if (cpu > g_cpu_limit.load()) {
    VIGILO_LOG(kVigiloLogInfo) << "check cpu over usage dump " << cpu;
    if (std::shared_ptr<CrzBlockMonitorDelegate> delegate = Delegate())
      delegate->onBlockMonitorCurrentCPUTooHigh(this);
    if (settings->bGetCPUHighLog)
      return kCrzDumpTypeCPUBlock;
  }
  return kCrzDumpTypeUnlag;
}

bool CrzBlockMonitorMgr::NestedWaitEnded(uint64_t wait, const struct timeval& now, struct timeval* since) {
  if (!wait_probe_)
    return false;
  // Example with a period of 1 s: a wait is first seen at 10 s and the probe goes out. A loop that
  // really waits wakes for it, and its next wait has a new number. If the same number is still
  // there at 11 s, the probe lies undelivered and the main thread is taken to be working.
  if (wait != probed_wait_) {
    // A wait not seen before: the loop answers the probe at once while it
    // waits, and its delivery ends this wait.
    probed_wait_ = wait;
    wait_ended_ = false;
    base::ScopedQtCall unrecorded;  // Qt's posted-event list, behind Qt's lock
    QCoreApplication::postEvent(wait_probe_.get(), new QEvent(WaitProbeType()));
    return false;
  }
  // Unanswered for a period: the loop no longer waits, whatever the thread
  // does now. The wait ended at this check at the latest.
  if (!wait_ended_) {
    // The time is taken once per wait. Renewing it at each check would keep the measured time near
    // zero and the time-out would never be reached.
    wait_ended_ = true;
    ended_since_ = now;
  }
  *since = ended_since_;
  return true;
}

int32_t CrzBlockMonitorMgr::needFilter() {
  std::vector<uint64_t> stack;
  uint64_t feature = 0;
  if (main_thread_handling_) {
    // The newest sample decides whether to report, while the report itself carries the most
    // repeated one from getPointStackCursor(). With no sample yet the count is 0 and the copied
    // range is empty.
    const uint64_t* last = m_pointMainThreadHandler ? m_pointMainThreadHandler->getLastMainThreadStack()
                                                    : nullptr;
    const uint64_t count = last ? m_pointMainThreadHandler->getLastMainThreadStackCount() : 0;
    stack.assign(last, last + std::min<uint64_t>(count, kFilterStackEntries));
    // Only the top frame's function makes the feature, so stalls at different addresses in one
    // function count together: tops 1 and 2 bytes into it both lead to its start.
    if (!stack.empty())
      feature = thread_stack::FunctionStartOf(static_cast<uintptr_t>(stack[0] - 1));
  } else {
    CrzGetMainThreadUtil::getCurrentMainThreadStack(
        [&stack](uintptr_t address) { stack.push_back(address); }, kFilterStackEntries);
    if (!stack.empty()) {
      // Without samples the feature is the top function's start plus all the other addresses, so
      // another caller gives another feature. Overflow merely wraps, which suits an identifier.
      feature = thread_stack::FunctionStartOf(static_cast<uintptr_t>(stack[0] - 1));
      for (size_t i = 1; i < stack.size(); ++i)
        feature += stack[i];
    }
  }
  // A single frame does not show how the code got there. The back-off and the remembered stack
  // stay untouched, so one poor sample does not restart them.
  if (stack.size() <= 1) {
    VIGILO_LOG(kVigiloLogInfo) << "filter meaningless stack";
    return kCrzFilterMeaningless;
  }
  if (stack.size() == m_lastMainThreadStackCount && stack == m_vecLastMainThreadCallStack) {
    const uint64_t old_interval = m_nIntervalTime;
    // Each repeat adds the interval before to the present one: from 1 and 1 it grows to 2, 3, 5,
    // 8, 13. A long stall with an unchanged stack is looked at ever less often, and not reported
    // again.
    m_nIntervalTime = old_interval + m_nLastTimeInterval;
    m_nLastTimeInterval = old_interval;
    VIGILO_LOG(kVigiloLogInfo) << "call stack same timeinterval = " << m_nIntervalTime;
    return kCrzFilterSameStack;
  }
  m_nIntervalTime = 1;
  m_nLastTimeInterval = 1;
  // Remembered before the pool is asked, so a stack found to come too often also enters the
  // back-off when it is met again.
  m_vecLastMainThreadCallStack = stack;
  m_lastMainThreadStackCount = stack.size();
  if (filter_same_stack_ && m_stackHandler) {
    const uint64_t seen = m_stackHandler->addStackFeat(feature);
    // With a trigger of 10, the first ten appearances are reported and the eleventh is held back.
    if (seen > filter_trigger_count_) {
      VIGILO_LOG(kVigiloLogInfo) << "call stack appear too much today, repeat conut:[" << seen << "]";
      return kCrzFilterTooOften;
    }
  }
  VIGILO_LOG(kVigiloLogInfo) << "call stack diff";
  return kCrzFilterNone;
}

std::string CrzBlockMonitorMgr::dumpFileWithType(uint64_t dump_type) {
  std::shared_ptr<CrzBlockMonitorDelegate> delegate = Delegate();
  if (g_launch_complete.load()) {
    if (delegate)
      delegate->onBlockMonitorBeginDump(this, dump_type, m_blockDiffTime);
    return CrzDumpInterface::dumpReportWithReportType(dump_type, m_blockDiffTime);
  }
  if (delegate)
    delegate->onBlockMonitorBeginDump(this, kCrzDumpTypeLaunch, m_blockDiffTime);
  const std::string path = CrzDumpInterface::dumpReportWithReportType(kCrzDumpTypeLaunch, m_blockDiffTime);
  const std::string record_path = CrzCrashBlockFileHandler::getLaunchBlockRecordFilePath();
  std::string record;
  if (!ReadLaunchRecord(record_path, &record)) {
    VIGILO_LOG(kVigiloLogError) << "stall record not saved over: " << path << " is not in it";
    return path;
  }
  record = record.empty() ? path : record + "," + path;
  VIGILO_LOG(kVigiloLogInfo) << "current launch lag file: " << record;
  std::ofstream out(record_path, std::ios::binary | std::ios::trunc);
  out << record;
  return path;
}

void CrzBlockMonitorMgr::resetStatus() {
  m_nIntervalTime = 1;
  m_nLastTimeInterval = 1;
  m_vecLastMainThreadCallStack.clear();
  m_lastMainThreadStackCount = 0;
  m_blockDiffTime = 0;
  m_potenHandledLagFile.clear();
}

// A null start means that none was recorded, and check() then sees no stall even with |busy| true.
void CrzBlockMonitorMgr::SetRunLoopBusyForTesting(bool busy, const struct timeval* start) {
  if (start)
    StoreLoopStart(*start);
  else
    g_runloop_start_known.store(false);
  g_runloop_busy.store(busy);
}

void CrzBlockMonitorMgr::SetEventBusyForTesting(bool busy, const struct timeval* start) {
  if (start)
    StoreTime(&g_event_start_sec, &g_event_start_usec, &g_event_start_known, *start);
  else
    g_event_start_known.store(false);
  g_event_busy.store(busy);
}

void CrzBlockMonitorMgr::ResetForTesting() {
  // First of all, since the monitor thread uses the objects released below.
  stop();
  resetStatus();
  m_stackHandler.reset();
  m_pointMainThreadHandler.reset();
  m_cpuHandler.reset();
  main_thread_handling_ = false;
  filter_same_stack_ = false;
  process_thread_count_.store(0);
  first_sleep_for_testing_ = 5;
  stack_feat_path_for_testing_.clear();
  cpu_usage_for_testing_ = nullptr;
  last_cpu_check_age_for_testing_ = 0;
  g_runloop_timeout_us.store(2000000);
  g_check_period_us.store(1000000);
  g_per_stack_interval_us.store(50000);
  g_cpu_limit.store(1000);
  g_runloop_busy.store(false);
  g_runloop_start_known.store(false);
  g_event_busy.store(false);
  g_event_start_known.store(false);
  EndNestedWait();
  probed_wait_ = 0;
  wait_ended_ = false;
  // Taken only now: the monitor thread takes lock_ itself, so holding it while stop() joins that
  // thread could deadlock.
  std::lock_guard<std::mutex> hold(lock_);
  delegate_.reset();
  monitorConfigHandler_.reset(new CrzBlockMonitorConfigHandler());
  point_stack_.clear();
}
