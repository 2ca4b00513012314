/*
 * Drives a channel from the real factory against a fake engine and checks both directions: what
 * Startup, Join, member changes and Leave hand to the engine, and what the engine's callbacks
 * bring back to the room. The tests run on thread 0 with their own message loop, while the fake
 * posts its callbacks from another thread, so a test first flushes the fake and then runs the loop
 * before it reads thread 0 results. Server switches are global state and are set for one scope at
 * a time, before the join that reads them. Further tests cover the builders that turn server
 * replies into join configs, the switch readers and the CPU sampler, none of which need an engine.
 */
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_channel_lumora_impl.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <QDir>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/threading/platform_thread.h"
#include "common/lumora_thread.h"
#include "common/lumora_thread_impl.h"
#include "base/test/test_timeouts.h"
#include "gtest/gtest.h"
#include "logic/voiptalk/voip_impl/imeeting/join_config_builder.h"
#include "logic/voiptalk/voip_impl/imeeting/meeting_factory.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/fake_live_con_engine.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_audio_device_lumora_impl.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_video_device_lumora_impl.h"
#include "logic/voiptalk/voip_impl/lumora_voip/lumora_engine/meeting_video_render_lumora_impl.h"
#include "meeting_voipsdk_cgi.pb.h"
#include "profile/account_config.h"

namespace imeeting {
namespace {

using test::FakeLiveConEngine;
using test::FakeLiveConEngineMaker;

// The room's side of the channel and the video device: records what
// arrives and on which thread.
class RecordingChannelRoom final : public IMeetingChannel::ICallback, public IMeetingVideoDevice::ICallback {
 public:
  // One call as the room saw it. The meaning of value depends on the call: a member id, a report
  // value, an error code or the number of cameras. The thread fields are filled in while the call
  // runs, so they tell who delivered it and not who reads it later.
  struct Event {
    std::string name;
    std::string text;
    uint64_t value;
    bool on_ui_thread;
    base::PlatformThreadId thread;
  };

  // Returns a copy made under the lock, because the engine's thread may append while the test on
  // thread 0 walks the list.
  std::vector<Event> events() const {
    std::lock_guard<std::mutex> hold(lock_);
    return events_;
  }

  // IMeetingChannel::ICallback:
  void OnJoinSuccess() override { Record("OnJoinSuccess", "", 0); }
  // The cast sign-extends, so a negative code fills the upper half: -13 is stored as
  // 0xFFFFFFFFFFFFFFF3. Tests must compare with the same cast.
  void OnError(int code) override { Record("OnError", "", static_cast<uint64_t>(code)); }
  void OnReport(const std::string& report, uint64_t value) override { Record("OnReport", report, value); }
  void OnNetworkState(uint64_t member_id, int state) override { Record("OnNetworkState", "", member_id); }
  void OnReportRecv(const std::string& report, uint64_t value) override {
    Record("OnReportRecv", report, value);
  }
  void OnReportSend(const std::string& report) override { Record("OnReportSend", report, 0); }
  void OnReportChannel(const std::string& report) override { Record("OnReportChannel", report, 0); }

  // IMeetingVideoDevice::ICallback:
  void OnCameraVideoReceived(uint64_t member_id, const std::string& stream_id) override {
    Record("OnCameraVideoReceived", stream_id, member_id);
  }
  void OnCameraVideoPaused(uint64_t member_id, const std::string& stream_id) override {
    Record("OnCameraVideoPaused", stream_id, member_id);
  }
  void OnScreenVideoReceived(uint64_t member_id, const std::string& stream_id) override {
    Record("OnScreenVideoReceived", stream_id, member_id);
  }
  void OnScreenVideoPaused(uint64_t member_id, const std::string& stream_id) override {
    Record("OnScreenVideoPaused", stream_id, member_id);
  }
  void OnCameraDeviceChanged(const std::vector<std::string>& cameras) override {
    Record("OnCameraDeviceChanged", "", cameras.size());
  }
  int GetOnStageMembersCount() override { return 0; }

 private:
  // Runs on the thread that made the callback, which is why the thread can be sampled here.
  // Reports come in on the engine's thread and join results on thread 0, so the list needs the
  // lock.
  void Record(const char* name, const std::string& text, uint64_t value) {
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(Event{name, text, value, LumoraThread::CurrentlyOn(LumoraThread::UI),
                            base::PlatformThread::CurrentId()});
  }

  mutable std::mutex lock_;
  std::vector<Event> events_;
};

// The current account's server switches for one test.
class ScopedSwitches {
 public:
  explicit ScopedSwitches(const lumora::OptionMap& switches) { lumora::GlobalOptionsSnapshot().Set(switches); }
  // Sets an empty map and does not bring back what was there before. Two of these scopes must
  // therefore not be nested: the end of the inner one would also clear the outer one's switches.
  ~ScopedSwitches() { lumora::GlobalOptionsSnapshot().Set(lumora::OptionMap()); }
};

// Little-endian, low byte first: the bytes 0, 128 give 32768. The caller must make sure that
// offset + 1 lies inside the vector, as operator[] does not check it.
uint16_t ReadUint16(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

int32_t ReadInt32(const std::vector<uint8_t>& bytes, size_t offset) {
  // The bytes are gathered in an unsigned value so that shifting the top byte into bit 31 is well
  // defined. The cast at the end gives the sign back.
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i)
    value |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return static_cast<int32_t>(value);
}

// Each relay differs from the next in all three fields, so a mix-up of index or field shows in a
// test. Relay 1, for example, has address 0x7F000002, port 8001 and "fd00::2". The head signs 257
// and -1 do not fit a byte on purpose, and the room key needs more than 32 bits.
meeting::voipsdk::cgi::pb::SCEnterVoiceRoomResp MakeReply(int relays) {
  meeting::voipsdk::cgi::pb::SCEnterVoiceRoomResp reply;
  reply.set_roomid(77);
  reply.set_roomkey(0x1122334455667788LL);
  for (int i = 0; i < relays; ++i) {
    auto* addr = reply.add_addrlist();
    addr->set_ip(0x7F000001u + static_cast<uint32_t>(i));
    addr->set_port(8000 + i);
    addr->set_ipv6("fd00::" + std::to_string(i + 1));
  }
  reply.add_members()->set_memberid(3);
  reply.add_members()->set_memberid(5);
  reply.add_headsigns(257);
  reply.add_headsigns(2);
  reply.add_headsigns(-1);
  reply.set_encrypt_switch(2);
  reply.set_businessid(9);
  return reply;
}

// The order of the fields matters. The loop is built before the UI thread object that takes its
// address, and engine_ comes last, so it is built once the thread, the engine maker and the room
// exist and is destroyed before them.
class MeetingChannelLumoraImplTest : public testing::Test {
 protected:
  static constexpr uint32_t kOwnMember = 3;

