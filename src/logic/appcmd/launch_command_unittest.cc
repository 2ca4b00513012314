/*
 * Tests how launch command text is decoded and how the decoded message is written for the log.
 * Full commands are encoded by protoc and OpenSSL, so a mistake shared by the program's own
 * encoder and decoder would not cancel out. The refusal tests capture the log and expect exactly
 * one error line per input. Status variables start with a value other than the expected one, which
 * proves that DecodeLaunchCommand() wrote them.
 */
#include "logic/appcmd/launch_command.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "base/logging.h"
#include "common/test/log_capture_test_util.h"
#include "login/auth/test/crypto_test_support.h"
#include "meeting_model.pb.h"

namespace appcmd {
namespace {

// Standard Base64 from OpenSSL, so that the decoder under test is checked
// against an encoder of its own.
std::string EncodeBase64(const std::string& bytes) {
  // Four characters for every three bytes begun, plus the NUL that EVP_EncodeBlock() appends: 4
  // bytes need 4 * 2 + 1 = 9. The returned count leaves the NUL out, so resize() trims the string
  // to 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(
      reinterpret_cast<unsigned char*>(&out[0]),
      reinterpret_cast<const unsigned char*>(bytes.data()),
      static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

class LaunchCommandTest : public testing::Test {
 protected:
  // Runs protoc as the main client's side would produce a command: the text
  // form of |type| in, its serialized bytes out.
  std::string EncodeWithProtoc(const std::string& type,
                               const std::string& text_form) {
    const std::string proto_dir = LUMORA_APPCMD_PROTO_DIR;
    const crypto_test::ToolResult result = crypto_test::RunTool(
        {LUMORA_PROTOC_PATH, "--encode=" + type, "--proto_path=" + proto_dir,
         proto_dir + "/voip_app.proto"},
        text_form);
    // A failed run is recorded here with the tool's error text and yields an empty string. The
    // test itself goes on, so a caller that cannot work with empty bytes has to check for them.
    EXPECT_EQ(0, result.exit_code) << result.err;
    return result.exit_code == 0 ? result.out : std::string();
  }
};

// A command as the main client sends it. The meeting ticket holds a
// PVMergeCreateMsg {createvid: 7, buff: PVMergeSdkBuff {serverGroupId: "g1",
// roomid: 42}}.
constexpr char kCommandText[] = R"pb(
  cmd_type: 0
  meeting_info {
    meeting_id: 1234567890123
    meeting_type: 1
    enter_type: 3
    topic: "Weekly sync \345\221\250\344\274\232"
    conversation_id: "conv-42"
    sdkbuffer: "\020\007\032\006\022\002g1 *"
    vid_list: 11
    vid_list: 12
    vid_list: 11
    hcv_idlist: 7881299347898369
    open_video: true
    default_video_mode: 1
    creator_id: 11
    force_use_add: false
  }
  sender_info { vid: 11 name: "Alice" }
  proxy_info {
    server: "proxy.local"
    port: 8080
    username: "proxy-user"
    password: "s3cret-pass"
    type: 3
  }
  config {
    is_public_ver: 1
    language: 2
    docker_name: "test-docker"
    is_debug_mode: true
  }
)pb";

// Presence matters as well as value: cmd_type 0 and force_use_add false were sent and must read as
// set, while room_id and jsapi_params were not sent and must read as absent.
TEST_F(LaunchCommandTest, DecodesCommandEncodedByTheMainClientSide) {
  const std::string bytes = EncodeWithProtoc("voipapp.CmdInfo", kCommandText);
  ASSERT_FALSE(bytes.empty());

  ScopedLogCapture log;
  LaunchCommandStatus status = LaunchCommandStatus::kNotBase64;
  const voipapp::CmdInfo command =
      DecodeLaunchCommand(EncodeBase64(bytes), &status);
  EXPECT_EQ(LaunchCommandStatus::kOk, status);
  EXPECT_TRUE(log.lines().empty());

  EXPECT_TRUE(command.has_cmd_type());
  EXPECT_EQ(0u, command.cmd_type());
  const voipapp::MeetingInfo& meeting = command.meeting_info();
  EXPECT_EQ(1234567890123u, meeting.meeting_id());
  EXPECT_EQ(1u, meeting.meeting_type());
  EXPECT_EQ(3u, meeting.enter_type());
  EXPECT_EQ("Weekly sync \xe5\x91\xa8\xe4\xbc\x9a", meeting.topic());
  EXPECT_EQ("conv-42", meeting.conversation_id());
  EXPECT_FALSE(meeting.has_room_id());
  // A repeated field keeps its order and its duplicates, so 11 appears twice.
  EXPECT_EQ((std::vector<uint64_t>{11, 12, 11}),
            std::vector<uint64_t>(meeting.vid_list().begin(),
                                  meeting.vid_list().end()));
  ASSERT_EQ(1, meeting.hcv_idlist_size());
  EXPECT_EQ(7881299347898369u, meeting.hcv_idlist(0));
  EXPECT_TRUE(meeting.open_video());
  EXPECT_EQ(1u, meeting.default_video_mode());
  EXPECT_EQ(11u, meeting.creator_id());
  EXPECT_TRUE(meeting.has_force_use_add());
  EXPECT_FALSE(meeting.force_use_add());
  EXPECT_FALSE(meeting.has_jsapi_params());

  EXPECT_EQ(11u, command.sender_info().vid());
  EXPECT_EQ("Alice", command.sender_info().name());

  const voipapp::NetworkProxyInfo& proxy = command.proxy_info();
  EXPECT_EQ("proxy.local", proxy.server());
  EXPECT_EQ(8080u, proxy.port());
  EXPECT_EQ("proxy-user", proxy.username());
  EXPECT_EQ("s3cret-pass", proxy.password());
  EXPECT_EQ(3u, proxy.type());

  EXPECT_EQ(1u, command.config().is_public_ver());
  EXPECT_EQ(2u, command.config().language());
  EXPECT_EQ("test-docker", command.config().docker_name());
  EXPECT_TRUE(command.config().has_is_debug_mode());
  EXPECT_TRUE(command.config().is_debug_mode());

  // The ticket road: meeting ticket, then room ticket.
  meeting::model::pb::PVMergeCreateMsg ticket;
  ASSERT_TRUE(ticket.ParseFromString(meeting.sdkbuffer()));
  EXPECT_EQ(7u, ticket.createvid());
  meeting::model::pb::PVMergeSdkBuff room;
  ASSERT_TRUE(room.ParseFromString(ticket.buff()));
  EXPECT_EQ("g1", room.servergroupid());
  EXPECT_EQ(42, room.roomid());
  // Unset in the ticket, so the getter returns the field's default of 1.
  EXPECT_FALSE(room.has_sdkenginesubtype());
  EXPECT_EQ(1, room.sdkenginesubtype());
}

// Reserializing the decoded message must give back the bytes in the table. CKwC decodes to 08 ac
// 02, field 1 holding the two-byte varint 0x2c + 2 * 128 = 300. CAESAA== ends in 12 00, an empty
// sub-message whose presence has to survive.
TEST_F(LaunchCommandTest, DecodesEveryPaddingForm) {
  struct Case {
    const char* text;
    const char* hex_bytes;
  };
  const Case cases[] = {
      {"", ""},                // An empty command.
      {"CAE=", "0801"},        // One padding character.
      {"CKwC", "08ac02"},      // No padding.
      {"CAESAA==", "08011200"},  // Two padding characters.
  };
  ScopedLogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LaunchCommandStatus status = LaunchCommandStatus::kNotBase64;
    const voipapp::CmdInfo command = DecodeLaunchCommand(c.text, &status);
    EXPECT_EQ(LaunchCommandStatus::kOk, status);
    std::string hex;
    // An unsigned char keeps bytes from 0x80 up positive, so byte >> 4 stays within kDigits: 0xac
    // gives 10, the digit a.
    for (unsigned char byte : command.SerializeAsString()) {
      static const char kDigits[] = "0123456789abcdef";
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
    EXPECT_EQ(c.hex_bytes, hex);
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(LaunchCommandTest, RefusesTextThatIsNotBase64) {
  // Built from a command with a password, so that the log can be checked
  // for it.
  voipapp::CmdInfo with_password;
  with_password.set_cmd_type(0);
  with_password.mutable_proxy_info()->set_password("s3cret-pass");
  const std::string valid = EncodeBase64(with_password.SerializeAsString());
  ASSERT_EQ(0u, valid.size() % 4);
  ASSERT_EQ('=', valid.back());  // So that the padding cases below are padded.

  // The blank replaces the first character instead of being inserted, so the length stays a
  // multiple of four and only the alphabet is wrong. CAF= differs from CAE= just in the two spare
  // bits of its last character; both decode to the same two bytes, but encoding those again gives
  // CAE=, and the comparison in the decoder fails. The explicit length of 4 keeps the NUL inside
  // its string.
  const std::string cases[] = {
      valid.substr(0, valid.size() - 1),  // Not a multiple of four.
      valid + "\n",                       // Trailing line break.
      " " + valid.substr(1),              // Blank inside.
      valid + "CAE=",                     // Padding before the end.
      "CA==CAE=",                         // Padding in an inner quantum.
      "C===",                             // Too much padding.
      "====",
      "CA=E",                             // Data after padding.
      "CAF=",                             // Bits set past the last byte.
      "CAESAB==",
      "CK-C",                             // URL-safe alphabet.
      "CK_C",
      std::string("CA\0=", 4),
      "CA\xc3\xa9",                       // Not ASCII.
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    ScopedLogCapture log;
    LaunchCommandStatus status = LaunchCommandStatus::kOk;
    const voipapp::CmdInfo command = DecodeLaunchCommand(text, &status);
    EXPECT_EQ(LaunchCommandStatus::kNotBase64, status);
    EXPECT_EQ(0u, command.ByteSizeLong());
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_EQ(logging::LOG_ERROR, log.lines()[0].severity);
    // An exact match, so no part of the refused text can have been logged along with the message.
    EXPECT_EQ("failed to base64 decode", log.lines()[0].message);
  }
}

TEST_F(LaunchCommandTest, RefusesBytesThatAreNotACommand) {
  voipapp::CmdInfo prefix;
  prefix.set_cmd_type(1);
  prefix.mutable_proxy_info()->set_password("s3cret-pass");
  // A meeting_info that claims ten bytes and holds two.
  const std::string truncated =
      prefix.SerializeAsString() + std::string("\x12\x0a\x08\x01", 4);

  struct Case {
    const char* name;
    std::string bytes;
    bool keeps_prefix;
  };
  // A tag byte is the field number times 8 plus the wire type: 0x0c is field 1 with type 4, an
  // end-group, and 0x0f is field 1 with the undefined type 7. The plain text fails much like 0x0c:
  // its M and second A read as tags of fixed-width fields that take up the next 4 and 8 bytes, and
  // the T (0x54) is then an end-group for field 10.
  const Case cases[] = {
      {"varint that never ends", std::string(4, '\xff'), false},
      {"field number 0", std::string("\x00\x01", 2), false},
      {"end of a group never started", "\x0c", false},
      {"wire type 7", "\x0f", false},
      {"text", "MAC_LAUNCH_MEETING_INFO", false},
      {"truncated sub-message", truncated, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture log;
    LaunchCommandStatus status = LaunchCommandStatus::kOk;
    const voipapp::CmdInfo command =
        DecodeLaunchCommand(EncodeBase64(c.bytes), &status);
    EXPECT_EQ(LaunchCommandStatus::kNotCmdInfo, status);
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_EQ(logging::LOG_ERROR, log.lines()[0].severity);
    // With position 0, rfind() can match at the start only, so this is a prefix test that leaves
    // the type name after it open.
    EXPECT_EQ(0u, log.lines()[0].message.rfind("failed to deserialize ", 0))
        << log.lines()[0].message;
    EXPECT_EQ(std::string::npos, log.lines()[0].message.find("s3cret"));
    if (c.keeps_prefix) {
      // What the parser read before it stopped stays.
      EXPECT_EQ(1u, command.cmd_type());
      EXPECT_EQ("s3cret-pass", command.proxy_info().password());
    }
  }
}

TEST_F(LaunchCommandTest, LogTextLeavesOutCredentialsAndTicket) {
  const std::string bytes = EncodeWithProtoc("voipapp.CmdInfo", kCommandText);
  const voipapp::CmdInfo command = DecodeLaunchCommand(EncodeBase64(bytes));
  ASSERT_EQ("s3cret-pass", command.proxy_info().password());

  // The field names must be missing too, because the credentials are cleared rather than masked.
  // Clearing works on a copy, which the last three checks confirm.
  const std::string text = LaunchCommandLogText(command);
  EXPECT_EQ(std::string::npos, text.find("s3cret")) << text;
  EXPECT_EQ(std::string::npos, text.find("password")) << text;
  EXPECT_EQ(std::string::npos, text.find("proxy-user")) << text;
  EXPECT_EQ(std::string::npos, text.find("username")) << text;
  // The ticket shows as its length only: none of its bytes are printed.
  EXPECT_NE(std::string::npos, text.find("sdkbuffer: <10 bytes>")) << text;
  EXPECT_EQ(std::string::npos, text.find("g1")) << text;
  // TextFormat would write the ticket's byte 0x12 as the escape \022.
  EXPECT_EQ(std::string::npos, text.find("\\022")) << text;
  EXPECT_EQ(std::string::npos, text.find('\n')) << text;
  // The rest stays.
  EXPECT_NE(std::string::npos, text.find("server: \"proxy.local\"")) << text;
  EXPECT_NE(std::string::npos, text.find("port: 8080")) << text;
  EXPECT_NE(std::string::npos, text.find("type: 3")) << text;
  EXPECT_NE(std::string::npos, text.find("meeting_id: 1234567890123")) << text;
  EXPECT_NE(std::string::npos, text.find("docker_name: \"test-docker\""))
      << text;

  // The command itself keeps everything.
  EXPECT_EQ("proxy-user", command.proxy_info().username());
  EXPECT_EQ("s3cret-pass", command.proxy_info().password());
  EXPECT_EQ(10u, command.meeting_info().sdkbuffer().size());
}

// This command has no proxy_info, and none may show up: calling mutable_proxy_info() without the
// has_proxy_info() test would create one and print an empty block.
TEST_F(LaunchCommandTest, LogTextAddsNothingTheCommandLacks) {
  voipapp::CmdInfo command;
  command.set_cmd_type(0);
  command.mutable_sender_info()->set_vid(11);
  // The zero is printed because cmd_type was set explicitly.
  EXPECT_EQ("cmd_type: 0 sender_info { vid: 11 }",
            LaunchCommandLogText(command));

  // A present but empty ticket still shows as a length.
  command.mutable_meeting_info()->set_sdkbuffer("");
  EXPECT_EQ("cmd_type: 0 meeting_info { sdkbuffer: <0 bytes> } "
            "sender_info { vid: 11 }",
            LaunchCommandLogText(command));
}

}  // namespace
}  // namespace appcmd
