#include "utils/ipc/ipc_package.h"

#include <algorithm>
#include <limits>

#include "base/bind.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "utils/ipc/ipc_delegate.h"

namespace {

constexpr int32_t kFirstRequestId = 10001;
// Requests are a few hundred bytes; a larger one takes chunks of its size.
constexpr size_t kValuePoolChunkBytes = 1024;

// A JSON value together with the memory pool it lives in; the pool goes
// when the last reference to the value does.
template <typename T>
std::shared_ptr<T> MakeValueWithOwnPool() {
  struct Owned {
    lumora::json::JsonAllocator pool{kValuePoolChunkBytes};
    T value{pool};
  };
  auto owned = std::make_shared<Owned>();
  return std::shared_ptr<T>(owned, &owned->value);
}

// Decimal digits only, else 0 (no request has id 0). Digits that do not fit
// the type also give 0, so an overlong id can never match a request.
template <typename T>
T ParseDecimalId(const std::string& text) {
  if (text.empty())
    return 0;
  T value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return 0;
    const T digit = static_cast<T>(c - '0');
    if (value > (std::numeric_limits<T>::max() - digit) / 10)
      return 0;
    value = static_cast<T>(value * 10 + digit);
  }
  return value;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

std::string StringMember(const rapidjson::Value& object, const char* key) {
  std::string value;
  GetStringFromJsonObject(object, key, value);
  return value;
}

void RunReplyCallback(const IPCReplyCallback& callback,
                      const std::shared_ptr<rapidjson::Document>& reply) {
  callback.Run(reply);
}

void NotifyLogout(ipc::IPCDelegate* delegate, const void* source) {
  delegate->Notify(NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT, source, nullptr);
}

void NotifyAvatar(ipc::IPCDelegate* delegate,
                  const void* source,
                  const IPCAvatarDetails& details) {
  delegate->Notify(NOTIFICATION_USERINFO_UPDATED, source, &details);
}

void NotifyInvoke(ipc::IPCDelegate* delegate,
                  const void* source,
                  const IPCInvokeDetails& details) {
  delegate->Notify(NOTIFICATION_MAIN_CLIENT_INVOKE, source, &details);
}

}  // namespace

IPCPackage::IPCPackage(ipc::IPCDelegate* delegate) : delegate_(delegate) {}

IPCPackage::~IPCPackage() = default;

std::shared_ptr<lumora::json::JsonObject> IPCPackage::CreateNewRequestJSONData() {
  return MakeValueWithOwnPool<lumora::json::JsonObject>();
}

std::shared_ptr<lumora::json::JsonArray> IPCPackage::CreateNewRequestJSONArray() {
  return MakeValueWithOwnPool<lumora::json::JsonArray>();
}

std::shared_ptr<lumora::json::JsonObject> IPCPackage::CreateNewRequestJSONCommand(
    const std::string& command,
    const std::shared_ptr<lumora::json::JsonObject>& data,
    const IPCReplyCallback& callback) {
  base::AutoLock hold(lock_);
  // Ids stay positive: after the largest one the count starts over.
  last_request_id_ = last_request_id_ == std::numeric_limits<int32_t>::max()
                         ? kFirstRequestId
                         : last_request_id_ + 1;
  const int32_t id = last_request_id_;
  const std::string ac_id = base::IntToString(id);

  std::shared_ptr<lumora::json::JsonObject> request =
      MakeValueWithOwnPool<lumora::json::JsonObject>();
  requests_.erase(id);  // a request still waiting under this id never hears back
  IPCRequestRecord& record = requests_[id];
  record.request = request;
  record.id = id;
  record.command = command;
  record.callback = callback;

  std::shared_ptr<lumora::json::JsonObject> body =
      data ? data : MakeValueWithOwnPool<lumora::json::JsonObject>();
  body->AddMember("ac_id", ac_id);
  body->AddMember("message", "");
  request->AddMember("command", command);
  request->AddMember("data", std::shared_ptr<lumora::json::JsonValue>(body));
  return request;
}

std::string IPCPackage::Serialize(const std::shared_ptr<lumora::json::JsonObject>& request) {
  return writer_.Build(std::shared_ptr<lumora::json::JsonValue>(request));
}

void IPCPackage::HandleReceivedData(const std::string& bytes) {
  LOG(WARNING) << "[IPC] HandleReceivedData:";
  receive_buffer_.Append(bytes);
  while (!receive_buffer_.empty()) {
    std::string package;
    if (!GetOneReceivePackage(&package)) {
      LOG(WARNING) << "GetOneReceivePackage NO more package";
      break;
    }
    LOG(WARNING) << "[IPC] HandleReceivedData:" << package.size();
    ParseResponseJSONPackage(package);
  }
}