  MeetingChannelLumoraImplTest()
      : ui_thread_(LumoraThread::UI, &loop_),
        engine_(IMeetingFactory::CreateMeetingEngine(kMeetingTypeLumora)) {}

  ~MeetingChannelLumoraImplTest() override {
    // The channel goes first, so that its destructor can still close an engine that a test left
    // open. After that the process-wide engine is dropped, or the next test would start with this
    // one's engine.
    engine_ = MeetingEngine();
    MeetingChannelLumoraImpl::ResetEngineForTesting();
  }

  // The unchecked downcast is right because the fixture asks the factory for kMeetingTypeLumora,
  // whose channel is this class. After a test has reset engine_.channel it returns null and must
  // not be used.
  MeetingChannelLumoraImpl* channel() { return static_cast<MeetingChannelLumoraImpl*>(engine_.channel.get()); }
  MeetingVideoRenderLumoraImpl* render() {
    return static_cast<MeetingVideoRenderLumoraImpl*>(engine_.render.get());
  }

  IMeetingChannel::QdxJoinConfig JoinConfig(int relays = 2) {
    // The builder fills in what the server's reply holds; the account, the ids and the proxy
    // settings are not part of it and are added by hand. Member 3, the own one, is also in the
    // reply's member list.
    IMeetingChannel::QdxJoinConfig config = MakeQdxJoinConfig(MakeReply(relays));
    config.account_id = 4001;
    config.own_member_id = kOwnMember;
    config.own_client_id = 0x7000000000000001ULL;
    config.ip_stack = 3;
    config.proxy_type = 3;
    config.proxy_host = "127.0.0.9";
    config.proxy_port = 1080;
    config.proxy_user = "user";
    config.proxy_password = "secret";
    return config;
  }

  // Starts the channel with the room's callbacks and joins.
  std::shared_ptr<FakeLiveConEngine> StartAndJoin(int relays = 2) {
    // EXPECT is used and not ASSERT, because a fatal gtest assertion can only stand in a function
    // that returns void. A failed start therefore does not stop here; callers see it in their own
    // checks.
    EXPECT_EQ(0, channel()->Startup(nullptr));
    channel()->SetCallback(&room_);
    engine_.video_device->SetCallback(&room_);
    EXPECT_EQ(0, channel()->Join(JoinConfig(relays)));
    return maker_.last();
  }

  // Lets thread 0 run what the engine's thread posted to it.
  void RunUiTasks(FakeLiveConEngine* engine) {
    // The flush has to come first: it lets the engine's thread finish its callbacks, and those
    // post the tasks to thread 0. With the order turned round, the loop could find nothing to do
    // and return before the tasks exist.
    engine->Flush();
    base::RunLoop().RunUntilIdle();
  }

  std::vector<std::string> EventNames() {
    std::vector<std::string> names;
    for (const auto& event : room_.events())
      names.push_back(event.name);
    return names;
  }

  base::MessageLoopForUI loop_;
  LumoraThreadImpl ui_thread_;
  FakeLiveConEngineMaker maker_;
  RecordingChannelRoom room_;
  MeetingEngine engine_;
};

// The settings differ from each other where they can, so that two swapped arguments of the
// engine's long open call would show up as wrong values.
TEST_F(MeetingChannelLumoraImplTest, JoinHandsTheReplyAndSettingsToTheEngine) {
  ScopedSwitches switches(lumora::OptionMap{{"enable_ipv6", "2"}});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  ASSERT_TRUE(engine);
  EXPECT_EQ(channel(), engine->log_writer());

  FakeLiveConEngine::OpenRecord open = engine->open_record();
  EXPECT_TRUE(engine->opened());
  EXPECT_EQ(4001u, open.account_id);
  EXPECT_EQ(kOwnMember, open.member_id);
  EXPECT_EQ(77u, open.room_id);
  EXPECT_EQ(0x1122334455667788ULL, open.room_key);
  EXPECT_EQ((std::vector<int>{3, 5}), open.member_ids);
  // headSigns 257, 2, -1: their low bytes.
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 255}), open.signatures);
  EXPECT_TRUE(open.encrypt);
  EXPECT_EQ(4, open.fixed_four);
  EXPECT_EQ(9u, open.business_id);
  EXPECT_FALSE(open.flag);
  EXPECT_EQ(0, open.work_mode);
  EXPECT_EQ(2, open.relays.count);
  EXPECT_EQ(2, open.relays.count_again);
  EXPECT_EQ(8001, open.relays.ports[1]);
  EXPECT_EQ(0x7F000002u, open.relays.ipv4[1]);
  EXPECT_STREQ("fd00::2", open.relays.ipv6[1]);
  // The reply has two relays, at index 0 and 1. The slot behind the last one must read zero and
  // not hold left-over memory.
  EXPECT_EQ(0, open.relays.ports[2]);

  EXPECT_EQ(3, open.channel.proxy_type);
  EXPECT_EQ("127.0.0.9", open.channel.proxy_host);
  EXPECT_EQ(1080, open.channel.proxy_port);
  EXPECT_EQ("user", open.channel.proxy_user);
  EXPECT_EQ("secret", open.channel.proxy_password);
  // This value comes from the enable_ipv6 switch set above, whereas ip_stack below comes from the
  // join config.
  EXPECT_EQ(2, open.channel.enable_ipv6);
  EXPECT_EQ(3, open.channel.ip_stack);

  // The id has bits set above the lower 32. Cut to 32 bits it would arrive as 1.
  EXPECT_EQ(0x7000000000000001ULL, engine->client_id());
  EXPECT_EQ(static_cast<size_t>(kEngineInfoSize), engine->engine_info().size());
  EXPECT_TRUE(channel()->IsOpen());
  EXPECT_EQ(kOwnMember, channel()->own_member_id());
}

