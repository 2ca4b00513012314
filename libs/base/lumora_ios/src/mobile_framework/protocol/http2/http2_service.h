// http2::Http2Service: the account's HTTP/2 road. It makes the HTTP/2 logic
// and attaches it to the profile's shared HTTP CGI dispatcher, so that CGIs
// routed through that dispatcher (directly, or through a compound one that
// shares it) may ride one multiplexed connection; other dispatchers never
// see it.
//
//   std::unique_ptr<service::ServiceBase> http2(new http2::Http2Service(context));
//   // ... tasks of the profile's dispatcher may now go over HTTP/2 ...
//   http2.reset();   // detaches the logic and stops it, on thread 7
//
// A profile whose protocol context has no dispatcher yet gets a logic that
// nothing uses.
//
// Threading: made and destroyed on client thread 0 like every service; the
// logic and the dispatcher are only touched on client thread 7, through
// posted tasks.

#ifndef PROTOCOL_HTTP2_HTTP2_SERVICE_H_
#define PROTOCOL_HTTP2_HTTP2_SERVICE_H_

#include "base/memory/ref_counted.h"
#include "common/service/service_base.h"

namespace network {
class HttpCgiTaskDispatcher;
}  // namespace network

namespace http2 {

class Http2Logic;

class Http2Service final : public service::ServiceBase {
 public:
  explicit Http2Service(service::ServiceContext* context);
  ~Http2Service() override;

  Http2Service(const Http2Service&) = delete;
  Http2Service& operator=(const Http2Service&) = delete;

  void OnAppStateChanged(int state) override {}

  // Fresh connection for the logic; nothing in the program calls it.
  void Stop();

 private:
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher_;
  scoped_refptr<Http2Logic> logic_;
};

}  // namespace http2

#endif  // PROTOCOL_HTTP2_HTTP2_SERVICE_H_
