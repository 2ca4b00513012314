// BztUploadPieceTask sends one piece of the service's piece upload as an
// HTTPS POST to upload address + "/bzt_handler/" + piece MD5 + "?bmd5=" +
// piece MD5 (bzt_packages.h has the wire) and hands back the server's
// verdict: (1, offset) the file is complete, (0, next offset) continue
// there, (2, 0) the piece failed.
//
//   scoped_refptr<BztUploadPieceTask> task = new BztUploadPieceTask(
//       piece, piece_dispatcher, base::Bind(&Upload::OnPiece, upload), progress);
//   task->set_statistics(statistics);
//   task->Start();
//
// Pieces always go over HTTPS, whatever the create-file reply's
// `use_https` says: they carry the file's bytes and its upload key. With
// an `https_ip` the address's host is pinned to it; on an IPv6-only
// network a host name is first resolved through HTTP DNS and pinned to its
// answer.
//
// Threading: client thread 7 only; callbacks run synchronously there.

#ifndef CONVERSATION_PROTOCOL_BZT_BZT_UPLOAD_PIECE_TASK_H_
#define CONVERSATION_PROTOCOL_BZT_BZT_UPLOAD_PIECE_TASK_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "conversation/protocol/bzt/bzt_packages.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/protocol_task.h"

namespace network {
class BaseConnection;
}  // namespace network

namespace conversation {
namespace protocol {

struct BztUploadStatistics;

class BztUploadPieceTask final : public ProtocolTask {
 public:
  // (result: 0 continue, 1 complete, 2 failed; next offset).
  using DoneCallback = base::Callback<void(int32_t, int64_t)>;
  // (empty text, request bytes sent, request length).
  using ProgressCallback = base::Callback<void(const std::string&, int64_t, int64_t)>;

  static constexpr int32_t kTimeoutMs = 30000;

  BztUploadPieceTask(std::shared_ptr<lumora::bzt_protocol::BztUploadRequestPackage> package,
                     scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
                     const DoneCallback& done,
                     const ProgressCallback& progress);

  void set_statistics(std::shared_ptr<BztUploadStatistics> statistics) {
    statistics_ = std::move(statistics);
  }
  const std::string& piece_md5() const { return piece_md5_; }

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
  ~BztUploadPieceTask() override;

  // Hands the task to the dispatcher; the argument is the HTTP DNS answer's
  // code, which does not matter.
  void Schedule(int);
  void OnUploadProgress(network::BaseConnection* connection,
                        int64_t download_total,
                        int64_t downloaded,
                        int64_t upload_total,
                        int64_t uploaded);

  const std::shared_ptr<lumora::bzt_protocol::BztUploadRequestPackage> package_;
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher_;
  DoneCallback done_;
  ProgressCallback progress_;
  std::string request_bytes_;
  std::string piece_md5_;
  int32_t upload_result_ = 1;
  int64_t offset_ = 0;
  std::shared_ptr<BztUploadStatistics> statistics_;
};

}  // namespace protocol
}  // namespace conversation

#endif  // CONVERSATION_PROTOCOL_BZT_BZT_UPLOAD_PIECE_TASK_H_
