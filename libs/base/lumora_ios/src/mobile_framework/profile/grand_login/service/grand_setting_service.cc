#include "profile/grand_login/service/grand_setting_service.h"

#include <memory>
#include <utility>

#include "base/bind.h"
#include "base/logging.h"
#include "common/notification/notification_service.h"
#include "common/utility/message_base64.h"
#include "profile/grand_login/grand_login_cgi.pb.h"
#include "profile/grand_login/service/grand_common_task.h"
#include "profile/grand_login/service/grand_service_context.h"
#include "protocol/task/login_error.h"

namespace grandservice {

namespace {

constexpr char kKeyPath[] = "key";
constexpr char kGidGetGlobal[] = "gid_get_global";
constexpr int32_t kGidGetGlobalCmd = 260;
constexpr char kGidSetGlobal[] = "gid_set_global";
constexpr int32_t kGidSetGlobalCmd = 259;
constexpr int32_t kTimeoutMs = 5000;

using GetTask = GrandCommonTask<CPlx_Jvk::GetGidGlobalReq, CPlx_Jvk::GetGidGlobalRsp>;
using SetTask = GrandCommonTask<CPlx_Jvk::SetGidGlobalReq, CPlx_Jvk::SetGidGlobalRsp>;

TypedStorageKey<std::string> ItemKey(const CPlx_Jvk::GlobalItem& item) {
  return TypedStorageKey<std::string>(std::to_string(item.cmd()));
}

}  // namespace

const char GrandSettingService::kFileName[] = "grand_setting.json";

GrandSettingService::GrandSettingService(GrandServiceContext* context)
    : GrandServiceBase(context),
      storage_(context->GetProfilePath().Append(kFileName)),
      upload_(&storage_),
      observers_(std::make_shared<ItemObservers>()) {
  storage = &storage_;
}

GrandSettingService::~GrandSettingService() {
  storage_.CommitPendingWrite();
}

void GrandSettingService::UpdateFromServer(const DoneCallback& callback) {
  DCHECK(CalledOnValidThread());
  std::unique_ptr<CPlx_Jvk::GetGidGlobalReq> request(new CPlx_Jvk::GetGidGlobalReq());
  request->set_b_get_all(true);
  scoped_refptr<GetTask> task =
      new GetTask(kGidGetGlobal, kKeyPath, kGidGetGlobalCmd, std::move(request),
                  std::unique_ptr<CPlx_Jvk::GetGidGlobalRsp>(new CPlx_Jvk::GetGidGlobalRsp()));
  task->set_completion(
      base::Bind(&GrandSettingService::OnFetched, base::AsWeakPtr(this), callback));
  task->set_io_timeout(kTimeoutMs);
  DoTask(task);
}

void GrandSettingService::RefreshFromServer() {
  UpdateFromServer(base::Bind(&GrandSettingService::OnRefreshed, base::AsWeakPtr(this)));
}

void GrandSettingService::OnFetched(const DoneCallback& callback,
                                    const LoginError& error,
                                    CPlx_Jvk::GetGidGlobalRsp* reply) {
  LOG(WARNING) << "UpdateFromServer GetGidGlobal pec:" << error.pec
            << " errorCode:" << error.error_code;
  if (error.pec != 0 || error.error_code != 0 || !reply) {
    if (!callback.is_null())
      callback.Run(false);
    return;
  }
  for (const CPlx_Jvk::GlobalItem& received : reply->items()) {
    CPlx_Jvk::GlobalItem item(received);
    observers_->Run(item);
    storage_.SetValue(ItemKey(item), SerializeMessageToBase64(item));
  }
  storage_.CommitPendingWrite();
  if (!callback.is_null())
    callback.Run(true);
}

void GrandSettingService::UploadToServer(const DoneCallback& callback) {
  DCHECK(CalledOnValidThread());
  if (!upload_.Start(callback)) {
    LOG(WARNING) << "UploadToServer GidSetGlobal: one is in flight, this call waits for it";
    return;
  }
  SendUpload();
}

void GrandSettingService::SendUpload() {
  std::unique_ptr<CPlx_Jvk::SetGidGlobalReq> request(new CPlx_Jvk::SetGidGlobalReq());
  for (const CPlx_Jvk::GlobalItem& item : upload_.RequestItems())
    *request->add_items() = item;
  scoped_refptr<SetTask> task =
      new SetTask(kGidSetGlobal, kKeyPath, kGidSetGlobalCmd, std::move(request),
                  std::unique_ptr<CPlx_Jvk::SetGidGlobalRsp>(new CPlx_Jvk::SetGidGlobalRsp()));
  task->set_completion(base::Bind(&GrandSettingService::OnUploaded, base::AsWeakPtr(this)));
  task->set_io_timeout(kTimeoutMs);
  DoTask(task);
}

void GrandSettingService::OnUploaded(const LoginError& error,
                                     CPlx_Jvk::SetGidGlobalRsp* /*reply*/) {
  LOG(WARNING) << "UploadToServer GidSetGlobal pec:" << error.pec
               << " errorCode:" << error.error_code;
  const bool success = error.pec == 0 && error.error_code == 0;
  const lumora::StagedUpload::Finished finished = upload_.Finish(success);
  if (finished.follow_up)
    SendUpload();
  if (!success) {
    if (content::NotificationService* bus = content::NotificationService::current()) {
      bus->Notify(kUploadFailedNotification, content::Source<GrandSettingService>(this),
                  content::NotificationService::NoDetails());
    }
  }
  for (const DoneCallback& callback : finished.answered)
    callback.Run(success);
}

void GrandSettingService::ResetObserver() {
  observers_ = std::make_shared<ItemObservers>();
}

}  // namespace grandservice
