#include "push/push_test_util.h"

#include <cstdlib>

#include "login/auth/aes_envelope.h"
#include "login/auth/qdxcgi.pb.h"

namespace push_test {

void HeldDispatcher::ScheduleTask(scoped_refptr<ProtocolTask> task,
                                  const network::CgiResultCallback& /*callback*/) {
  tasks.push_back(static_cast<LumoraProtocolTask*>(task.get()));
}

namespace {

std::string Seal(const std::string& key, const std::string& data) {
  unsigned char* out = nullptr;
  uint32_t out_len = 0;
  if (AesEnvelope::Encrypt(reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(data.data()),
                           static_cast<uint32_t>(data.size()), &out, &out_len,
                           AesEnvelope::kOptionsAll) != AesEnvelope::kOk)
    return std::string();
  std::string sealed(reinterpret_cast<char*>(out), out_len);
  free(out);
  return sealed;
}

std::string BigEndian32(uint32_t value) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  return out;
}

}  // namespace

std::string Record(const std::string& hkey,
                   const std::string& sk2,
                   uint32_t cmd,
                   uint32_t seq,
                   int32_t rsp_code,
                   const std::string& body) {
  const std::string section = Seal(sk2, body);
  qdxcgi::QdxRspHead head;
  head.set_cmd(cmd);
  head.set_seq(seq);
  if (rsp_code != 0)
    head.set_rsp_code(rsp_code);
  head.set_bodylen(static_cast<uint32_t>(section.size()));
  const std::string head_section = Seal(hkey, head.SerializeAsString());
  return std::string(1, '\x2F') + BigEndian32(static_cast<uint32_t>(head_section.size())) + head_section +
         section + '\x2F';
}

std::string PlainReply(int32_t rsp_code, const std::string& body) {
  qdxcgi::QdxRspHead head;
  head.set_rsp_code(rsp_code);
  head.set_bodylen(static_cast<uint32_t>(body.size()));
  const std::string head_bytes = head.SerializeAsString();
  return std::string(1, '\x1F') + BigEndian32(static_cast<uint32_t>(head_bytes.size())) + head_bytes +
         body + '\x1F';
}

void Answer(LumoraProtocolTask* task, const std::string& body) {
  task->OnResponse(network::PROTOCOL_ERROR_OK, ProtocolTask::HeaderList(), PlainReply(0, body), 0);
}

void Refuse(LumoraProtocolTask* task, const std::string& message) {
  ProtocolTask::HeaderList headers;
  headers.push_back(std::make_pair(std::string("Error-Code"), std::string("-5")));
  headers.push_back(std::make_pair(std::string("Error-Msg"), message));
  task->OnResponse(network::PROTOCOL_ERROR_OK, headers, std::string(), 0);
}

void ScriptedSession::RequestLoginKeys(bool force_refresh, const KeysCallback& callback) {
  lumora::LoginKeys keys;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++(force_refresh ? forced_ : plain_);
    keys = keys_;
  }
  callback.Run(AuthError(), keys, CPlx_Jvk::UserInfo());
}

void ScriptedSession::SetKeys(const lumora::LoginKeys& keys) {
  std::lock_guard<std::mutex> lock(mutex_);
  keys_ = keys;
}

int ScriptedSession::forced() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return forced_;
}

int ScriptedSession::plain() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return plain_;
}

}  // namespace push_test
