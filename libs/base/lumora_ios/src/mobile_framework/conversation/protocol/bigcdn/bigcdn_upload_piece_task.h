// BigCdnUploadPieceTask sends one big-CDN request package (a handshake, an
// upload init, one part or an upload finish) to one CDN route as an HTTPS
// POST to "https://" + host + ":" + port + "/" + command, the route's ip
// pinned for the host when it has one, and hands the reply's head section
// back to the upload task.
//
//   scoped_refptr<BigCdnUploadPieceTask> task = new BigCdnUploadPieceTask(
//       package, dispatcher, base::Bind(&Upload::OnPart, upload), progress);
//   task->set_timeout_ms(8000);   // handshakes
//   task->Start();
//
// The done callback gets (success, check error 10001 to 10003, HTTP status,
// reply). The status is not judged here: a well-formed package under a 500
// is a success whose status the upload task reads. A package that does not
// ask for HTTPS is not sent at all: big-CDN traffic never goes in the clear.
//
// The port is 443 unless the transfer settings name another (stand-ins on
// loopback cannot take 443).
//
// Threading: client thread 7 only; callbacks run synchronously there.

#ifndef CONVERSATION_PROTOCOL_BIGCDN_BIGCDN_UPLOAD_PIECE_TASK_H_
#define CONVERSATION_PROTOCOL_BIGCDN_BIGCDN_UPLOAD_PIECE_TASK_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "conversation/protocol/bigcdn/bigcdn_packages.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/protocol_task.h"

namespace network {
class BaseConnection;
}  // namespace network

namespace conversation {
namespace protocol {

// The CDN's HTTPS port; 0 restores 443.
void SetBigCdnPort(uint16_t port);
uint16_t GetBigCdnPort();

class BigCdnUploadPieceTask final : public ProtocolTask {
 public:
  using Reply = std::shared_ptr<lumora::bigcdn_protocol::BigCdnUploadResponsePackage>;
  using Package = std::shared_ptr<lumora::bigcdn_protocol::BigCdnUploadRequestPackage>;
  // (success, check error, HTTP status, reply or null).
  using DoneCallback = base::Callback<void(bool, int, int, Reply)>;
  // (empty text, bytes since the last report, request length).
  using ProgressCallback = base::Callback<void(const std::string&, int64_t, int64_t)>;

  static constexpr int kErrorShort = 10001;
  static constexpr int kErrorMarker = 10002;
  static constexpr int kErrorLength = 10003;
  static constexpr int32_t kDefaultTimeoutMs = 30000;

  BigCdnUploadPieceTask(Package package,
                        scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
                        const DoneCallback& done,
                        const ProgressCallback& progress);

  void set_timeout_ms(int32_t ms) { timeout_ms_ = ms; }
  const Package& package() const { return package_; }

  // ProtocolTask:
  std::string CreateUrl() override;
  void ConfigTaskAndConnection(network::CurlConnection* connection) override;
  int OnResponse(network::ProtocolErrorCode error_code,
                 const HeaderList& headers,
                 const std::string& body,
                 int64_t extra) override;
  void DoCommand() override;
  void DoCallback(bool success) override;

  virtual HeaderList BuildRequestHeaders();

 private:
  ~BigCdnUploadPieceTask() override;

  void OnUploadProgress(network::BaseConnection* connection,
                        int64_t download_total,
                        int64_t downloaded,
                        int64_t upload_total,
                        int64_t uploaded);

  const Package package_;
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher_;
  DoneCallback done_;
  ProgressCallback progress_;
  const std::string request_bytes_;
  Reply reply_;
  int http_status_ = 200;
  int svr_error_ = 0;
  int32_t timeout_ms_ = kDefaultTimeoutMs;
  uint64_t last_progress_ = 0;
};

}  // namespace protocol
}  // namespace conversation

#endif  // CONVERSATION_PROTOCOL_BIGCDN_BIGCDN_UPLOAD_PIECE_TASK_H_
