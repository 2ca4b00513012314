#include "profile/grand_login/service/grand_service_base.h"

#include <utility>

#include "base/logging.h"
#include "profile/grand_login/service/grand_protocol.h"
#include "protocol/task/protobuf_task.h"

namespace grandservice {

GrandServiceBase::GrandServiceBase(GrandServiceContext* context)
    : context_(context), protocol_(new GrandProtocol(context, 1)) {}

// Its requests end with it.
GrandServiceBase::~GrandServiceBase() {
  protocol_->Close();
}

void GrandServiceBase::DoTask(scoped_refptr<ProtobufTask> task) {
  DCHECK(CalledOnValidThread());
  protocol_->DoTask(std::move(task));
}

}  // namespace grandservice