// The cases tell a bit test from its near misses: 1 and 4 are non-zero but leave bit one clear,
// and 3 and 6 are not equal to 2 but have it set (6 is binary 110).
TEST(JoinConfigBuilderTest, EncryptionIsBitOneOfTheSwitch) {
  const struct {
    int32_t encrypt_switch;
    bool encrypt;
  } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, false}, {6, true}};
  for (const auto& c : cases) {
    meeting::voipsdk::cgi::pb::SCEnterVoiceRoomResp reply;
    reply.set_encrypt_switch(c.encrypt_switch);
    EXPECT_EQ(c.encrypt, MakeQdxJoinConfig(reply).encrypt) << c.encrypt_switch;
  }
}

TEST(JoinConfigBuilderTest, RelayPortsAreCutTo16Bits) {
  meeting::voipsdk::cgi::pb::SCEnterVoiceRoomResp reply;
  reply.add_addrlist()->set_port(70000);
  // 70000 is 65536 + 4464, so the port comes out as 4464. It is neither clamped to 65535 nor
  // refused.
  EXPECT_EQ(70000 & 0xFFFF, MakeQdxJoinConfig(reply).relay_addresses[0].port);
}

// The mode is compared as a whole string. "22" must not match although it starts with "2", and as
// a number it would even have bit one set, so this rule differs from the one for encrypt_switch.
TEST(JoinConfigBuilderTest, AvSdkRoomFromTheReply) {
  const struct {
    const char* encryption_mode;
    bool expected;
  } modes[] = {{"2", true}, {"1", false}, {"", false}, {"22", false}};
  for (const auto& mode : modes) {
    meeting::voipsdk::cgi::pb::RkvEnterMeetingInfo info;
    info.mutable_media_platform_info_meeting()->mutable_xinfo()->set_encryption_mode(mode.encryption_mode);
    EXPECT_EQ(mode.expected, MakeRkvJoinConfig(info).encryption_mode) << mode.encryption_mode;
  }

  meeting::voipsdk::cgi::pb::RkvEnterMeetingInfo info;
  info.set_creator_sdk_appid("1400000001");
  // The largest 64-bit unsigned number; a signed parse could not hold it.
  info.set_media_platform_tiny_id("18446744073709551615");
  info.set_openid("open");
  info.set_av_feature_switches(5);
  auto* platform = info.mutable_media_platform_info_meeting();
  platform->set_room_id("not a number");
  platform->set_auth_token("dG9rZW4=");
  platform->set_auth_token_type(35);
  platform->mutable_xinfo()->set_access_url("udp://127.0.0.5");
  IMeetingChannel::RkvJoinConfig config = MakeRkvJoinConfig(info);
  EXPECT_EQ(1400000001u, config.creator_app_id);
  EXPECT_EQ(18446744073709551615ULL, config.own_sdk_user_id);
  EXPECT_EQ(0u, config.sdk_room_id);
  EXPECT_EQ("token", config.token);
  EXPECT_EQ(35, config.token_type);
  EXPECT_EQ("open", config.open_id);
  EXPECT_EQ("udp://127.0.0.5", config.access_url);
  EXPECT_EQ(5u, config.feature_switches);

  // Text that cannot be decoded gives an empty token and is not passed on as it stands. Only this
  // field changes; the rest of the message is kept from above.
  platform->set_auth_token("***");
  EXPECT_EQ("", MakeRkvJoinConfig(info).token);
}

