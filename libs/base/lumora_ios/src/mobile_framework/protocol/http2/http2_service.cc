/*
 * Makes the HTTP/2 logic on the caller's thread and drives it on the IO thread through posted
 * tasks: start then attach, later detach then stop. The order of posting gives the order of
 * running, so these calls must not be swapped. Each bound task holds its own references, which
 * keeps the logic and the dispatcher alive until it has run.
 */
#include "protocol/http2/http2_service.h"

#include "base/bind.h"
#include "base/logging.h"
#include "common/lumora_thread.h"
#include "common/service/service_context.h"
#include "protocol/common/io_context.h"
#include "protocol/task/http2_logic.h"
#include "protocol/task/http_cgi_task_dispatcher.h"

namespace http2 {

Http2Service::Http2Service(service::ServiceContext* context)
    : ServiceBase(context), logic_(new Http2Logic()) {
  LOG(WARNING) << "[http2] Http2Service Start";
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("Http2Service"),
                         base::Bind(&Http2Logic::Start, logic_));
  // A null context, a null IO context or a null dispatcher all end with dispatcher_ null, and the
  // destructor then skips the detach.
  protocol::IOContext* io_context = context ? context->GetIOContext() : nullptr;
  if (io_context)
    dispatcher_ = io_context->GetCgiDispatcher();
  if (dispatcher_) {
    LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("Http2Service"),
                           base::Bind(&network::HttpCgiTaskDispatcher::SetHttp2Logic,
                                      dispatcher_, logic_));
  } else {
    LOG(WARNING) << "[http2] no global http dispatcher, the HTTP/2 road stays unused";
  }
}

Http2Service::~Http2Service() {
  if (dispatcher_) {
    LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("~Http2Service"),
                           base::Bind(&network::HttpCgiTaskDispatcher::SetHttp2Logic,
                                      dispatcher_, scoped_refptr<Http2Logic>()));
  }
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("~Http2Service"),
                         base::Bind(&Http2Logic::Stop, logic_));
  // Drops only the service's own references; the tasks posted above still hold theirs.
  dispatcher_ = nullptr;
  logic_ = nullptr;
}

void Http2Service::Stop() {
  LOG(WARNING) << "[http2] Http2Service Stop";
  LumoraThread::PostTask(LumoraThread::IO, FROM_HERE_WITH_EXPLICIT_FUNCTION("Stop"),
                         base::Bind(&Http2Logic::Stop, logic_));
}

}  // namespace http2
