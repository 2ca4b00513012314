#include "push/push_test_util.h"

#include "login/auth/qdxcgi.pb.h"

namespace push_test {

void HeldDispatcher::ScheduleTask(scoped_refptr<ProtocolTask> task,
                                  const network::CgiResultCallback& /*callback*/) {
  tasks.push_back(static_cast<LumoraProtocolTask*>(task.get()));
}

std::string PlainReply(int32_t rsp_code, const std::string& body) {
  qdxcgi::QdxRspHead head;
  head.set_rsp_code(rsp_code);
  head.set_bodylen(static_cast<uint32_t>(body.size()));
  const std::string head_bytes = head.SerializeAsString();
  std::string packet(1, '\x1F');
  const uint32_t length = static_cast<uint32_t>(head_bytes.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    packet.push_back(static_cast<char>((length >> shift) & 0xFF));
  return packet + head_bytes + body + '\x1F';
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
  callback.Run(0, keys, CPlx_Jvk::UserInfo());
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
