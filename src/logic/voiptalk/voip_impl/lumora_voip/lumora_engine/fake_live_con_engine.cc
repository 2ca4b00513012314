/*
 * Plays the engine behind ILiveConEngine: what callers send in is stored under lock_ and read back
 * as copies, while setters such as SetVideoData preload what the engine answers. Traffic the other
 * way goes through PostToCallback, which queues a task on the fake's own thread; RunCallback then
 * hands it the callback that Open stored, unless Close has cleared it. That pointer has its own
 * lock, callback_lock_, so a running callback can still use the methods that take lock_.
 * FakeLiveConEngineMaker makes MakeLiveConEngine return these fakes and remembers the newest one.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/fake_live_con_engine.h"

#include <string.h>

#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/synchronization/waitable_event.h"

namespace imeeting {
namespace test {

using MultiMediaComponent::ILiveConEngineCallback;

FakeLiveConEngine::FakeLiveConEngine() {
  thread_.StartAndWaitForTesting();
}

// Stop lets tasks already queued run and joins the thread while the other members still exist.
// Those tasks hold an unretained pointer to this object, so nothing may be posted once destruction
// has begun.
FakeLiveConEngine::~FakeLiveConEngine() {
  thread_.Stop();
}

void FakeLiveConEngine::PostToCallback(std::function<void(ILiveConEngineCallback*)> call) {
  thread_.task_runner()->PostTask(FROM_HERE,
                                  base::Bind(&FakeLiveConEngine::RunCallback, base::Unretained(this),
                                             std::move(call)));
}

// Looks at callback_ when the task runs, not when it was posted, so a post made before Open still
// arrives if Open gets in first. callback_lock_ is held through the call and is not recursive, so
// the callback must not call Open or Close on this engine.
void FakeLiveConEngine::RunCallback(const std::function<void(ILiveConEngineCallback*)>& call) {
  std::lock_guard<std::mutex> hold(callback_lock_);
  if (callback_)
    call(callback_);
}

void FakeLiveConEngine::PostOpenSuccess(bool is_ipv6) {
  PostToCallback([is_ipv6](ILiveConEngineCallback* callback) { callback->OnOpenSuccess(is_ipv6); });
}

void FakeLiveConEngine::PostError(int code) {
  PostToCallback([code](ILiveConEngineCallback* callback) { callback->OnError(code, false); });
}

void FakeLiveConEngine::PostFrame(std::vector<uint8_t> i420, int width, int height, int member_id, int type) {
  // The posted lambda may be copied, so the pixels sit behind a shared pointer: one buffer at one
  // address, freed when the last copy of the task is gone.
  auto frame = std::make_shared<std::vector<uint8_t>>(std::move(i420));
  PostToCallback([frame, width, height, member_id, type](ILiveConEngineCallback* callback) {
    // Width goes in the upper 16 bits: 640 x 360 gives 0x02800168.
    callback->EventNotify_MP(reinterpret_cast<long>(frame->data()), (width << 16) | height, member_id,
                             type, 0, 0);
  });
}

// Queues a signal behind the earlier tasks and blocks until the thread reaches it. Called on the
// engine's own thread it would wait forever, as that thread has to run the signal.
void FakeLiveConEngine::Flush() {
  base::WaitableEvent done(base::WaitableEvent::ResetPolicy::MANUAL,
                           base::WaitableEvent::InitialState::NOT_SIGNALED);
  thread_.task_runner()->PostTask(FROM_HERE,
                                  base::Bind(&base::WaitableEvent::Signal, base::Unretained(&done)));
  done.Wait();
}

std::vector<uint8_t> FakeLiveConEngine::engine_info() const {
  std::lock_guard<std::mutex> hold(lock_);
  return engine_info_;
}

uint64_t FakeLiveConEngine::client_id() const {
  std::lock_guard<std::mutex> hold(lock_);
  return client_id_;
}

bool FakeLiveConEngine::opened() const {
  std::lock_guard<std::mutex> hold(lock_);
  return opened_;
}

FakeLiveConEngine::OpenRecord FakeLiveConEngine::open_record() const {
  std::lock_guard<std::mutex> hold(lock_);
  return open_record_;
}

std::vector<FakeLiveConEngine::AppCommand> FakeLiveConEngine::app_commands() const {
  std::lock_guard<std::mutex> hold(lock_);
  return app_commands_;
}

int FakeLiveConEngine::close_count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return close_count_;
}

std::vector<std::vector<int>> FakeLiveConEngine::member_changes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return member_changes_;
}

std::vector<bool> FakeLiveConEngine::pause_calls() const {
  std::lock_guard<std::mutex> hold(lock_);
  return pause_calls_;
}

MultiMediaComponent::IChannelLogWriter* FakeLiveConEngine::log_writer() const {
  std::lock_guard<std::mutex> hold(lock_);
  return log_writer_;
}

void FakeLiveConEngine::SetQosReport(const std::string& report) {
  std::lock_guard<std::mutex> hold(lock_);
  qos_report_ = report;
}

// The writer is only kept for log_writer(); the fake writes no log through it, and mode is
// dropped.
void FakeLiveConEngine::SetLogWriter(MultiMediaComponent::IChannelLogWriter* writer, int mode) {
  std::lock_guard<std::mutex> hold(lock_);
  log_writer_ = writer;
}

int FakeLiveConEngine::SetEngintInfo(const void* block, int length) {
  std::lock_guard<std::mutex> hold(lock_);
  const uint8_t* bytes = static_cast<const uint8_t*>(block);
  engine_info_.assign(bytes, bytes + length);
  return 0;
}

int FakeLiveConEngine::SetClientID(uint64_t client_id) {
  std::lock_guard<std::mutex> hold(lock_);
  client_id_ = client_id;
  return 0;
}

// Reports success with no invite data: a null pointer and length 0.
int FakeLiveConEngine::GetInviteInfo(void** data, int* length) {
  *data = nullptr;
  *length = 0;
  return 0;
}

// Keeps callback as a bare pointer, so it must stay alive until Close returns. The arguments
// replace the record of an earlier Open, and Close leaves the record in place for later checks.
int FakeLiveConEngine::Open(ILiveConEngineCallback* callback,
                            uint32_t account_id,
                            uint32_t member_id,
                            uint32_t room_id,
                            uint64_t room_key,
                            MultiMediaComponent::LiveConSvrAddrArray* relays,
                            uint32_t reserved,
                            const std::vector<int>& member_ids,
                            unsigned char* signatures,
                            int signature_count,
                            bool encrypt,
                            int fixed_four,
                            uint32_t business_id,
                            bool flag,
                            MultiMediaComponent::WorkMode work_mode,
                            const MultiMediaComponent::ChannelConfig& channel) {
  {
    // Released before lock_ is taken, here and in Close. A running callback holds callback_lock_
    // and may want lock_, so waiting for callback_lock_ while holding lock_ could deadlock.
    std::lock_guard<std::mutex> hold(callback_lock_);
    callback_ = callback;
  }
  std::lock_guard<std::mutex> hold(lock_);
  opened_ = true;
  OpenRecord& record = open_record_;
  record.account_id = account_id;
  record.member_id = member_id;
  record.room_id = room_id;
  record.room_key = room_key;
  // Copies the whole address block, so relays must point to a full one, and the caller may reuse
  // it after Open.
  memcpy(&record.relays, relays, sizeof(record.relays));
  record.member_ids = member_ids;
  // signature_count is taken as a number of bytes.
  record.signatures.assign(signatures, signatures + signature_count);
  record.encrypt = encrypt;
  record.fixed_four = fixed_four;
  record.business_id = business_id;
  record.flag = flag;
  record.work_mode = work_mode;
  record.channel = channel;
  return 0;
}

// Clears the callback before opened_, so a test that sees opened() turn false knows the old
// callback gets no more calls. Each call is counted, even one without an Open before it.
int FakeLiveConEngine::Close() {
  {
    std::lock_guard<std::mutex> hold(callback_lock_);
    callback_ = nullptr;
  }
  std::lock_guard<std::mutex> hold(lock_);
  opened_ = false;
  ++close_count_;
  return 0;
}

int FakeLiveConEngine::SetAppCmd(int command, unsigned char* payload, int length) {
  std::lock_guard<std::mutex> hold(lock_);
  // The length is kept as given and null is flagged, so a test can tell a null payload from an
  // empty one: null with length 8 is recorded as no bytes, 8 and true.
  AppCommand entry{command, {}, length, payload == nullptr};
  if (payload && length > 0)
    entry.payload.assign(payload, payload + length);
  app_commands_.push_back(entry);
  return 0;
}

// Each call adds one entry with the full list; min_version is not kept.
int FakeLiveConEngine::OnMemberChanged(const std::vector<int>& member_ids, uint32_t min_version) {
  std::lock_guard<std::mutex> hold(lock_);
  member_changes_.push_back(member_ids);
  return 0;
}

int FakeLiveConEngine::GetAudioFormat(int* sample_rate, int* frame_ms) {
  std::lock_guard<std::mutex> hold(lock_);
  *sample_rate = audio_rate_;
  *frame_ms = audio_frame_ms_;
  return 0;
}

// Copies the buffer before returning, so the caller can reuse it, and reports every byte as taken.
int FakeLiveConEngine::Send(const void* data, uint16_t length) {
  std::lock_guard<std::mutex> hold(lock_);
  const auto* bytes = static_cast<const uint8_t*>(data);
  sent_audio_.emplace_back(bytes, bytes + length);
  return length;
}

// Fills the buffer with the sample, low byte first, and reports the full length. An odd length
// leaves the last byte untouched: 5 writes bytes 0 to 3 and still returns 5.
int FakeLiveConEngine::GetAudioData(void* buffer, uint16_t length) {
  std::lock_guard<std::mutex> hold(lock_);
  auto* samples = static_cast<uint8_t*>(buffer);
  // Unsigned, so the shift below gives the plain high byte of a negative sample too: -2 becomes
  // 0xFFFE and is written as 0xFE, 0xFF.
  const auto value = static_cast<uint16_t>(playout_sample_);
  for (uint16_t i = 0; i + 1 < length; i += 2) {
    samples[i] = static_cast<uint8_t>(value & 0xFF);
    samples[i + 1] = static_cast<uint8_t>(value >> 8);
  }
  return length;
}

int FakeLiveConEngine::GetVoiceActivity(int member_id) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = voice_activity_.find(member_id);
  return it == voice_activity_.end() ? 0 : it->second;
}

void FakeLiveConEngine::SetAudioFormat(int sample_rate, int frame_ms) {
  std::lock_guard<std::mutex> hold(lock_);
  audio_rate_ = sample_rate;
  audio_frame_ms_ = frame_ms;
}

void FakeLiveConEngine::SetPlayoutSample(int16_t sample) {
  std::lock_guard<std::mutex> hold(lock_);
  playout_sample_ = sample;
}

void FakeLiveConEngine::SetVoiceActivity(int member_id, int activity) {
  std::lock_guard<std::mutex> hold(lock_);
  voice_activity_[member_id] = activity;
}

std::vector<std::vector<uint8_t>> FakeLiveConEngine::sent_audio() const {
  std::lock_guard<std::mutex> hold(lock_);
  return sent_audio_;
}

int FakeLiveConEngine::PauseOrResumeAudio(bool pause) {
  std::lock_guard<std::mutex> hold(lock_);
  pause_calls_.push_back(pause);
  return 0;
}

// Adds one VideoSend per call but overwrites the planes of the call before. info must point to a
// VideoInfo; length is only recorded, as the copied sizes come from width and height.
int FakeLiveConEngine::SendVideo(uint8_t mode, unsigned char* planes, int length, void* info) {
  const auto* record = static_cast<const VideoInfo*>(info);
  std::lock_guard<std::mutex> hold(lock_);
  video_sends_.push_back(VideoSend{mode, length, record->width, record->height, record->kind});
  // planes is really a table of pointers: entry 0 is luma, entry 1 the start of chroma.
  const auto* pointers = reinterpret_cast<uint8_t* const*>(planes);
  const size_t luma = static_cast<size_t>(record->width) * record->height;
  last_sent_luma_.assign(pointers[0], pointers[0] + luma);
  // Half the luma size covers both chroma planes, so V must follow U directly in memory: a 4 x 2
  // frame copies 8 luma bytes, then 2 of U and 2 of V.
  last_sent_chroma_.assign(pointers[1], pointers[1] + luma / 2);
  return 0;
}

std::vector<FakeLiveConEngine::VideoSend> FakeLiveConEngine::video_sends() const {
  std::lock_guard<std::mutex> hold(lock_);
  return video_sends_;
}

std::vector<uint8_t> FakeLiveConEngine::last_sent_luma() const {
  std::lock_guard<std::mutex> hold(lock_);
  return last_sent_luma_;
}

std::vector<uint8_t> FakeLiveConEngine::last_sent_chroma() const {
  std::lock_guard<std::mutex> hold(lock_);
  return last_sent_chroma_;
}

void FakeLiveConEngine::SetVideoData(std::vector<uint8_t> frame, int width, int height, int member_id,
                                     int type) {
  std::lock_guard<std::mutex> hold(lock_);
  video_frame_ = std::move(frame);
  video_width_ = width;
  video_height_ = height;
  video_member_id_ = member_id;
  video_type_ = type;
}

int FakeLiveConEngine::video_request_type() const {
  std::lock_guard<std::mutex> hold(lock_);
  return video_request_type_;
}

// type goes both ways: the caller's value is noted first, even when there is no frame, and then
// replaced by the frame's type. Without a frame no output is written. The pointer handed out leads
// into video_frame_, so it holds only until the next SetVideoData or the engine's end, and
// repeated calls give the same frame again.
int FakeLiveConEngine::GetVideoData(unsigned char** frame, int* length, int* width, int* height,
                                    int* member_id, int* type, int reserved) {
  std::lock_guard<std::mutex> hold(lock_);
  video_request_type_ = *type;
  if (video_frame_.empty())
    return 0;
  *frame = video_frame_.data();
  *length = static_cast<int>(video_frame_.size());
  *width = video_width_;
  *height = video_height_;
  *member_id = video_member_id_;
  *type = video_type_;
  return 1;
}

int FakeLiveConEngine::GetQosReport(void* report, std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  text = qos_report_;
  return 0;
}

// Hands out a pointer into a separate copy, so a later SetQosReport does not disturb a reader. The
// pointer holds until the next call of this method. An empty report gives null and 0.
int FakeLiveConEngine::GetQosReportForWin(void** data, int* length) {
  std::lock_guard<std::mutex> hold(lock_);
  handed_report_ = qos_report_;
  *data = handed_report_.empty() ? nullptr : &handed_report_[0];
  *length = static_cast<int>(handed_report_.size());
  return 0;
}

FakeLiveConEngineMaker::FakeLiveConEngineMaker() : state_(std::make_shared<State>()) {
  // A copy of the maker can outlive this object, because MakeLiveConEngine calls it outside its
  // lock. With a weak pointer such a late call still returns an engine, which just goes
  // unrecorded.
  std::weak_ptr<State> state = state_;
  MultiMediaComponent::SetLiveConEngineMaker([state](int, int) -> std::shared_ptr<MultiMediaComponent::ILiveConEngine> {
    auto engine = std::make_shared<FakeLiveConEngine>();
    if (std::shared_ptr<State> alive = state.lock()) {
      std::lock_guard<std::mutex> hold(alive->lock);
      // Kept weakly, so recording an engine does not prolong its life; once it is gone last()
      // gives null, while made() still counts it.
      alive->last = engine;
      ++alive->made;
    }
    return engine;
  });
}

// Removes whatever maker is installed, not just its own, so two of these objects must not overlap:
// the first one destroyed would leave the other without a maker.
FakeLiveConEngineMaker::~FakeLiveConEngineMaker() {
  MultiMediaComponent::SetLiveConEngineMaker(nullptr);
}

std::shared_ptr<FakeLiveConEngine> FakeLiveConEngineMaker::last() const {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->last.lock();
}

int FakeLiveConEngineMaker::made() const {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->made;
}

}  // namespace test
}  // namespace imeeting
