// libFuzzer target: a CGI answer as libcurl delivers it. The header block
// goes line by line through the libcurl connection's header reader and its
// header list; the body, with that list, goes to a CGI task's answer
// reader (the header scan, the framing reader and the inflation of a
// compressed body), as the libcurl pool hands a finished answer over.
//
// Input: a selector byte, then the header block up to its empty line, then
// the body. Selector bit 0: the clear mode, where the body is "[head
// length, 2 bytes big-endian][head][body]" before sealing, and the target
// seals it under the task's keys (setting the head's bodylen when it
// parses) so that inputs get past the decipherment; bit 1, in the clear
// mode: the target compresses the body and marks the head compressed;
// bit 2: the status was outside 200-299.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "common/utility/zlib_util.h"
#include "login/auth/aes_envelope.h"
#include "login/auth/qdx_body_parser.h"
#include "login/auth/qdxcgi.pb.h"
#include "network/curl_connection.h"
#include "protocol/task/simple_protocol_task2.h"
#include "protocol/task/task_login_session.h"

namespace {

const char kHkey[] = "0123456789abcdef";
const char kSk2[] = "fedcba9876543210";

// Hands out the keys at once, as a logged-in session does.
class KeyedSession final : public TaskLoginSession {
 public:
  void RequestLoginKeys(bool, const KeysCallback& callback) override {
    lumora::LoginKeys keys;
    keys.set_vid(1234);
    keys.set_hkey(kHkey);
    keys.set_sk2(kSk2);
    keys.set_device_id("device");
    callback.Run(AuthError(), keys, CPlx_Jvk::UserInfo());
  }
  void Cancel(int, const std::string&, int, int, bool) override {}

 private:
  ~KeyedSession() override = default;
};

using Task = protocol::SimpleProtocolTask2<protocol::SimpleProtocolTask2CallbackTraitsDefault>;

void Ignore(Task*, int) {}
void IgnoreSend() {}

bool Seal(const std::string& key, const std::string& plain, std::string* out) {
  unsigned char* sealed = nullptr;
  uint32_t length = 0;
  const int rc = AesEnvelope::Encrypt(reinterpret_cast<const unsigned char*>(key.data()),
                                      reinterpret_cast<const unsigned char*>(plain.data()),
                                      static_cast<uint32_t>(plain.size()), &sealed, &length,
                                      AesEnvelope::kOptionsAll);
  if (rc == AesEnvelope::kOk)
    out->assign(reinterpret_cast<const char*>(sealed), length);
  free(sealed);
  return rc == AesEnvelope::kOk;
}

void AppendBigEndian32(uint32_t value, std::string* out) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<char>(value >> shift));
}

// The clear mode's body, framed and sealed as the server sends it; false
// when it cannot be made.
bool FrameClearBody(const std::string& clear, bool compress, std::string* out) {
  if (clear.size() < 2)
    return false;
  const size_t head_length =
      std::min<size_t>((static_cast<uint8_t>(clear[0]) << 8) | static_cast<uint8_t>(clear[1]),
                       clear.size() - 2);
  std::string head_plain = clear.substr(2, head_length);
  std::string body_plain = clear.substr(2 + head_length);
  if (compress && !ZlibCompress(body_plain, &body_plain))
    return false;
  std::string body_section;
  if (!Seal(kSk2, body_plain, &body_section))
    return false;
  qdxcgi::QdxRspHead head;
  if (head.ParseFromString(head_plain)) {
    head.set_bodylen(static_cast<uint32_t>(body_section.size()));
    if (compress)
      head.set_is_compress(true);
    head_plain = head.SerializeAsString();
  }
  std::string head_section;
  if (!Seal(kHkey, head_plain, &head_section))
    return false;
  *out = std::string(1, static_cast<char>(kQdxMarkerEnciphered));
  AppendBigEndian32(static_cast<uint32_t>(head_section.size()), out);
  *out += head_section + body_section;
  out->push_back(static_cast<char>(kQdxMarkerEnciphered));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KeyedSession* const session = [] {
    logging::SetMinLogLevel(logging::LOG_FATAL);
    new base::AtExitManager();  // for the process
    auto* made = new KeyedSession();
    made->AddRef();  // kept for the process
    return made;
  }();
  if (size == 0)
    return 0;
  const uint8_t selector = data[0];
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t block_end = rest.find("\r\n\r\n");
  const std::string block =
      block_end == std::string::npos ? rest : rest.substr(0, block_end + 4);
  std::string body = block_end == std::string::npos ? std::string() : rest.substr(block_end + 4);
  if ((selector & 1) && !FrameClearBody(body, selector & 2, &body))
    return 0;

  // Retries and notices the task posts die with the loop.
  base::MessageLoop loop;
  network::CurlConnection connection(0, "fuzz", false, nullptr);
  // libcurl hands over one line at a time, its line end included.
  for (size_t at = 0; at < block.size();) {
    const size_t end = block.find('\n', at);
    const size_t next = end == std::string::npos ? block.size() : end + 1;
    connection.TakeHeaderLineForTesting(block.substr(at, next - at));
    at = next;
  }
  const ProtocolTask::HeaderList headers = connection.ParseResponseHeaders();

  qdxcgi::QdxResponseHead request;
  request.set_message("hello");
  scoped_refptr<Task> task = new Task(request, 7, "fuzz");
  task->SetLoginSession(session);
  task->SetCompletionCallback(base::Bind(&Ignore));
  task->SetAuthCallback(base::Bind(&IgnoreSend));
  task->Start();
  const bool good_status = !(selector & 4);
  task->OnResponse(good_status ? network::PROTOCOL_ERROR_OK : network::PROTOCOL_ERROR_BAD_RESPONSE,
                   headers, body, good_status ? 200 : 500);
  base::RunLoop().RunUntilIdle();
  return 0;
}
