// IPCPackage: the message layer of the IPC channel to the main client.
//
// It builds request objects and remembers each under a fresh id (10001
// first), turns a request into a package body, cuts the bytes received from
// the main client back into packages and parses them. A package whose
// "data"."ac_id" names a pending request is its reply: the requester's
// callback receives the whole reply document on the UI thread. Any other
// package is a command pushed by the main client; logout, avatar refresh and
// invoke become notifications 7, 501 and 502 on the UI thread.
//
//   auto data = package->CreateNewRequestJSONData();
//   data->AddMember("no_encrypt_response", true);
//   auto request = package->CreateNewRequestJSONCommand(
//       "lumora_isActive", data, base::Bind(&Pump::OnBeat, weak_pump));
//   std::string body = package->Serialize(request);  // the loop frames and sends it
//
// A request that is never answered stays pending for the life of the
// package; callers that need a time-out keep their own timer. A request
// that could not be sent is answered at once with an error (FailRequest). Every object
// and array made here carries a memory pool of its own, freed with it, so
// memory does not grow with the number of requests.
//
// Threading: CreateNewRequestJSONData, CreateNewRequestJSONArray,
// CreateNewRequestJSONCommand and Serialize on any thread (a value made
// here is used from one thread at a time); HandleReceivedData,
// GetOneReceivePackage and ParseResponseJSONPackage on the file thread only.
// One lock guards the pending requests and the id counter; callbacks and
// notifications are posted to the UI thread under it, so they run in stream
// order.

#ifndef UTILS_IPC_IPC_PACKAGE_H_
#define UTILS_IPC_IPC_PACKAGE_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/synchronization/lock.h"
#include "common/notification/notification_types.h"
#include "rapidjson/document.h"
#include "utils/ipc/package_frame.h"
#include "utils/meeting_utils/json_utils.h"

namespace ipc {
class IPCDelegate;
}

using IPCReplyCallback = base::Callback<void(std::shared_ptr<rapidjson::Document>)>;

// Details of notification 501. They live only while the observers run.
struct IPCAvatarDetails {
  uint64_t vid = 0;
  std::string imagePath;
  std::string smallImagePath;
};

// Details of notification 502.
struct IPCInvokeDetails {
  std::string command;
  std::map<std::string, std::string> args;
};

struct IPCRequestRecord {
  std::shared_ptr<lumora::json::JsonObject> request;
  int32_t id = 0;
  std::string command;
  IPCReplyCallback callback;  // may be null
};

class IPCPackage final {
 public:
  // |delegate| must outlive the package.
  explicit IPCPackage(ipc::IPCDelegate* delegate);
  ~IPCPackage();

  IPCPackage(const IPCPackage&) = delete;
  IPCPackage& operator=(const IPCPackage&) = delete;

  std::shared_ptr<lumora::json::JsonObject> CreateNewRequestJSONData();
  std::shared_ptr<lumora::json::JsonArray> CreateNewRequestJSONArray();

  // Records the request as pending and returns the whole request object.
  // "ac_id" (the id in decimal) and "message" (empty) are added to |data|.
  std::shared_ptr<lumora::json::JsonObject> CreateNewRequestJSONCommand(
      const std::string& command,
      const std::shared_ptr<lumora::json::JsonObject>& data,
      const IPCReplyCallback& callback);

  std::string Serialize(const std::shared_ptr<lumora::json::JsonObject>& request);

  // Answers the pending |request| whose send failed: its callback gets, on
  // the UI thread, a reply whose "data" holds its "ac_id", "errcode" -1 and
  // |reason| as "message"; the request is no longer pending. A request not
  // pending (answered, replaced) is left alone. Any thread.
  void FailRequest(const std::shared_ptr<lumora::json::JsonObject>& request,
                   const std::string& reason);
  // Whether |reply| is such an answer to a request that was not sent.
  static bool IsSendFailure(const rapidjson::Document& reply);

  void HandleReceivedData(const std::string& bytes);
  bool GetOneReceivePackage(std::string* package);
  void ParseResponseJSONPackage(const std::string& package);

  // Whether |command| names a command the main client drives on its own.
  bool IsValidDrivenCommand(const std::string& command) const;

  static size_t GetPackageHeaderSize() { return ipc::kPackageHeaderSize; }

  // The request ids that await a reply, for tests.
  size_t pending_request_count_for_testing() const;

 private:
  // Posts the notification a pushed command stands for. Runs under lock_.
  void DispatchDrivenCommand(const std::string& command, const rapidjson::Value& data);

  ipc::IPCDelegate* const delegate_;

  // File thread only.
  ipc::PackageReceiveBuffer receive_buffer_;

  // Writes request text; makes no values, so its pool stays empty.
  const lumora::json::JsonBuilder writer_;

  mutable base::Lock lock_;  // guards requests_ and last_request_id_
  std::map<int32_t, IPCRequestRecord> requests_;
  int32_t last_request_id_ = 10000;
};

#endif  // UTILS_IPC_IPC_PACKAGE_H_
