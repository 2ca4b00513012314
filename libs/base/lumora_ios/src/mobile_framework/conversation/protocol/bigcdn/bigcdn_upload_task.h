// BigCdnUploadTask uploads one local file to the big CDN and turns the
// CDN's file id into a file id of the family's file service:
//
//   8  PrepareFile        file key, optional AES copy, size limit, blocks
//   9  DoGetUploadConfig  CGI 414: auth key and the CDN's DNS route
//   10 route selection    handshakes to every route of the local family at
//                         once; the first good one carries the init
//      InitFile           "uploadinit" with the stored upload id (resume)
//   12 StartUploadPieces  the missing parts, two in flight
//   13 UploadFileFinish   "uploadfinish" unless a part reply had the file id
//   14 ConvC2CFiId2...    CGI 415: the service's file id
//   then the done callback (code, service file id, MD5 hex).
//
// The upload id lives in the network context's key-value store under
// Base64(file SHA-1) from a good init until a good conversion, so a later
// upload of the same bytes sends only the parts the server lacks.
//
//   scoped_refptr<BigCdnUploadTask> task = new BigCdnUploadTask(
//       session, path, "", conversation_dispatcher, done, progress);
//   task->set_aes_encrypt(true);
//   task->Start();
//
// Result codes: 0; 10004 to 10015 (see the .cc); a server `retcode`; a CGI
// error; 10001 to 10003 or a transfer failure of a request. Only the first
// failure counts. When no route of the local family exists the other
// family is tried, then the upload fails with 10008.
//
// Ownership: its requests hold it weakly, so the owner's last reference
// deletes it mid-upload; the pieces' own dispatcher ends what is still in
// flight then, and also when the upload ends.
//
// Threading: client thread 7 only; callbacks run synchronously there.

#ifndef CONVERSATION_PROTOCOL_BIGCDN_BIGCDN_UPLOAD_TASK_H_
#define CONVERSATION_PROTOCOL_BIGCDN_BIGCDN_UPLOAD_TASK_H_

#include <cstdint>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/callback.h"
#include "base/files/file_path.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "conversation/protocol/bigcdn/bigcdn_packages.h"
#include "conversation/protocol/bigcdn/bigcdn_upload_piece_task.h"
#include "conversation/protocol/bigcdn/protoc/bigcdn_cgi.pb.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/lumora_protocol_task.h"
#include "protocol/task/simple_protocol_task2.h"

namespace CPlx_Jvk {
class BigcdnUploadOssLogReq;
}  // namespace CPlx_Jvk

namespace conversation {
namespace protocol {

// True for the picture extensions (".jpg", ".PNG", ...; the leading dot
// included) and for no extension at all: the lower-cased extension and a
// ";" are looked for in ".bmp;.dib;...;.raw;".
bool IsPictureExtension(const std::string& extension);
// 32 upper-case hex digits of 16 bytes from the system's secure random
// generator; empty when it fails.
std::string RandomHex16Upper();
// The absolute "uploadTmp" directory, created when missing; empty on
// failure.
base::FilePath GetUploadTmpDir();

class BigCdnUploadTask final : public LumoraProtocolTask {
 public:
  // (result code, service file id, MD5 hex).
  using DoneCallback = base::Callback<void(int32_t, const std::string&, const std::string&)>;
  // (file key, uploaded, file size).
  using ProgressCallback = base::Callback<void(const std::string&, uint64_t, uint64_t)>;
  using CgiTask = ::protocol::SimpleProtocolTask2<::protocol::SimpleProtocolTask2CallbackTraitsDefault>;
  using Reply = BigCdnUploadPieceTask::Reply;
  using RouteItem = std::shared_ptr<bigcdn::LumoraIpInfoItem>;

  enum UploadState {
    STATE_PREPARE = 8,
    STATE_GET_CONFIG = 9,
    STATE_SELECT_ROUTE = 10,
    STATE_UPLOAD_PARTS = 12,
    STATE_FINISH = 13,
    STATE_CONVERT = 14,
    STATE_DONE = 15,
  };

  static constexpr int32_t kCmdGetAuthKey = 414;
  static constexpr int32_t kCmdConvertFileId = 415;
  static constexpr int32_t kErrorFileMissing = 10004;
  static constexpr int32_t kErrorOpen = 10005;
  static constexpr int32_t kErrorTooLarge = 10006;
  static constexpr int32_t kErrorAuthKey = 10007;
  static constexpr int32_t kErrorNoRoute = 10008;
  static constexpr int32_t kErrorInit = 10009;
  static constexpr int32_t kErrorCanceled = 10010;
  static constexpr int32_t kErrorBlock = 10011;
  static constexpr int32_t kErrorChain = 10012;
  static constexpr int32_t kErrorRead = 10013;
  static constexpr int32_t kErrorPart = 10014;
  static constexpr int32_t kErrorFinish = 10015;
  static constexpr int32_t kHandshakeTimeoutMs = 8000;
  static constexpr int kPartsInFlight = 2;

