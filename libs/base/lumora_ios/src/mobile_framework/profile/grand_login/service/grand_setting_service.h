// grandservice::GrandSettingService: the grand account's global settings
// (server-side settings of the gid), each a CPlx_Jvk::GlobalItem, kept in
// "grand_setting.json" in the Profiles folder. UpdateFromServer fetches
// them all ("gid_get_global", 260); UploadToServer sends the staged
// changes ("gid_set_global", 259) and, when that fails, puts back the
// values they replaced and sends notification 111.
//
//   GrandSettingService* settings = manager->GetGrandSettingService();
//   settings->UpdateFromServer(base::Bind(&OnSettings, weak));   // bool
//   std::string text = settings->storage->GetValue(TypedStorageKey<std::string>("1038"));
//
// File format: one JSON object; the key of an item is its cmd in decimal,
// the value the Base64 of the serialized item. A key that a later reply
// lacks keeps its value; no other key is written.
//
// Completions run on the service's thread while the service exists.
//
// Threading: client thread 0; the file is written on client thread 7.

#ifndef PROFILE_GRAND_LOGIN_SERVICE_GRAND_SETTING_SERVICE_H_
#define PROFILE_GRAND_LOGIN_SERVICE_GRAND_SETTING_SERVICE_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/callback.h"
#include "common/service/service_setting_context.h"
#include "network/typed_key_value_storage.h"
#include "profile/grand_login/service/grand_service_base.h"
#include "profile/observable.h"
#include "profile/staged_upload.h"
#include "protocol/protobuf_src/common.pb.h"

struct LoginError;

namespace CPlx_Jvk {
class GetGidGlobalRsp;
class SetGidGlobalRsp;
}  // namespace CPlx_Jvk

namespace grandservice {

class GrandSettingServiceTestPeer;

class GrandSettingService : public GrandServiceBase, public service::ServiceSettingContext {
 public:
  using DoneCallback = base::Callback<void(bool success)>;
  // Sees, and may change, every received item before it is stored.
  using ItemCallback = base::Callback<void(CPlx_Jvk::GlobalItem&)>;
  using ItemObservers = lumora::Observable<ItemCallback>;

  static const char kFileName[];  // "grand_setting.json"
  // Sent, with the service as source, when a failed upload was undone.
  static constexpr int kUploadFailedNotification = 111;

  explicit GrandSettingService(GrandServiceContext* context);
  ~GrandSettingService() override;

  // Fetches and stores every item; |callback| (may be null) hears true once
  // they are stored, false on any failure, which stores nothing.
  void UpdateFromServer(const DoneCallback& callback = DoneCallback());
  void RefreshFromServer();
  // Sends the staged items, one per command, the latest value. A call while
  // one is in flight sends nothing itself: its |callback| hears the result
  // of the follow-up that carries what was staged meanwhile, or of the
  // request in flight when nothing was.
  void UploadToServer(const DoneCallback& callback = DoneCallback());
  void ResetObserver();

 private:
  friend class GrandSettingServiceTestPeer;

  void OnFetched(const DoneCallback& callback,
                 const LoginError& error,
                 CPlx_Jvk::GetGidGlobalRsp* reply);
  void SendUpload();
  void OnUploaded(const LoginError& error, CPlx_Jvk::SetGidGlobalRsp* reply);
  void OnRefreshed(bool /*success*/) {}

  TypedKeyValueStorage storage_;
  // The staged changes and the upload in flight. Each request can only undo
  // its own changes, never what an earlier request got accepted.
  lumora::StagedUpload upload_;
  std::shared_ptr<ItemObservers> observers_;
};

}  // namespace grandservice

#endif  // PROFILE_GRAND_LOGIN_SERVICE_GRAND_SETTING_SERVICE_H_