// Leading blanks and a sign are accepted, reading stops at the first character that is no digit,
// and text without a leading number gives 0. "-5" wraps round to 18446744073709551611. As all
// three ids are compared with that value, each must be 64 bits wide; a 32-bit app id would hold
// 4294967291.
TEST(JoinConfigBuilderTest, AvSdkIdsKeepTheirLeadingNumber) {
  const struct {
    const char* text;
    uint64_t value;
  } cases[] = {
      {"1400000001", 1400000001u},
      {" 42", 42u},
      {"+7", 7u},
      {"12abc", 12u},
      {"9 10", 9u},
      {"-5", static_cast<uint64_t>(-5LL)},
      {"abc", 0u},
      {"", 0u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    meeting::voipsdk::cgi::pb::RkvEnterMeetingInfo info;
    info.set_creator_sdk_appid(c.text);
    info.set_media_platform_tiny_id(c.text);
    info.mutable_media_platform_info_meeting()->set_room_id(c.text);
    const IMeetingChannel::RkvJoinConfig config = MakeRkvJoinConfig(info);
    EXPECT_EQ(c.value, config.creator_app_id);
    EXPECT_EQ(c.value, config.own_sdk_user_id);
    EXPECT_EQ(c.value, config.sdk_room_id);
  }
}

TEST_F(MeetingChannelLumoraImplTest, EngineInfoBlockWithoutSwitches) {
  ScopedSwitches switches({});
  const std::vector<uint8_t> expected = {
      1, 0, 0, 2, 32, 1, 15, 0, 6, 0, 0, 0, 144, 1, 4, 0, 0, 0, 60, 4,  // 0..19
      0, 0, 4, 0,                                                      // 20..23
      8, 0, 0, 1, 144, 0, 9, 0, 150, 0, 8, 0, 0, 1, 144, 0, 5, 0, 100, 0,  // 24..43
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                              // 44..55
      0, 3, 176, 1, 16, 0, 88, 2,                                      // 56..63
      0, 0, 0, 0,                                                      // howling mode
      0, 0, 0, 0,                                                      // Opus
      0, 0, 0, 0};                                                     // ability
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  // Comparing whole vectors checks the length as well as the bytes. The rows add up to 20 + 4 + 20
  // + 12 + 8 + 4 + 4 + 4 = 76, which is kEngineInfoSize, so a field that moves or grows fails
  // here.
  EXPECT_EQ(expected, engine->engine_info());
}

TEST_F(MeetingChannelLumoraImplTest, EngineInfoBlockFollowsTheSwitches) {
  ScopedSwitches switches({{"voip_enable_sr", "4"},
                           {"voip_enable_h265", "3"},
                           {"voip_chacha20", "2"},
                           {"voip_qos2", "2"},  // not the listed value
                           {"voip_enable_howlsupr", "3"},
                           {"voip_enable_opus_mac", "4"}});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  const std::vector<uint8_t> info = engine->engine_info();
  // Without switches the two bytes here are 4, 0, which read as 4. The offsets 64, 68 and 72 below
  // are the howling mode, Opus and ability fields named in the previous test's table.
  EXPECT_EQ(32768, ReadUint16(info, 22));
  EXPECT_EQ(3, ReadInt32(info, 64));
  EXPECT_EQ(1, info[68]);
  // The mask is 8197, three bits in all. A switch with a value that is not listed adds no bit, so
  // voip_qos2 leaves no trace.
  EXPECT_EQ(0x1 | 0x4 | 0x2000, ReadInt32(info, 72));
}

// A value out of range falls back to 0 and is not clamped to the nearest end: "7" gives 0, not 3.
// Text that is no number also ends at 0.
TEST(EngineSwitchTest, HowlingModeOutsideItsRangeIsZero) {
  const struct {
    const char* value;
    int32_t mode;
  } cases[] = {{"0", 0}, {"3", 3}, {"7", 0}, {"-1", 0}, {"x", 0}};
  for (const auto& c : cases) {
    ScopedSwitches switches(lumora::OptionMap{{"voip_enable_howlsupr", c.value}});
    EXPECT_EQ(c.mode, GetHowlingSuprMode()) << c.value;
  }
}

TEST_F(MeetingChannelLumoraImplTest, ARelayListLongerThanSixIsClamped) {
  ScopedSwitches switches({});
  IMeetingChannel::QdxJoinConfig config = JoinConfig(7);
  // Relay 1 gets an address longer than its slot. The slot holds 63 characters and the NUL, 64
  // bytes in all, so the last 7 of the 70 characters are lost.
  config.relay_addresses[1].ipv6 = std::string(70, 'a');
  ASSERT_EQ(0, channel()->Startup(nullptr));
  ASSERT_EQ(0, channel()->Join(config));
  FakeLiveConEngine::OpenRecord open = maker_.last()->open_record();
  // Both counts must be cut along with the lists, or a reader would go past the sixth slot. The
  // seventh relay, port 8006, is dropped.
  EXPECT_EQ(6, open.relays.count);
  EXPECT_EQ(6, open.relays.count_again);
  EXPECT_EQ(8005, open.relays.ports[5]);
  EXPECT_EQ(0x7F000006u, open.relays.ipv4[5]);
  EXPECT_STREQ("fd00::6", open.relays.ipv6[5]);
  // Cut to keep its NUL.
  EXPECT_EQ(std::string(63, 'a'), std::string(open.relays.ipv6[1]));
}

TEST_F(MeetingChannelLumoraImplTest, AppCommandsAfterOpen) {
  const struct {
    const char* noise_reduce;
    int command;
    std::vector<uint8_t> payload;
    int length;
  } cases[] = {
      {nullptr, kAppCmdNoiseReduceOff, {}, 0},
      {"0", kAppCmdNoiseReduceOff, {}, 0},
      {"2", kAppCmdNoiseReduceOn, {2, 0, 0, 0}, 4},
      {"258", kAppCmdNoiseReduceOn, {2, 1, 0, 0}, 4},
  };
  for (const auto& c : cases) {
    lumora::OptionMap options;
    if (c.noise_reduce)
      options["voip_noise_reduce_switch_mac"] = c.noise_reduce;
    ScopedSwitches switches(options);
    // Startup makes a new engine in each round, so the list read below holds this round's commands
    // and none of the earlier ones.
    std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
    std::vector<FakeLiveConEngine::AppCommand> commands = engine->app_commands();
    ASSERT_EQ(2u, commands.size());
    EXPECT_EQ(kAppCmdNetworkParams, commands[0].command);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 6, 6, 150}), commands[0].payload);
    EXPECT_EQ(5, commands[0].length);
    EXPECT_EQ(c.command, commands[1].command);
    EXPECT_EQ(c.payload, commands[1].payload);
    EXPECT_EQ(c.length, commands[1].length);
    // The off command has length 0 and must come with a null payload pointer, not with a pointer
    // to an empty buffer.
    EXPECT_EQ(c.length == 0, commands[1].null_payload);
    channel()->Leave();
  }
}

