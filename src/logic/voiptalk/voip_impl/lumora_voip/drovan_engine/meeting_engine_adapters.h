// The AV SDK's listener interfaces turned into IMeetingEngineCallback calls.
// The engine makes them when it opens and deletes them when it closes.
// The audio and video adapters hold back the streams of users that the
// room's member list does not name yet and release them once it does.
//
// Threading: the SDK calls the listener operations on its own threads and
// MemberChanged comes from client thread 0, so each adapter guards its
// member list and held-back streams with a lock of its own. Callbacks run
// outside that lock.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_DROVAN_ENGINE_MEETING_ENGINE_ADAPTERS_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_DROVAN_ENGINE_MEETING_ENGINE_ADAPTERS_H_

#include <stdint.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "av_sdk/av_sdk.h"
#include "logic/voiptalk/voip_impl/lumora_voip/drovan_engine/meeting_engine.h"

namespace MultiMediaComponent {

class MeetingChannelAdapter final : public pql::Channel::Listener::Interface {
 public:
  explicit MeetingChannelAdapter(IMeetingEngineCallback* callback) : callback_(callback) {}
  void OnConnected(const std::string& id) override;
  void OnDisconnected(const std::string& id, int code, const std::string& text) override;

 private:
  IMeetingEngineCallback* const callback_;
};

// The streams of members the room's list does not name yet, one per member
// (a later one replaces an earlier one).
class HeldBackStreams final {
 public:
  using Released = std::vector<std::pair<uint64_t, std::string>>;

  // True when |member| is listed; otherwise |id| is held back.
  bool ListedOrHold(uint64_t member, const std::string& id);
  // Takes the new list and hands out the held-back streams of its members,
  // in its order.
  Released ReplaceMembers(const std::vector<uint64_t>& members);

 private:
  std::mutex lock_;
  std::vector<uint64_t> members_;
  std::map<uint64_t, std::string> held_back_;
};

class MeetingAudioAdapter final : public pql::Stream::Audio::Listener::Interface {
 public:
  explicit MeetingAudioAdapter(IMeetingEngineCallback* callback) : callback_(callback) {}
  void OnUpAudioStream(const char* id, bool start) override;
  void OnDownAudioStream(const char* id, uint64_t member, bool start) override;
  void OnAudioStreamUpdate(const char* id, uint64_t member, int state, int extra) override;
  void OnAudioVolumeUpdate(const char* id, uint64_t member, int volume) override;
  void MemberChanged(const std::vector<uint64_t>& members);

 private:
  IMeetingEngineCallback* const callback_;
  HeldBackStreams streams_;
};

class MeetingVideoAdapter final : public pql::Stream::Video::Listener::Interface {
 public:
  explicit MeetingVideoAdapter(IMeetingEngineCallback* callback) : callback_(callback) {}
  void OnUpVideoStream(const char* id, bool add) override;
  void OnDownVideoStream(const char* id, uint64_t member, bool add) override;
  void OnVideoStreamUpdate(const char* id, uint64_t member, int state) override;
  void MemberChanged(const std::vector<uint64_t>& members);

 private:
  IMeetingEngineCallback* const callback_;
  HeldBackStreams streams_;
};

class MeetingAudioDeviceAdapter final : public pql::Device::Audio::Listener::Interface {
 public:
  explicit MeetingAudioDeviceAdapter(IMeetingEngineCallback* callback) : callback_(callback) {}
  void OnAddMic(const char* name, bool added) override;
  void OnAddSpeaker(const char* name, bool added) override;
  void OnMicDefaultDeviceChanged(const char* name, int kind) override;
  void OnSpeakerDefaultDeviceChanged(const char* name, int kind) override;
  // 1 for the default-speaker kind 2, 2 for 3, 3 for 4 and 5, else 0.
  int GetSpeakerMode() const;

 private:
  IMeetingEngineCallback* const callback_;
  std::atomic<int> speaker_kind_{0};
};

class MeetingVideoDeviceAdapter final : public pql::Device::Video::Listener::Interface {
 public:
  explicit MeetingVideoDeviceAdapter(IMeetingEngineCallback* callback) : callback_(callback) {}
  void OnAddCamera(const char* name, bool added) override;
  void OnAddMonitor(const char* name, bool added) override;
  // The first known camera whose name holds "front" (or "back"), else "".
  std::string GetCameraId(bool front);

 private:
  IMeetingEngineCallback* const callback_;
  std::mutex lock_;
  std::vector<std::string> cameras_;
};

class MeetingNetworkAdapter final : public pql::Stream::Network::Listener::Interface {
 public:
  explicit MeetingNetworkAdapter(IMeetingEngineCallback* callback) : callback_(callback) {}
  void OnNetworkState(const char* id, uint64_t member, int state) override;
  void OnNetRtt(int milliseconds) override;
  void SetSelfUin(uint64_t uin) { self_uin_ = uin; }
  // 1 below 100 ms, 5 from 500 ms, else the hundreds.
  static int RttLevel(int milliseconds);

 private:
  IMeetingEngineCallback* const callback_;
  std::atomic<uint64_t> self_uin_{0};
};

class MeetingContextAdapter final : public pql::Context::Listener::Interface {
 public:
  explicit MeetingContextAdapter(IMeetingEngineCallback* callback) : callback_(callback) {}

 private:
  IMeetingEngineCallback* const callback_;
};

}  // namespace MultiMediaComponent

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_LUMORA_VOIP_DROVAN_ENGINE_MEETING_ENGINE_ADAPTERS_H_
