// grandservice::GrandServiceBase: the base of the grand account's services.
// It keeps the grand service context and owns the service's grand
// protocol, through which its tasks go out under the grand keys.
//
//   class GrandCommonService : public grandservice::GrandServiceBase {
//     void Ask() {
//       auto task = new GrandCommonTask<Req, Rsp>(...);
//       task->set_completion(base::Bind(&GrandCommonService::OnAnswer, AsWeakPtr()));
//       DoTask(task);
//     }
//   };
//
// Completions come back through weak pointers of the service, so a reply
// for a destroyed service is dropped; the service's end closes its
// protocol, so what it still has running ends with
// PROTOCOL_ERROR_CANCELLED and nothing more is sent.
//
// Threading: made, used and destroyed on client thread 0.

#ifndef PROFILE_GRAND_LOGIN_SERVICE_GRAND_SERVICE_BASE_H_
#define PROFILE_GRAND_LOGIN_SERVICE_GRAND_SERVICE_BASE_H_

#include <memory>

#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "base/threading/thread_checker.h"

class GrandProtocol;
class ProtobufTask;

namespace grandservice {

class GrandServiceContext;

class GrandServiceBase : public base::ThreadChecker,
                         public base::SupportsWeakPtr<GrandServiceBase> {
 public:
  // |context| outlives the service.
  explicit GrandServiceBase(GrandServiceContext* context);
  GrandServiceBase(const GrandServiceBase&) = delete;
  GrandServiceBase& operator=(const GrandServiceBase&) = delete;
  virtual ~GrandServiceBase();

  GrandServiceContext* GetContext() const { return context_; }
  // Sends |task| through the grand protocol on client thread 7.
  void DoTask(scoped_refptr<ProtobufTask> task);

 private:
  GrandServiceContext* const context_;
  std::unique_ptr<GrandProtocol> protocol_;
};

}  // namespace grandservice

#endif  // PROFILE_GRAND_LOGIN_SERVICE_GRAND_SERVICE_BASE_H_