TEST_F(MeetingChannelLumoraImplTest, AbilitySwitchesGoOutByNameWithTheirValueBesideIt) {
  // A value far above the name's length must not become a read length.
  ScopedSwitches switches({{"ybq_voip_ability_b", "7"},
                           {"ybq_voip_ability_a", "1000000"},
                           {"ybq_voip_ability_c", "on"},
                           {"ybq_other", "1"}});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  std::vector<FakeLiveConEngine::AppCommand> commands = engine->app_commands();
  // Two abilities and the two usual commands. The ability switch with the value "on" is left out
  // because it is no number, and ybq_other because it lacks the prefix. The abilities go out
  // before the network parameters.
  ASSERT_EQ(4u, commands.size());

  const struct {
    const char* name;
    int32_t value;
  } expected[] = {{"ybq_voip_ability_a", 1000000}, {"ybq_voip_ability_b", 7}};
  for (size_t i = 0; i < 2; ++i) {
    const std::string name = expected[i].name;
    EXPECT_EQ(kAppCmdAbility, commands[i].command);
    // The payload is the name, its NUL and a four-byte value: 18 + 1 + 4 = 23 bytes for
    // ybq_voip_ability_a. The length is asserted before the payload is indexed, and it depends on
    // the name alone, never on the value 1000000.
    ASSERT_EQ(static_cast<int>(name.size() + 1 + 4), commands[i].length);
    const std::vector<uint8_t>& payload = commands[i].payload;
    EXPECT_EQ(name, std::string(payload.begin(), payload.begin() + name.size()));
    EXPECT_EQ(0, payload[name.size()]);
    EXPECT_EQ(expected[i].value, ReadInt32(payload, name.size() + 1));
  }
  EXPECT_EQ(kAppCmdNetworkParams, commands[2].command);
  EXPECT_EQ(kAppCmdNoiseReduceOff, commands[3].command);
}

TEST_F(MeetingChannelLumoraImplTest, JoinResultAndErrorReachThreadZero) {
  ScopedSwitches switches({});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  // The join result and the error are posted before the reports and still arrive after them. They
  // wait for thread 0's loop, which does not run until RunUntilIdle, while the reports go to the
  // room directly.
  engine->PostOpenSuccess(false);
  engine->PostError(-13);
  engine->PostToCallback([](MultiMediaComponent::ILiveConEngineCallback* callback) {
    callback->OnReportEngineRecv("recv", -1);
    callback->OnReportEngineSend("send");
    callback->OnReportChannel("chan");
  });
  engine->Flush();
  // The reports arrive at once on the engine's thread.
  EXPECT_EQ((std::vector<std::string>{"OnReportRecv", "OnReportSend", "OnReportChannel"}), EventNames());
  base::RunLoop().RunUntilIdle();

  std::vector<RecordingChannelRoom::Event> events = room_.events();
  ASSERT_EQ(5u, events.size());
  EXPECT_EQ(0xFFFFFFFFFFFFFFFFULL, events[0].value);  // sign-extended
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(events[i].on_ui_thread) << events[i].name;
    EXPECT_NE(base::PlatformThread::CurrentId(), events[i].thread);
  }
  EXPECT_EQ("OnJoinSuccess", events[3].name);
  EXPECT_EQ("OnError", events[4].name);
  EXPECT_EQ(static_cast<uint64_t>(-13), events[4].value);
  for (size_t i = 3; i < 5; ++i) {
    EXPECT_TRUE(events[i].on_ui_thread) << events[i].name;
    // The test body itself runs on thread 0, so its own thread id is the one to expect.
    EXPECT_EQ(base::PlatformThread::CurrentId(), events[i].thread);
  }
}

TEST_F(MeetingChannelLumoraImplTest, AJoinResultPostedAfterTheChannelIsGoneIsDropped) {
  ScopedSwitches switches({});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  engine->PostOpenSuccess(true);
  engine->Flush();  // the result waits on thread 0 now
  // The channel dies between the posting of the task and its run. The task holds a weak pointer,
  // which is null by the time the loop gets to it, so nothing is called on the dead channel. The
  // local engine pointer keeps the fake alive for the checks below.
  engine_.channel.reset();
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(room_.events().empty());
  // Gone without Leave: the engine was closed and no longer writes to it.
  EXPECT_EQ(1, engine->close_count());
  EXPECT_EQ(nullptr, engine->log_writer());
}

TEST_F(MeetingChannelLumoraImplTest, LeaveClosesTheEngineAndForgetsTheRoom) {
  ScopedSwitches switches({});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  EXPECT_EQ(0, channel()->OnMemberChanged({3, 5, 0x100000009ULL}, 2));
  // Puts a stream into the state map, so that the check for an empty map after Leave proves
  // something. It also causes the one room event that is expected further down.
  ASSERT_EQ(0, channel()->OnVideoStatusChange(5, true, false));
  EXPECT_EQ(0, channel()->Leave());
  EXPECT_EQ(1, engine->close_count());
  EXPECT_FALSE(channel()->IsOpen());
  EXPECT_EQ(MeetingChannelLumoraImpl::kNoMember, channel()->own_member_id());
  EXPECT_TRUE(channel()->member_ids().empty());
  EXPECT_TRUE(channel()->CopyStreamStates().empty());
  EXPECT_EQ(-1, channel()->OnMemberChanged({3}, 1));

  // A second Join reuses the engine; a result after Leave reaches no one.
  engine->PostOpenSuccess(false);
  RunUiTasks(engine.get());
  // This event dates from before Leave. An OnJoinSuccess beside it would mean that Leave had not
  // let go of the room.
  EXPECT_EQ((std::vector<std::string>{"OnCameraVideoReceived"}), EventNames());
  EXPECT_EQ(0, channel()->Join(JoinConfig()));
  // Join opens the engine that Startup made and makes none itself, so the count stays at 1 after
  // the second Join.
  EXPECT_EQ(1, maker_.made());
}