  BigCdnUploadTask(scoped_refptr<TaskLoginSession> session,
                   const base::FilePath& path,
                   const std::string& unused,
                   scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
                   const DoneCallback& done,
                   const ProgressCallback& progress);

  void set_aes_encrypt(bool encrypt) { aes_encrypt_ = encrypt; }
  const base::FilePath& path() const { return path_; }

  // ProtocolTask:
  void Cancel() override;
  void DoCommand() override;
  void Process() override;
  void DoCallback(bool success) override;

  // For tests: what the run did.
  const std::string& file_key() const { return file_key_; }
  const std::string& aes_key_text() const { return aes_key_text_; }
  const base::FilePath& encrypted_copy() const { return copy_path_; }
  bool aes_encrypt() const { return aes_encrypt_; }
  int32_t upload_error() const { return error_; }
  const std::string& selected_ip() const { return ip_; }
  const std::shared_ptr<CPlx_Jvk::BigcdnUploadOssLogReq>& statistics() const { return statistics_; }
  // The network context's key of the stored upload id of |sha1|.
  static std::string UploadIdKey(const std::string& sha1);

 private:
  ~BigCdnUploadTask() override;

  // Fails with |code| unless a code is held already.
  void Fail(int32_t code);

  // File preparation.
  void PrepareFile();
  bool EncryptUploadFile();
  bool OpenStream(const base::FilePath& path);

  // Route selection.
  bool SelectBestRouter();
  bool StartHandshakes(bool ipv6_only);
  bool BuildRouteItems();
  void HandshakeServer(const RouteItem& item);
  void OnHandleServerFinished(RouteItem item, bool success, int svr_error, int http_status, Reply reply);
  void SelectRoute(const RouteItem& item);

  // The steps.
  void DoGetUploadConfig();
  void OnGetUploadConfigCallback(CgiTask* task, int error);
  void OnGetUploadConfigFinish();
  void InitFile();
  void OnInitFileFinished(bool success, int svr_error, int http_status, Reply reply);
  void StartUploadPieces();
  void UploadNextPieceFile();
  bool ReadBlock(uint64_t offset, uint32_t size, std::string* out);
  void OnUploadFilePieceFinished(bool success, int svr_error, int http_status, Reply reply);
  void OnUploadFilePieceProgress(const std::string& text, int64_t delta, int64_t total);
  void UploadFileFinish();
  void OnUploadFileFinish(bool success, int svr_error, int http_status, Reply reply);
  void ConvC2CFiId2LumoraFiId();
  void OnConvC2CFiId2LumoraFiId(CgiTask* task, int error);

  std::shared_ptr<lumora::bigcdn_protocol::BigCdnUploadRequestPackage> NewPackage(
      const std::string& command);
  scoped_refptr<BigCdnUploadPieceTask> NewPiece(
      std::shared_ptr<lumora::bigcdn_protocol::BigCdnUploadRequestPackage> package,
      const BigCdnUploadPieceTask::DoneCallback& done,
      const BigCdnUploadPieceTask::ProgressCallback& progress);
  void FillBase(bigcdn::ReqBaseBody* body);

  int32_t step_ = 8;
  std::ifstream stream_;
  base::FilePath path_;
  base::FilePath copy_path_;
  bool aes_encrypt_ = false;
  std::string aes_key_text_;
  std::string file_key_;
  lumora::bigcdn_protocol::BigCdnBlockTables blocks_;
  std::vector<RouteItem> route_items_;
  std::vector<RouteItem> good_routes_;
  std::map<std::string, scoped_refptr<BigCdnUploadPieceTask>> handshakes_;
  int tried_families_ = 0;  // 1 IPv4, 2 IPv6
  bool part_failed_ = false;
  std::recursive_mutex lock_;
  std::string upload_id_;
  std::string cdn_file_id_;
  std::string service_file_id_;
  std::string host_;
  std::string ip_;
  std::string authkey_;
  std::string appid_;
  int64_t uploaded_ = 0;
  int64_t uploaded_at_init_ = 0;
  int64_t file_size_ = 0;
  std::shared_ptr<bigcdn::CDNLumoraDnsRoute> route_;
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher_;
  scoped_refptr<network::HttpCgiTaskDispatcher> piece_dispatcher_;
  DoneCallback done_;
  ProgressCallback progress_;
  scoped_refptr<ProtocolTask> current_;
  std::map<uint32_t, scoped_refptr<BigCdnUploadPieceTask>> parts_;
  std::shared_ptr<CPlx_Jvk::BigcdnUploadOssLogReq> statistics_;
  int32_t error_ = 0;
  int64_t hashing_ms_ = 0;
  uint64_t started_ms_ = 0;
  scoped_refptr<TaskLoginSession> session_;
  base::WeakPtrFactory<BigCdnUploadTask> weak_factory_{this};
};

}  // namespace protocol
}  // namespace conversation

#endif  // CONVERSATION_PROTOCOL_BIGCDN_BIGCDN_UPLOAD_TASK_H_
