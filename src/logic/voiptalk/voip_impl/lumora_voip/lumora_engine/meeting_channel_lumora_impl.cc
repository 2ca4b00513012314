/*
 * Runs one meeting channel on top of a process-wide media engine. Startup puts a new engine in the
 * shared slot, Join configures and opens it, and Leave or the destructor closes it. The channel
 * remembers weakly which engine it started and which it opened, because a later Startup may
 * replace the one in the slot. Engine events come back through this object: join results are
 * posted to the UI thread, while reports and video frames are passed on directly. The open flag
 * and the audio and video devices' locks keep sound and screen threads away from an engine that is
 * being closed.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_channel_lumora_impl.h"

#include <string.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "common/lumora_thread.h"
#include "logic/voiptalk/voip_impl/imeeting/stream_id.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/engine_switches.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_audio_device_lumora_impl.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_video_device_lumora_impl.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_video_render_lumora_impl.h"

namespace imeeting {

namespace {

using MultiMediaComponent::ILiveConEngine;
using MultiMediaComponent::LiveConSvrAddrArray;

// Both engine modes of the library are 2.
constexpr int kEngineMode = 2;

// Made on first use and never destroyed, so it stays valid for threads that still run while the
// process exits. EngineSlot is read or changed only with this lock held.
std::mutex& EngineLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// The process-wide engine: replaced by each Startup, kept until exit.
std::shared_ptr<ILiveConEngine>& EngineSlot() {
  static auto* engine = new std::shared_ptr<ILiveConEngine>;
  return *engine;
}

// One row of the ability mask: the bit is set only when the switch has exactly this value. For
// voip_enable_h265 that is 3; a 4 leaves the bit clear just as 0 does.
struct AbilitySwitch {
  int32_t bit;
  const char* name;
  int64_t value;
  const char* label;
};

// 0x20 has no row, so GetVoipAbility never sets it.
constexpr AbilitySwitch kAbilitySwitches[] = {
    {0x1, "voip_enable_sr", 4, "kVoipEnableSr:"},
    {0x2, "voip_enable_aec3", 1, "kVoipEnableAec3:"},
    {0x4, "voip_enable_h265", 3, "kVoipEnableH265:"},
    {0x8, "voip_channel_select", 1, "kVoipEnableChannelSelect:"},
    {0x10, "voip_qos2", 1, "kVoipEnableQos2:"},
    {0x40, "voip_jp_trans", 3, "kVoipEnableJpTrans:"},
    {0x80, "voip_init_tcp", 1, "kVoipEnableTcp:"},
    {0x100, "voip_mix_audio", 1, "kVoipEnableMixAudio:"},
    {0x200, "voip_hw265enc_mac", 4, "kVoipEnableHWH265ForMac:"},
    {0x400, "voip_video_jitter", 1, "kVoipEnableVideoJitter:"},
    {0x800, "voip_hwdec_mac", 4, "kVoipEnableHWDecForMac:"},
    {0x1000, "voip_video_lowdelay", 1, "kVoipEnableLowDelay:"},
    {0x2000, "voip_chacha20", 2, "kVoipEnableChacha20:"},
    {0x4000, "voip_webrtc_style_jitter", 2, "kVoipEnableWebrtcStyleJitter:"},
    {0x8000, "voip_265_hpp", 1, "kVoipEnableHpp:"},
};

int64_t ReadSwitch(const char* name, const char* label) {
  const int64_t value = GetSwitchInt64(name);
  LOG(WARNING) << label << value;
  return value;
}

// Low byte first whatever the machine's own order: 768 is 0x0300 and is stored as 00 03. The
// caller keeps offset + 1 inside the block.
void PutUint16(EngineInfoBlock* block, size_t offset, uint16_t value) {
  (*block)[offset] = static_cast<uint8_t>(value & 0xFF);
  (*block)[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void PutInt32LittleEndian(unsigned char* out, int32_t value) {
  // Shifting the unsigned form keeps the bytes of a negative value well defined: -1 becomes FF FF
  // FF FF.
  const uint32_t bits = static_cast<uint32_t>(value);
  for (size_t i = 0; i < 4; ++i)
    out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

void PutInt32(EngineInfoBlock* block, size_t offset, int32_t value) {
  PutInt32LittleEndian(block->data() + offset, value);
}

// The engine's type numbers whose frames get a screen stream id; any other number counts as a
// camera.
bool IsScreenType(int type) {
  return type == 8 || type == 10 || type == 14 || type == 26;
}

// The fixed payload of command 404.
unsigned char kNetworkParams[] = {1, 2, 6, 6, 150};

}  // namespace

// Builds the mask from the table. With voip_enable_h265 at 3, voip_qos2 at 1 and no other match,
// it is 0x4 | 0x10 = 20.
int32_t GetVoipAbility() {
  int32_t ability = 0;
  for (const AbilitySwitch& entry : kAbilitySwitches) {
    if (ReadSwitch(entry.name, entry.label) == entry.value)
      ability |= entry.bit;
  }
  return ability;
}

int32_t GetHowlingSuprMode() {
  const int64_t mode = ReadSwitch("voip_enable_howlsupr", "hsmode:");
  // Values outside 0 to 3 fall back to 0, so both -1 and 7 give 0.
  return mode >= 0 && mode <= 3 ? static_cast<int32_t>(mode) : 0;
}

bool IsEnableOpus() {
  return ReadSwitch("voip_enable_opus_mac", "kVoipEnableOpusForMac:") == 4;
}

// Fills a fixed byte layout, all little-endian. The eleven head words take bytes 0 to 21, one word
// that depends on the ability sits at 22, and the ten layer words take 24 to 43. Four more words
// follow from 56, then the howling mode at 64, the Opus byte at 68 and the ability at 72. The gaps
// stay zero because the block starts value-initialized. A word added to either array would move
// into the fields behind it.
EngineInfoBlock MakeEngineInfo(int32_t ability, int32_t howling_mode, bool opus) {
  EngineInfoBlock block{};
  static const uint16_t kHead[] = {1, 512, 288, 15, 6, 0, 400, 4, 0, 1084, 0};
  for (size_t i = 0; i < std::size(kHead); ++i)
    PutUint16(&block, 2 * i, kHead[i]);
  // Bit 0x4 is the voip_enable_h265 row, so this word must agree with the full mask written at 72.
  PutUint16(&block, 22, (ability & 0x4) ? 32768 : 4);
  static const uint16_t kLayers[] = {8, 256, 144, 9, 150, 8, 256, 144, 5, 100};
  for (size_t i = 0; i < std::size(kLayers); ++i)
    PutUint16(&block, 24 + 2 * i, kLayers[i]);
  PutUint16(&block, 56, 768);
  PutUint16(&block, 58, 432);
  PutUint16(&block, 60, 16);
  PutUint16(&block, 62, 600);
  PutInt32(&block, 64, howling_mode);
  block[68] = opus ? 1 : 0;
  PutInt32(&block, 72, ability);
  return block;
}

EngineInfoBlock GetDefaultEngineInfo() {
  const int32_t howling_mode = GetHowlingSuprMode();
  const bool opus = IsEnableOpus();
  return MakeEngineInfo(GetVoipAbility(), howling_mode, opus);
}

// Gives the process's CPU use in percent since the previous call, or since the process started on
// the first one. If CPU time went from 10 to 11.5 seconds while uptime went from 100 to 105, the
// answer is 1.5 / 5 * 100 = 30. Several busy cores can push it above 100. The answer is -1 when
// the system data cannot be read.
int32_t GetCpuUsage() {
  LOG(WARNING) << "mac GetCpuUsage";
  std::ifstream stat_file("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
  // The command name may hold spaces and brackets: the fields start after
  // its last ')'.
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos)
    return -1;
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  unsigned long long utime = 0, stime = 0, start_ticks = 0;
  // The process id and the name are fields 1 and 2, so the text after the bracket begins at field
  // 3. Fields 14, 15 and 22 are user time, system time and start time, all in clock ticks.
  for (int index = 3; fields >> field && index <= 22; ++index) {
    if (index == 14)
      utime = strtoull(field.c_str(), nullptr, 10);
    else if (index == 15)
      stime = strtoull(field.c_str(), nullptr, 10);
    else if (index == 22)
      start_ticks = strtoull(field.c_str(), nullptr, 10);
  }
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  double uptime = 0;
  std::ifstream uptime_file("/proc/uptime");
  if (ticks_per_second <= 0 || !(uptime_file >> uptime))
    return -1;
  const double cpu_seconds = static_cast<double>(utime + stime) / ticks_per_second;

  static std::mutex* lock = new std::mutex;
  // -1 marks that no call has been made yet. These values are shared by the whole process, so each
  // caller measures from the last call made by anyone.
  static double last_cpu_seconds = -1;
  static double last_uptime = 0;
  std::lock_guard<std::mutex> hold(*lock);
  double since_cpu = cpu_seconds;
  double since_wall = uptime - static_cast<double>(start_ticks) / ticks_per_second;
  if (last_cpu_seconds >= 0) {
    since_cpu = cpu_seconds - last_cpu_seconds;
    since_wall = uptime - last_uptime;
  }
  // Stored before the check below, so a call with no elapsed time still moves the starting point
  // for the next.
  last_cpu_seconds = cpu_seconds;
  last_uptime = uptime;
  if (since_wall <= 0)
    return 0;
  return static_cast<int32_t>(since_cpu / since_wall * 100.0);
}

MeetingChannelLumoraImpl::MeetingChannelLumoraImpl() : weak_this_(AsWeakPtr()) {}

MeetingChannelLumoraImpl::~MeetingChannelLumoraImpl() {
  // Device notices stop before anything is torn down.
  lumora::ui::DeviceMonitor::RemoveObserver(this);
  if (IsOpen()) {
    LOG(WARNING) << "channel ends without Leave, closing the engine";
    CloseEngine();
  }
  // The engine usually outlives the channel in the shared slot and holds a plain pointer to it as
  // log writer, so the pointer is taken back. If the engine is already gone, the weak pointer
  // gives null and nothing is needed.
  if (std::shared_ptr<ILiveConEngine> engine = started_engine_.lock())
    engine->SetLogWriter(nullptr, kEngineMode);
}

std::shared_ptr<ILiveConEngine> MeetingChannelLumoraImpl::GetEngine() {
  std::lock_guard<std::mutex> hold(EngineLock());
  return EngineSlot();
}

void MeetingChannelLumoraImpl::ResetEngineForTesting() {
  // Declared before the lock guard and therefore destroyed after it, so the engine's destructor
  // does not run under the lock.
  std::shared_ptr<ILiveConEngine> old;
  std::lock_guard<std::mutex> hold(EngineLock());
  old.swap(EngineSlot());
}

std::vector<uint64_t> MeetingChannelLumoraImpl::CopyMemberIds() const {
  // The copy lets the playout thread walk the ids without holding this lock during engine calls.
  std::lock_guard<std::mutex> hold(member_ids_lock_);
  return member_ids_;
}

std::map<std::string, bool> MeetingChannelLumoraImpl::CopyStreamStates() const {
  std::lock_guard<std::mutex> hold(stream_states_lock_);
  return stream_states_;
}

void MeetingChannelLumoraImpl::SetCallback(ICallback* callback) {
  callback_.store(callback, std::memory_order_release);
}

int MeetingChannelLumoraImpl::Startup(const StartupConfig* config) {
  // Made before the slot is touched, so a failure leaves the previous engine in place.
  std::shared_ptr<ILiveConEngine> engine = MultiMediaComponent::MakeLiveConEngine(kEngineMode, kEngineMode);
  if (!engine) {
    LOG(ERROR) << "Startup: no media engine on this machine";
    return -1;
  }
  std::shared_ptr<ILiveConEngine> previous;
  {
    std::lock_guard<std::mutex> hold(EngineLock());
    previous = std::move(EngineSlot());
    EngineSlot() = engine;
  }
  // The previous engine goes here, outside the lock.
  previous.reset();
  started_engine_ = engine;
  engine->SetLogWriter(this, kEngineMode);
  if (std::shared_ptr<MeetingVideoRenderLumoraImpl> render = render_.lock())
    render->SetVideoDataDelegate(this);
  // Leave removes this observer, so after a Leave device changes are heard again only after
  // another Startup.
  lumora::ui::DeviceMonitor::AddObserver(this);
  return 0;
}

// Only detaches the renderer. The engine stays open until Leave or the destructor closes it.
int MeetingChannelLumoraImpl::Shutdown() {
  if (std::shared_ptr<MeetingVideoRenderLumoraImpl> render = render_.lock())
    render->SetVideoDataDelegate(nullptr);
  return 0;
}

// A 0 means that the engine was asked to open; whether the room was reached comes later through
// OnOpenSuccess or OnError. Both failure checks come before any state changes.
int MeetingChannelLumoraImpl::Join(const JoinConfig& config) {
  const QdxJoinConfig* join = dynamic_cast<const QdxJoinConfig*>(&config);
  if (!join) {
    LOG(ERROR) << "Join: not a join config of this engine";
    return -1;
  }
  std::shared_ptr<ILiveConEngine> engine = GetEngine();
  if (!engine) {
    LOG(ERROR) << "Join: no engine, Startup first";
    return -1;
  }
  // Set before Open, because frames may arrive as soon as the engine runs and EventNotify_MP
  // compares their member id with this one.
  own_member_id_.store(join->own_member_id, std::memory_order_release);

  LiveConSvrAddrArray relays;
  // Zeroing also supplies the final NUL of each address text, since the copy below writes at most
  // 63 of the 64 bytes.
  memset(&relays, 0, sizeof(relays));
  size_t relay_count = join->relay_addresses.size();
  // The arrays have a fixed size; without this limit the loop would write past their end.
  if (relay_count > static_cast<size_t>(LiveConSvrAddrArray::kMaxEntries)) {
    LOG(WARNING) << "Join: " << relay_count << " relays, the engine takes the first "
                 << LiveConSvrAddrArray::kMaxEntries;
    relay_count = LiveConSvrAddrArray::kMaxEntries;
  }
  relays.count = static_cast<uint16_t>(relay_count);
  relays.count_again = static_cast<uint16_t>(relay_count);
  for (size_t i = 0; i < relay_count; ++i) {
    const RelayAddress& relay = join->relay_addresses[i];
    relays.ports[i] = relay.port;
    relays.ipv4[i] = relay.ipv4;
    // NUL-padded; a text of 64 bytes or more is cut to keep the NUL.
    strncpy(relays.ipv6[i], relay.ipv6.c_str(), LiveConSvrAddrArray::kIpv6TextSize - 1);
  }

  MultiMediaComponent::ChannelConfig channel;
  channel.proxy_type = join->proxy_type;
  channel.proxy_host = join->proxy_host;
  channel.proxy_port = join->proxy_port;
  channel.proxy_user = join->proxy_user;
  channel.proxy_password = join->proxy_password;
  channel.enable_ipv6 = static_cast<int32_t>(ReadSwitch("enable_ipv6", "enable_ipv6:"));
  channel.ip_stack = join->ip_stack;

  EngineInfoBlock info = GetDefaultEngineInfo();
  engine->SetEngintInfo(info.data(), kEngineInfoSize);

  void* invite = nullptr;
  int invite_length = 0;
  engine->GetInviteInfo(&invite, &invite_length);

  engine->SetClientID(join->own_client_id);
  SetYbqAbility();

  // These ids go to the engine alone. The list behind CopyMemberIds is filled by OnMemberChanged.
  std::vector<int> member_ids(join->member_ids.begin(), join->member_ids.end());
  // The config is const, so Open gets a writable copy. An empty signature is passed as null with
  // length 0.
  std::vector<uint8_t> signatures = join->signature_bytes;
  engine->Open(this, join->account_id, join->own_member_id, join->room_id, join->room_key, &relays, 0,
               member_ids, signatures.empty() ? nullptr : signatures.data(),
               static_cast<int>(signatures.size()), join->encrypt, join->fixed_four, join->business_id,
               false, static_cast<MultiMediaComponent::WorkMode>(join->work_mode), channel);
  // Remembered before the flag is raised, so whoever sees the channel open also finds the engine
  // that CloseEngine has to close.
  opened_engine_ = engine;
  open_.store(true, std::memory_order_release);

  engine->SetAppCmd(kAppCmdNetworkParams, kNetworkParams, sizeof(kNetworkParams));
  const int64_t noise_reduce = ReadSwitch("voip_noise_reduce_switch_mac", "kVoipNoiseReduceSwitchMac:");
  // A positive value switches noise reduction on and travels as four bytes, so 2 is sent as 02 00
  // 00 00. Zero or a negative value sends the off command without a payload.
  if (noise_reduce > 0) {
    unsigned char payload[4];
    PutInt32LittleEndian(payload, static_cast<int32_t>(noise_reduce));
    engine->SetAppCmd(kAppCmdNoiseReduceOn, payload, sizeof(payload));
  } else {
    engine->SetAppCmd(kAppCmdNoiseReduceOff, nullptr, 0);
  }
  return 0;
}

void MeetingChannelLumoraImpl::SetYbqAbility() {
  if (!HasSwitchProfile())
    return;
  std::shared_ptr<ILiveConEngine> engine = GetEngine();
  if (!engine)
    return;
  for (const auto& entry : GetSwitchesWithPrefix("ybq_voip_ability_")) {
    // The name (its own length) and the value after its NUL.
    std::vector<unsigned char> payload(entry.first.begin(), entry.first.end());
    // The NUL lets the reader find where the name ends. A name of 18 characters gives a payload of
    // 18 + 1 + 4 = 23 bytes.
    payload.push_back(0);
    unsigned char value[4];
    PutInt32LittleEndian(value, static_cast<int32_t>(entry.second));
    payload.insert(payload.end(), value, value + 4);
    LOG(WARNING) << "SetYbqAbility " << entry.first << ":" << static_cast<int32_t>(entry.second);
    engine->SetAppCmd(kAppCmdAbility, payload.data(), static_cast<int>(payload.size()));
  }
}

// Closes the engine and lowers the flag while holding the play, record and screen locks, when both
// devices exist. OnPlay and OnRecord check the flag under their own lock, so a call either
// finishes before Close or finds the channel closed. Code that needs more than one of these locks
// must take them in this same order.
void MeetingChannelLumoraImpl::CloseEngine() {
  std::shared_ptr<MeetingAudioDeviceLumoraImpl> audio = audio_device_.lock();
  std::shared_ptr<MeetingVideoDeviceLumoraImpl> video = video_device_.lock();
  std::unique_lock<std::mutex> play, record, screen;
  if (audio && video) {
    play = std::unique_lock<std::mutex>(audio->play_lock());
    record = std::unique_lock<std::mutex>(audio->record_lock());
    screen = std::unique_lock<std::mutex>(video->screen_lock());
  }
  // The engine this channel opened, even when a later Startup replaced it.
  std::shared_ptr<ILiveConEngine> engine = opened_engine_.lock();
  // The flag makes a second call harmless, as when the destructor runs after Leave.
  if (IsOpen() && engine)
    engine->Close();
  open_.store(false, std::memory_order_release);
  // Released in reverse order.
  if (screen.owns_lock())
    screen.unlock();
  if (record.owns_lock())
    record.unlock();
  if (play.owns_lock())
    play.unlock();
}

// Closes first and then forgets the room. A join result still waiting on the UI thread finds no
// callback and is dropped. A repeated Leave finds nothing left to close.
int MeetingChannelLumoraImpl::Leave() {
  CloseEngine();
  SetCallback(nullptr);
  {
    std::lock_guard<std::mutex> hold(member_ids_lock_);
    member_ids_.clear();
  }
  lumora::ui::DeviceMonitor::RemoveObserver(this);
  own_member_id_.store(kNoMember, std::memory_order_release);
  remote_screen_active_.store(false, std::memory_order_release);
  std::lock_guard<std::mutex> hold(stream_states_lock_);
  stream_states_.clear();
  return 0;
}

// The list replaces the stored one completely, so it must name all members, not just the changed
// ones. While the channel is not open the answer is -1 and the stored list stays as it was.
int MeetingChannelLumoraImpl::OnMemberChanged(const std::vector<uint64_t>& member_ids, uint32_t min_version) {
  std::shared_ptr<ILiveConEngine> engine = GetEngine();
  if (!IsOpen() || !engine)
    return -1;
  {
    std::lock_guard<std::mutex> hold(member_ids_lock_);
    member_ids_ = member_ids;
  }
  std::vector<int> low_ids;
  low_ids.reserve(member_ids.size());
  // The engine takes 32-bit ids, so just the low half is passed: 0x100000007 becomes 7.
  for (uint64_t id : member_ids)
    low_ids.push_back(static_cast<int>(static_cast<uint32_t>(id)));
  engine->OnMemberChanged(low_ids, min_version);
  return 0;
}

int MeetingChannelLumoraImpl::OnVideoStatusChange(uint64_t member_id, bool is_start, bool is_screen) {
  LOG(WARNING) << "OnVideoStatusChange:" << member_id << " is_start:" << is_start
               << " is_screen:" << is_screen;
  const uint32_t low_id = static_cast<uint32_t>(member_id);
  const bool is_self = member_id == own_member_id();
  // Skips ids whose low half has its top bit set, such as 0x80000000, and the member's own camera.
  // The member's own screen does go through.
  if (static_cast<int32_t>(low_id) < 0 || (is_self && !is_screen))
    return 0;
  const std::string id = StreamId(is_screen, is_self, low_id);
  {
    std::lock_guard<std::mutex> hold(stream_states_lock_);
    // Recorded even when nobody listens, because GetVideoFrame uses it to hold back paused
    // streams.
    stream_states_[id] = is_start;
  }
  std::shared_ptr<MeetingVideoDeviceLumoraImpl> video = video_device_.lock();
  if (!callback() || !video)
    return 0;
  IMeetingVideoDevice::ICallback* video_callback = video->GetCallback();
  if (is_screen) {
    remote_screen_active_.store(is_start, std::memory_order_release);
    if (!video_callback)
      return 0;
    if (is_start)
      video_callback->OnScreenVideoReceived(member_id, id);
    else
      video_callback->OnScreenVideoPaused(member_id, id);
  } else if (video_callback) {
    if (is_start)
      video_callback->OnCameraVideoReceived(member_id, id);
    else
      video_callback->OnCameraVideoPaused(member_id, id);
  }
  return 0;
}

int MeetingChannelLumoraImpl::GetQosReport(void* report, std::string& text) {
  std::shared_ptr<ILiveConEngine> engine = GetEngine();
  if (!IsOpen() || !engine)
    return -1;
  return engine->GetQosReport(report, text);
}

// Answers -1 in any state and leaves both strings as they are.
int MeetingChannelLumoraImpl::GetPbQosReport(std::string& report, std::string& extra) {
  return -1;
}

int MeetingChannelLumoraImpl::GetQosReportForWin(void** data, int* length) {
  std::shared_ptr<ILiveConEngine> engine = GetEngine();
  if (!IsOpen() || !engine)
    return -1;
  return engine->GetQosReportForWin(data, length);
}

void MeetingChannelLumoraImpl::SetAppEngineData() {
  GetCpuUsage();
}

void MeetingChannelLumoraImpl::OnOpenSuccess(bool is_ipv6) {
  LOG(WARNING) << "OnOpenSuccess isIpv6:" << is_ipv6;
  // The weak pointer drops the task if the channel is destroyed before the UI thread gets to it.
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                         base::Bind(&MeetingChannelLumoraImpl::DeliverJoinSuccess, weak_this_));
}

void MeetingChannelLumoraImpl::OnError(int code, bool is_ipv6) {
  LOG(WARNING) << "OnError isIpv6:" << is_ipv6 << " errorNum:" << code;
  LumoraThread::PostTask(LumoraThread::UI, FROM_HERE,
                         base::Bind(&MeetingChannelLumoraImpl::DeliverError, weak_this_, code));
}

void MeetingChannelLumoraImpl::DeliverJoinSuccess() {
  if (ICallback* room = callback())
    room->OnJoinSuccess();
}

void MeetingChannelLumoraImpl::DeliverError(int code) {
  if (ICallback* room = callback())
    room->OnError(code);
}

// Unlike the join results, this and the two reports below reach the room on whatever thread the
// engine calls from.
void MeetingChannelLumoraImpl::OnReportEngineRecv(const std::string& report, int value) {
  // The sign is extended to 64 bits first, so -1 arrives as the largest 64-bit value and not as
  // 4294967295.
  if (ICallback* room = callback())
    room->OnReportRecv(report, static_cast<uint64_t>(static_cast<int64_t>(value)));
}

void MeetingChannelLumoraImpl::OnReportEngineSend(const std::string& report) {
  if (ICallback* room = callback())
    room->OnReportSend(report);
}

void MeetingChannelLumoraImpl::OnReportChannel(const std::string& report) {
  if (ICallback* room = callback())
    room->OnReportChannel(report);
}

void MeetingChannelLumoraImpl::EventNotify_MP(long frame,
                                              int size,
                                              int member_id,
                                              int type,
                                              int extra,
                                              uint64_t time_stamp) {
  // The width is in the upper 16 bits and the height in the lower: 83886800 is 1280 * 65536 + 720,
  // a frame of 1280 by 720. A size with its top bit set gives a negative width and is dropped
  // below.
  const int width = size >> 16;
  const int height = size & 0xFFFF;
  const uint32_t id = static_cast<uint32_t>(member_id);
  std::shared_ptr<MeetingVideoRenderLumoraImpl> render = render_.lock();
  if (!render || frame == 0 || width <= 0 || height <= 0)
    return;
  render->Render(StreamId(IsScreenType(type), id == own_member_id(), id),
                 reinterpret_cast<const uint8_t*>(frame), width, height);
}

void MeetingChannelLumoraImpl::RenderFrame(const std::string& stream_id,
                                           const uint8_t* frame,
                                           int width,
                                           int height) {
  if (std::shared_ptr<MeetingVideoRenderLumoraImpl> render = render_.lock())
    render->Render(stream_id, frame, width, height);
}

int MeetingChannelLumoraImpl::WriteLog(int level, const char* tag, const char* text, int length) {
  if (!text) {
    LOG(WARNING) << "(null)";
    return 0;
  }
  // A positive length is an upper bound: the text may lack a NUL, and an earlier NUL still ends
  // it. Without a positive length the text has to be NUL-terminated.
  LOG(WARNING) << (length > 0 ? std::string(text, strnlen(text, static_cast<size_t>(length)))
                              : std::string(text));
  return 0;
}

std::shared_ptr<IVideoRender::Frame> MeetingChannelLumoraImpl::GetVideoFrame(const std::string& stream_id) {
  // The local picture comes from the video device, so it is available even when no channel is
  // open.
  if (stream_id == "video-out") {
    std::shared_ptr<MeetingVideoDeviceLumoraImpl> video = video_device_.lock();
    return video ? video->GetVideoFrame() : nullptr;
  }
  std::shared_ptr<ILiveConEngine> engine = GetEngine();
  if (!IsOpen() || !engine)
    return nullptr;
  {
    std::lock_guard<std::mutex> hold(stream_states_lock_);
    auto state = stream_states_.find(stream_id);
    // Only a stream known to be paused is held back; an id with no recorded state still goes to
    // the engine.
    if (state != stream_states_.end() && !state->second)
      return nullptr;
  }
  unsigned char* data = nullptr;
  int length = 0;
  int width = 0;
  int height = 0;
  int member_id = 0;
  // The type goes in as a request and is read again after the call. The frame is labelled from the
  // member id and type held then, so its stream id can differ from the one asked for.
  int type = stream_id.find("sub-video-out") != std::string::npos ? 1 : 0;
  const int result = engine->GetVideoData(&data, &length, &width, &height, &member_id, &type, 0);
  if (result <= 0 || !data || length <= 0 || width <= 0 || height <= 0)
    return nullptr;
  auto frame = std::make_shared<IVideoRender::Frame>();
  const uint32_t id = static_cast<uint32_t>(member_id);
  frame->stream_id = StreamId(IsScreenType(type), id == own_member_id(), id);
  frame->width = width;
  frame->height = height;
  // Copied, so the frame stays valid whatever the engine does with its buffer afterwards.
  frame->data.assign(data, data + length);
  // Wall-clock time in whole seconds, so frames taken within the same second share a stamp.
  frame->time_stamp = static_cast<int64_t>(time(nullptr));
  return frame;
}

// The device and flag passed in are not used: the full camera list is read again and sent, so the
// room can replace its list instead of patching it. The two audio handlers below work the same
// way.
void MeetingChannelLumoraImpl::OnVideoCameraChange(const std::wstring& device, bool flag) {
  std::shared_ptr<MeetingVideoDeviceLumoraImpl> video = video_device_.lock();
  if (!video || !video->GetCallback())
    return;
  std::list<std::string> cameras = video->GetCameraList();
  video->GetCallback()->OnCameraDeviceChanged(std::vector<std::string>(cameras.begin(), cameras.end()));
}

void MeetingChannelLumoraImpl::OnAudioPlayerChange(const std::wstring& device, bool flag) {
  std::shared_ptr<MeetingAudioDeviceLumoraImpl> audio = audio_device_.lock();
  if (audio && audio->GetCallback())
    audio->GetCallback()->OnAudioPlayDevicesChanged(audio->GetAudioPlayDeviceList());
}

void MeetingChannelLumoraImpl::OnAudioRecorderChange(const std::wstring& device, bool flag) {
  std::shared_ptr<MeetingAudioDeviceLumoraImpl> audio = audio_device_.lock();
  if (audio && audio->GetCallback())
    audio->GetCallback()->OnAudioRecordDevicesChanged(audio->GetAudioRecordDeviceList());
}

}  // namespace imeeting