void IPCPackage::FailRequest(const std::shared_ptr<lumora::json::JsonObject>& request,
                             const std::string& reason) {
  base::AutoLock hold(lock_);
  auto found = std::find_if(requests_.begin(), requests_.end(), [&](const auto& entry) {
    return entry.second.request == request;
  });
  if (found == requests_.end())
    return;
  LOG(ERROR) << "[IPC] request " << found->second.command << " not sent: " << reason;
  if (!found->second.callback.is_null()) {
    auto reply = std::make_shared<rapidjson::Document>();
    reply->SetObject();
    rapidjson::Document::AllocatorType& pool = reply->GetAllocator();
    rapidjson::Value data(rapidjson::kObjectType);
    data.AddMember("ac_id", rapidjson::Value(base::IntToString(found->first).c_str(), pool), pool);
    data.AddMember("errcode", -1, pool);
    data.AddMember("message", rapidjson::Value(reason.c_str(), pool), pool);
    reply->AddMember("command", rapidjson::Value(found->second.command.c_str(), pool), pool);
    reply->AddMember("data", data, pool);
    delegate_->PostToUIThread(FROM_HERE,
                              base::Bind(&RunReplyCallback, found->second.callback, reply));
  }
  requests_.erase(found);
}

// static
bool IPCPackage::IsSendFailure(const rapidjson::Document& reply) {
  const rapidjson::Value* data = nullptr;
  if (!GetJsonObjectFromJsonObject(reply, "data", &data))
    return false;
  auto errcode = data->FindMember("errcode");
  return errcode != data->MemberEnd() && errcode->value.IsInt() && errcode->value.GetInt() != 0;
}

bool IPCPackage::GetOneReceivePackage(std::string* package) {
  return receive_buffer_.GetOnePackage(package);
}

void IPCPackage::ParseResponseJSONPackage(const std::string& package) {
  std::shared_ptr<rapidjson::Document> document = GetJsonObjectFromString(package);
  if (!document)
    return;
  std::string command;
  const rapidjson::Value* data = nullptr;
  if (!GetStringFromJsonObject(*document, "command", command) ||
      !GetJsonObjectFromJsonObject(*document, "data", &data)) {
    return;
  }
  const int32_t id = ParseDecimalId<int32_t>(StringMember(*data, "ac_id"));

  base::AutoLock hold(lock_);
  auto found = requests_.find(id);
  if (found != requests_.end()) {
    if (!found->second.callback.is_null()) {
      delegate_->PostToUIThread(
          FROM_HERE, base::Bind(&RunReplyCallback, found->second.callback, document));
    }
    requests_.erase(found);
    return;
  }
  LOG(WARNING) << "[IPC] IPCPackage::ParseResponseJSONPackage driven command==" << command;
  DispatchDrivenCommand(command, *data);
}

void IPCPackage::DispatchDrivenCommand(const std::string& command,
                                       const rapidjson::Value& data) {
  const void* source = this;
  if (StartsWith(command, "lumora_didLogout")) {
    delegate_->PostToUIThread(FROM_HERE, base::Bind(&NotifyLogout, delegate_, source));
    return;
  }
  if (StartsWith(command, "lumora_didRefreshAvatar")) {
    IPCAvatarDetails details;
    const rapidjson::Value* payload = nullptr;
    if (GetJsonObjectFromJsonObject(data, "data", &payload)) {
      details.vid = ParseDecimalId<uint64_t>(StringMember(*payload, "vid"));
      details.imagePath = StringMember(*payload, "imagePath");
      details.smallImagePath = StringMember(*payload, "smallImagePath");
    }
    delegate_->PostToUIThread(FROM_HERE, base::Bind(&NotifyAvatar, delegate_, source, details));
    return;
  }
  if (StartsWith(command, "lumora_zuv_invoke")) {
    const rapidjson::Value* payload = nullptr;
    const rapidjson::Value* args = nullptr;
    if (!GetJsonObjectFromJsonObject(data, "data", &payload) ||
        !GetJsonObjectFromJsonObject(*payload, "args", &args)) {
      return;
    }
    IPCInvokeDetails details;
    details.command = StringMember(*payload, "command");
    for (auto it = args->MemberBegin(); it != args->MemberEnd(); ++it) {
      std::string key(it->name.GetString(), it->name.GetStringLength());
      // A name given twice keeps its last string value.
      if (it->value.IsString())
        details.args[key].assign(it->value.GetString(), it->value.GetStringLength());
      else
        details.args.emplace(key, std::string());
    }
    delegate_->PostToUIThread(FROM_HERE, base::Bind(&NotifyInvoke, delegate_, source, details));
  }
}

bool IPCPackage::IsValidDrivenCommand(const std::string& command) const {
  return StartsWith(command, "lumora_didLogin") || StartsWith(command, "lumora_didLogout") ||
         StartsWith(command, "lumora_didRefreshAvatar");
}

size_t IPCPackage::pending_request_count_for_testing() const {
  base::AutoLock hold(lock_);
  return requests_.size();
}