TEST_F(MeetingChannelLumoraImplTest, MemberChangesNeedAnOpenChannel) {
  ScopedSwitches switches({});
  EXPECT_EQ(-1, channel()->OnMemberChanged({1, 2}, 1));
  // A refused change must also leave the stored list alone; otherwise members could be listed for
  // a room that is not open.
  EXPECT_TRUE(channel()->member_ids().empty());
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  EXPECT_EQ(0, channel()->OnMemberChanged({3, 0x100000009ULL}, 4));
  EXPECT_EQ((std::vector<uint64_t>{3, 0x100000009ULL}), channel()->member_ids());
  ASSERT_EQ(1u, engine->member_changes().size());
  // The engine takes member ids as int, so 0x100000009 reaches it as its low 32 bits, 9, while the
  // channel keeps the full id in its own list.
  EXPECT_EQ((std::vector<int>{3, 9}), engine->member_changes()[0]);
}

TEST_F(MeetingChannelLumoraImplTest, VideoStatusChanges) {
  ScopedSwitches switches({});
  StartAndJoin();
  // The rows run in order on one open channel, so the states add up. Stream names are made of
  // "sub-" for a screen, then "video-out" for the own member or "video-in-" and the id for others.
  // The ignored rows still return 0: being ignored is not an error.
  const struct {
    uint64_t member_id;
    bool is_start;
    bool is_screen;
    const char* event;       // null: ignored
    const char* stream_id;
  } cases[] = {
      {0x80000000ULL, true, false, nullptr, nullptr},       // negative as a member id
      {0xFFFFFFFFULL, true, true, nullptr, nullptr},
      {kOwnMember, true, false, nullptr, nullptr},          // own camera: not a remote stream
      {kOwnMember, true, true, "OnScreenVideoReceived", "sub-video-out"},
      {9, true, false, "OnCameraVideoReceived", "video-in-9"},
      {9, false, false, "OnCameraVideoPaused", "video-in-9"},
      {9, false, true, "OnScreenVideoPaused", "sub-video-in-9"},
  };
  size_t seen = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(0, channel()->OnVideoStatusChange(c.member_id, c.is_start, c.is_screen));
    std::vector<RecordingChannelRoom::Event> events = room_.events();
    if (!c.event) {
      EXPECT_EQ(seen, events.size()) << c.member_id;
      continue;
    }
    // The counter goes up by one for each row that has an event, so both a missing and a doubled
    // callback fail here.
    ASSERT_EQ(++seen, events.size());
    EXPECT_EQ(c.event, events.back().name);
    EXPECT_EQ(c.stream_id, events.back().text);
    EXPECT_EQ(c.member_id, events.back().value);
    EXPECT_TRUE(events.back().on_ui_thread);
    if (std::string(c.event) == "OnScreenVideoReceived") {
      EXPECT_TRUE(channel()->remote_screen_active());
    }
  }
  EXPECT_FALSE(channel()->remote_screen_active());
  const std::map<std::string, bool> states = channel()->CopyStreamStates();
  // A stopped stream stays in the map as false, even member 9's screen, which was never started.
  // The ignored rows leave no entry at all.
  EXPECT_EQ((std::map<std::string, bool>{{"sub-video-out", true}, {"video-in-9", false}, {"sub-video-in-9", false}}),
            states);
}

TEST_F(MeetingChannelLumoraImplTest, QosReportOnlyWhileOpen) {
  ScopedSwitches switches({});
  void* data = nullptr;
  int length = 0;
  EXPECT_EQ(-1, channel()->GetQosReportForWin(&data, &length));
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  engine->SetQosReport("quality");
  ASSERT_EQ(0, channel()->GetQosReportForWin(&data, &length));
  // The string is built from the pointer and the length, so the report needs no NUL at its end and
  // may contain one.
  EXPECT_EQ("quality", std::string(static_cast<const char*>(data), length));
  std::string report;
  // This report fails even on an open channel; GetQosReportForWin above is the one that delivers.
  EXPECT_EQ(-1, channel()->GetPbQosReport(report, report));
}

TEST_F(MeetingChannelLumoraImplTest, WithoutAnEngineLibraryNothingOpens) {
  // Takes away the maker, so Startup has no means to make an engine. Join must then fail without
  // touching a null engine, and Leave must still return 0 with nothing to close.
  MultiMediaComponent::SetLiveConEngineMaker(nullptr);
  EXPECT_EQ(-1, channel()->Startup(nullptr));
  EXPECT_EQ(-1, channel()->Join(JoinConfig()));
  EXPECT_FALSE(channel()->IsOpen());
  EXPECT_EQ(0, channel()->Leave());
}

TEST_F(MeetingChannelLumoraImplTest, JoinRefusesAnotherEnginesConfig) {
  ASSERT_EQ(0, channel()->Startup(nullptr));
  // Both config types reach Join through their common base, so the channel has to tell them apart
  // at run time. It must refuse before it opens anything, which the engine's own flag confirms.
  IMeetingChannel::RkvJoinConfig config;
  EXPECT_EQ(-1, channel()->Join(config));
  EXPECT_FALSE(maker_.last()->opened());
}

