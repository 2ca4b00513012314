// The media connection of a room: start-up, join, leave, member list,
// stream states and quality reports. The room logic implements ICallback
// and registers it with SetCallback; it clears it before it releases the
// channel.
//
// The interfaces of this folder have no virtual destructor on purpose:
// objects are made with std::make_shared of the concrete class and die
// through the shared pointer's control block, never through an interface
// pointer (deleting through one would not compile).
//
// Threading: the room calls every operation on client thread 0. OnJoinSuccess
// and OnError reach the callback on client thread 0; the three report
// callbacks arrive on the engine's thread.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_IMEETING_CHANNEL_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_IMEETING_CHANNEL_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace imeeting {

class IMeetingChannel {
 public:
  class ICallback {
   public:
    virtual void OnJoinSuccess() = 0;
    virtual void OnError(int code) = 0;
    virtual void OnReport(const std::string& report, uint64_t value) = 0;
    virtual void OnNetworkState(uint64_t member_id, int state) = 0;
    virtual void OnReportRecv(const std::string& report, uint64_t value) = 0;
    virtual void OnReportSend(const std::string& report) = 0;
    virtual void OnReportChannel(const std::string& report) = 0;

   protected:
    ~ICallback() = default;
  };

  // Settings records: owned by the caller for the duration of the call.
  class StartupConfig {
   public:
    virtual ~StartupConfig() = default;
  };

  // The AV SDK engine's start-up directories.
  class RkvStartupConfig : public StartupConfig {
   public:
    std::string sdk_log_dir;
    std::string noise_model_log_dir;
  };

  class JoinConfig {
   public:
    virtual ~JoinConfig() = default;
  };

  // One relay of the enter-room reply.
  struct RelayAddress {
    uint32_t ipv4 = 0;
    std::string ipv6;
    uint16_t port = 0;
  };

  // The family engine's join data, filled from the enter-room reply.
  class QdxJoinConfig : public JoinConfig {
   public:
    uint32_t account_id = 0;     // the talk account's uuin
    uint32_t own_member_id = 0;  // the own member's engine member id
    uint32_t room_id = 0;
    uint64_t room_key = 0;
    std::vector<RelayAddress> relay_addresses;  // reply order
    std::vector<int32_t> member_ids;             // reply order
    std::vector<uint8_t> signature_bytes;        // low byte of each headSigns value
    bool encrypt = false;                        // bit 1 of encrypt_switch
    int32_t fixed_four = 4;
    uint32_t business_id = 0;
    int32_t work_mode = 0;
    int32_t proxy_type = 0;  // 1 HTTP, 3 SOCKS5, 0 without a proxy
    std::string proxy_host;  // first resolved address, "" when none
    uint16_t proxy_port = 0;
    std::string proxy_user;
    std::string proxy_password;
    int32_t ip_stack = 0;  // 0 none, 1 IPv4 only, 2 IPv6 only, 3 both
    uint64_t own_client_id = 0;  // the own member's vid
  };

  // The AV SDK engine's join data.
  class RkvJoinConfig : public JoinConfig {
   public:
    uint64_t creator_app_id = 0;
    uint64_t own_sdk_user_id = 0;
    uint64_t sdk_room_id = 0;
    std::string token;  // bytes
    int32_t token_type = 0;
    std::string open_id;
    bool encryption_mode = false;  // encryption_mode is "2"
    std::string access_url;
    std::string command_app;
    std::string command_info;
    std::string config_file_path;
    std::string model_path;
    uint64_t feature_switches = 0;
    int32_t proxy_kind = 0;  // 1 SOCKS5
    std::string proxy_host;
    int16_t proxy_port = 0;
    std::string proxy_user;
    std::string proxy_password;
  };

  // Null unregisters.
  virtual void SetCallback(ICallback* callback) = 0;
  // |config| may be null (the family engine takes none). 0 on success.
  virtual int Startup(const StartupConfig* config) = 0;
  virtual int Shutdown() = 0;
  virtual int Join(const JoinConfig& config) = 0;
  virtual int Leave() = 0;
  // The engine member ids of the room and their smallest non-zero version.
  // -1 when the channel is not open.
  virtual int OnMemberChanged(const std::vector<uint64_t>& member_ids, uint32_t min_version) = 0;
  virtual int OnVideoStatusChange(uint64_t member_id, bool is_start, bool is_screen) {
    (void)member_id;
    (void)is_start;
    (void)is_screen;
    return 0;
  }
  virtual int GetQosReport(void* report, std::string& text) = 0;
  virtual int GetPbQosReport(std::string& report, std::string& extra) = 0;
  // Hands out the engine's own report bytes; copy them at once. 0 on success.
  virtual int GetQosReportForWin(void** data, int* length) = 0;
  virtual void SetAppEngineData() = 0;

 protected:
  ~IMeetingChannel() = default;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_IMEETING_IMEETING_CHANNEL_H_