// A 640 × 480 test picture: four coloured quarters.
std::vector<uint8_t> QuartersFrame(int width, int height) {
  // I420 layout: a full-size Y plane, then U and V at half the width and height. For 640 × 480
  // that is 307200 + 76800 + 76800 = 460800 bytes, with U at 307200 and V at 384000. Width and
  // height must be even, or the planes would not fill the buffer exactly.
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3 / 2);
  uint8_t* y = frame.data();
  uint8_t* u = y + width * height;
  uint8_t* v = u + (width / 2) * (height / 2);
  // Y, U, V of red, green, blue and white.
  const uint8_t colours[4][3] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {235, 128, 128}};
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      // The two comparisons give 0 or 1, so the index is 0 for the top left, 1 for the top right,
      // 2 for the bottom left and 3 for the bottom right.
      const uint8_t* colour = colours[(row >= height / 2) * 2 + (col >= width / 2)];
      y[row * width + col] = colour[0];
      // One U and one V sample serve a block of 2 × 2 pixels, so they are written once per block,
      // at its even row and column.
      if (row % 2 == 0 && col % 2 == 0) {
        u[(row / 2) * (width / 2) + col / 2] = colour[1];
        v[(row / 2) * (width / 2) + col / 2] = colour[2];
      }
    }
  }
  return frame;
}

TEST_F(MeetingChannelLumoraImplTest, RemoteFramesAreDrawnInTheirStreamsView) {
  ScopedSwitches switches({});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  std::shared_ptr<IMeetingVideoRender::VideoRenerView> record = render()->CreateRenderView("video-in-5");
  render()->CreateRenderView("sub-video-in-5");
  render()->CreateRenderView("video-out");
  QvxOpenGLView* camera = render()->GetView("video-in-5");
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera, record->widget());

  // The last two arguments are the member and the frame type: 0 is a camera and 8 a screen.
  // Together with the own member id they select the view, and each frame has its own size so that
  // a frame in the wrong view is noticed.
  engine->PostFrame(QuartersFrame(640, 480), 640, 480, 5, 0);
  engine->PostFrame(QuartersFrame(64, 48), 64, 48, 5, 8);           // screen
  engine->PostFrame(QuartersFrame(32, 16), 32, 16, kOwnMember, 0);  // own
  engine->PostFrame(QuartersFrame(16, 16), 16, 16, 6, 0);           // no view
  RunUiTasks(engine.get());

  const struct {
    const char* stream;
    uint32_t width;
    uint32_t height;
  } cases[] = {{"video-in-5", 640, 480}, {"sub-video-in-5", 64, 48}, {"video-out", 32, 16}};
  for (const auto& c : cases) {
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> stored = render()->GetView(c.stream)->CopyLastFrame(&width, &height);
    EXPECT_EQ(c.width, width) << c.stream;
    EXPECT_EQ(c.height, height) << c.stream;
    // The quarters keep their bytes.
    EXPECT_EQ(QuartersFrame(static_cast<int>(c.width), static_cast<int>(c.height)), stored) << c.stream;
  }
  // One request for one camera frame: the screen frame of the same member and the frame of member
  // 6 did not end up in this view.
  EXPECT_EQ(1, camera->redraw_requests());
}

TEST_F(MeetingChannelLumoraImplTest, FramesWithoutASizeAreDropped) {
  ScopedSwitches switches({});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  render()->CreateRenderView("video-in-5");
  const std::vector<uint8_t> frame(64, 0);
  engine->PostToCallback([&frame](MultiMediaComponent::ILiveConEngineCallback* callback) {
    // The size argument packs the two dimensions into its upper and lower 16 bits; 8 by 8 would be
    // 524296. The first two calls leave one half zero. In the third, -1 sets all bits, so a test
    // for zero alone would let it through. The fourth has a good size but no frame.
    callback->EventNotify_MP(reinterpret_cast<long>(frame.data()), 8 << 16, 5, 0, 0, 0);
    callback->EventNotify_MP(reinterpret_cast<long>(frame.data()), 8, 5, 0, 0, 0);
    callback->EventNotify_MP(reinterpret_cast<long>(frame.data()), -1, 5, 0, 0, 0);
    callback->EventNotify_MP(0, (8 << 16) | 8, 5, 0, 0, 0);
  });
  // The posted function refers to the local frame, so it must have run before the test returns.
  // The flush inside this call sees to that.
  RunUiTasks(engine.get());
  EXPECT_EQ(0, render()->GetView("video-in-5")->redraw_requests());
}

// The audio thread reads the engine and the open flag while thread 0
// replaces, opens and closes the engine (run under TSan).
TEST_F(MeetingChannelLumoraImplTest, AudioThreadsReadTheEngineWhileItChanges) {
  ScopedSwitches switches({});
  auto* audio = static_cast<MeetingAudioDeviceLumoraImpl*>(engine_.audio_device.get());
  std::atomic<bool> stop{false};
  std::atomic<int> pulls{0};
  std::thread playout([&] {
    std::vector<uint8_t> buffer(640);
    while (!stop.load()) {
      // Leave closes the engine with this same lock held, so the engine cannot be closed between
      // the check of the open flag and the end of GetAudioData.
      std::lock_guard<std::mutex> hold(audio->play_lock());
      // The local shared pointer keeps this engine alive through the pull, even when Startup on
      // thread 0 puts a new one in its place meanwhile.
      std::shared_ptr<MultiMediaComponent::ILiveConEngine> engine = MeetingChannelLumoraImpl::GetEngine();
      if (channel()->IsOpen() && engine) {
        engine->GetAudioData(buffer.data(), static_cast<uint16_t>(buffer.size()));
        // The value is not used. The read is there so that it runs alongside Join and Leave, which
        // write the id.
        channel()->own_member_id();
        ++pulls;
      }
    }
  });
  for (int round = 0; round < 20; ++round) {
    StartAndJoin();
    std::this_thread::yield();
    channel()->Leave();
  }
  stop = true;
  // The thread works on locals of this test and on the fixture's channel, so it has to end before
  // either goes away.
  playout.join();
  // Each of the 20 Startup calls makes a new engine, so the playout thread has met replaced
  // engines and not just reopened ones.
  EXPECT_EQ(20, maker_.made());
}

// The pull road: no frame source asks in this program, but a delegate
// call must answer as the render object expects.
TEST_F(MeetingChannelLumoraImplTest, PulledFramesFollowTheStreamStates) {
  ScopedSwitches switches({});
  EXPECT_EQ(nullptr, channel()->GetVideoFrame("video-in-5"));  // not open
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  EXPECT_EQ(nullptr, channel()->GetVideoFrame("video-out"));   // no camera here
  EXPECT_EQ(nullptr, channel()->GetVideoFrame("video-in-5"));  // the engine has none

  // A 4 × 4 I420 picture takes 16 + 4 + 4 = 24 bytes. It is marked as a screen of member 5, while
  // the call below asks for that member's camera.
  engine->SetVideoData(std::vector<uint8_t>(24, 7), 4, 4, 5, 8);
  std::shared_ptr<IVideoRender::Frame> frame = channel()->GetVideoFrame("video-in-5");
  ASSERT_TRUE(frame);
  EXPECT_EQ(0, engine->video_request_type());
  // Named after what the engine handed out: a screen of member 5.
  EXPECT_EQ("sub-video-in-5", frame->stream_id);
  EXPECT_EQ(4, frame->width);
  EXPECT_EQ(4, frame->height);
  EXPECT_EQ(std::vector<uint8_t>(24, 7), frame->data);
  EXPECT_GT(frame->time_stamp, 1600000000);

  channel()->GetVideoFrame("sub-video-out");
  // The request type follows the stream asked for: 1 for a "sub-" stream, 0 for a camera as above.
  // The frame returned here does not matter.
  EXPECT_EQ(1, engine->video_request_type());

  channel()->OnVideoStatusChange(5, false, false);
  // The fake still has its picture, so the null comes from the recorded stopped state and not from
  // a lack of data.
  EXPECT_EQ(nullptr, channel()->GetVideoFrame("video-in-5"));  // stopped
}

TEST_F(MeetingChannelLumoraImplTest, DeviceChangesReachTheDeviceCallbacks) {
  // Neither Startup nor Join has run: device changes do not depend on an open channel. With no
  // callback set on the video device the change is dropped quietly.
  channel()->OnVideoCameraChange(L"", true);
  EXPECT_TRUE(room_.events().empty());
  engine_.video_device->SetCallback(&room_);
  channel()->OnVideoCameraChange(L"", true);
  EXPECT_EQ((std::vector<std::string>{"OnCameraDeviceChanged"}), EventNames());
  channel()->OnAudioPlayerChange(L"", true);  // no audio callback: nothing
  EXPECT_EQ(1u, room_.events().size());
}

TEST_F(MeetingChannelLumoraImplTest, ALeftOverJoinWithoutItsOwnStartupIsClosedAtTheEnd) {
  ScopedSwitches switches({});
  std::shared_ptr<FakeLiveConEngine> engine = StartAndJoin();
  channel()->Leave();
  // Another room's channel reuses the process-wide engine.
  MeetingEngine second = IMeetingFactory::CreateMeetingEngine(kMeetingTypeLumora);
  // This channel opens the engine without having started it. Its destructor must therefore find
  // the engine by what it opened and not by what it started.
  ASSERT_EQ(0, second.channel->Join(JoinConfig()));
  second.channel->SetCallback(&room_);
  // Destroys the second channel without a Leave. The first close came from the first channel's
  // Leave and the second one comes from here, which makes 2.
  second = MeetingEngine();
  EXPECT_EQ(2, engine->close_count());
  engine->PostOpenSuccess(false);
  RunUiTasks(engine.get());
  EXPECT_TRUE(room_.events().empty());
}

TEST(CpuUsageTest, CountsTheProcesssOwnWork) {
  // Also sets the starting point: the next sample covers the time since this call, so the clocks
  // below are read right after it.
  EXPECT_GE(GetCpuUsage(), 0);
  // Keep one core busy until this process has done 300 ms of work, however
  // long a busy machine takes to grant it; the share since the last sample
  // is that work over the time it took, as the process's own clocks see it.
  const auto process_seconds = [] {
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
  };
  const auto wall_start = std::chrono::steady_clock::now();
  const double cpu_start = process_seconds();
  const auto deadline = base::test::DeadlineFromNow();
  // Volatile keeps the compiler from removing a loop whose result nobody uses.
  volatile uint64_t spin = 0;
  while (process_seconds() - cpu_start < 0.3 && std::chrono::steady_clock::now() < deadline)
    spin = spin + 1;
  // Sampled before the clocks are read again, so that the measured span and the sampled one end at
  // nearly the same moment.
  const int32_t busy = GetCpuUsage();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  const double expected = (process_seconds() - cpu_start) / wall * 100;
  // The loop also ends at the deadline. This tells a machine that granted too little time from a
  // wrong result of the sampler.
  ASSERT_GE(process_seconds() - cpu_start, 0.3) << "no 300 ms of work in " << wall << " s";
  EXPECT_GT(busy, 0);
  // The kernel counts in ticks of 10 ms: a few points either way.
  EXPECT_NEAR(expected, busy, std::max(5.0, expected * 0.25)) << "over " << wall << " s";
  // The share counts all cores together and may exceed 100: with 4 hardware threads the limit is
  // 400.
  EXPECT_LE(busy, 100 * static_cast<int32_t>(std::thread::hardware_concurrency()));
}

}  // namespace
}  // namespace imeeting
