/*
 * Uploads one piece of a file as an HTTPS POST and reports the server's verdict and next offset to
 * the done callback. The request bytes and digest are made once in the constructor; DoCommand
 * checks the inputs, may wait for a DNS answer on an IPv6-only network, and schedules the task,
 * whose connection is then set up from those stored bytes. OnResponse turns the answer into a
 * result, an offset and a final state, which DoCallback passes on. Each ending sets the state
 * before it calls Process.
 */
#include "conversation/protocol/bzt/bzt_upload_piece_task.h"

#include "base/bind.h"
#include "base/logging.h"
#include "base/md5.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "common/utility/url_util.h"
#include "conversation/protocol/bzt/bzt_upload_task.h"
#include "network/DetectLocalIPStack.h"
#include "network/curl_connection.h"
#include "network/http_dns_resolver.h"
#include "network/network_buffer.h"
#include "network/network_context.h"

namespace conversation {
namespace protocol {

namespace {

constexpr int32_t kConnectionStatKey = 79505391;
// Compared with the connection's ip_type to choose a counter name; any other value is counted as
// ipv4.
constexpr int32_t kIpTypeV6 = 2;

// Strips brackets at the two ends only: "[::1]" gives "::1", but "[::1]:443" gives "::1]:443".
// Text made of nothing but brackets gives an empty string.
std::string StripBrackets(const std::string& text) {
  const size_t first = text.find_first_not_of("[]");
  if (first == std::string::npos)
    return std::string();
  return text.substr(first, text.find_last_not_of("[]") - first + 1);
}

// The host name of an upload address ("name", "name:port"); empty for an
// address literal, with or without brackets and port, and for nothing.
std::string HostNameOf(const std::string& upload_ip) {
  const std::string bare = StripBrackets(upload_ip);
  if (bare.empty() || GetIPType(bare) != EIPType_Unknown)
    return std::string();
  std::string host, scheme, path;
  int port = 0;
  ParseUrl("https://" + upload_ip, host, port, scheme, path);
  host = StripBrackets(host);
  return GetIPType(host) == EIPType_Unknown ? host : std::string();
}

}  // namespace

BztUploadPieceTask::BztUploadPieceTask(
    std::shared_ptr<lumora::bzt_protocol::BztUploadRequestPackage> package,
    scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
    const DoneCallback& done,
    const ProgressCallback& progress)
    : ProtocolTask("bzt_upload_piece"),
      package_(std::move(package)),
      dispatcher_(std::move(dispatcher)),
      done_(done),
      progress_(progress) {
  // A null package leaves both members empty, and DoCommand then fails the task before anything
  // uses them. The digest covers the piece's data alone, not the whole request built around it.
  if (package_) {
    request_bytes_ = lumora::bzt_protocol::BuildPieceRequest(*package_);
    piece_md5_ = base::MD5String(package_->data);
  }
}

BztUploadPieceTask::~BztUploadPieceTask() = default;

// Dereferences package_, so it may run only after DoCommand has checked it; the same holds for
// BuildRequestHeaders.
std::string BztUploadPieceTask::CreateUrl() {
  return "https://" + package_->upload_ip + "/bzt_handler/" + piece_md5_ + "?bmd5=" + piece_md5_;
}

ProtocolTask::HeaderList BztUploadPieceTask::BuildRequestHeaders() {
  HeaderList headers;
  headers.emplace_back("Content-Type", "application/octet-stream");
  headers.emplace_back("Connection", "keep-alive");
  headers.emplace_back("Host", package_->upload_ip);
  // libcurl takes a custom header without a value as an order to drop its own, here the "Expect:
  // 100-continue" that can hold back a body until the server answers.
  headers.emplace_back("Expect", "");
  return headers;
}

void BztUploadPieceTask::DoCommand() {
  if (!package_ || package_->upload_ip.empty() || !dispatcher_) {
    LOG(ERROR) << "BztUploadPieceTask: no upload address";
    set_state(STATE_FAILED);
    Process();
    return;
  }
  if (DetectLocalIPStack() == ELocalIPStack_IPv6) {
    const std::string host = HostNameOf(package_->upload_ip);
    if (!host.empty()) {
      scoped_refptr<HttpDnsResolver> resolver =
          NetworkContextImpl::GetInstance()->GetHttpDnsResolver();
      if (resolver) {
        // On an IPv6-only network the address is pinned from HTTP DNS
        // (ConfigTaskAndConnection); the answer fills the resolver's cache
        // first. Whatever it is, the piece goes.
        resolver->AsyncResolveHost(
            host, base::Bind(&BztUploadPieceTask::Schedule, scoped_refptr<BztUploadPieceTask>(this)));
        // Schedule runs from the resolver's callback, so going on to the call below would schedule
        // the piece twice. The bound reference keeps the task alive until then. Without a host
        // name or a resolver, the piece is scheduled at once.
        return;
      }
    }
  }
  Schedule(0);
}

// The ignored argument is there to fit the resolver's callback; the direct call passes 0.
void BztUploadPieceTask::Schedule(int) {
  dispatcher_->ScheduleTask(this, network::CgiResultCallback());
}

void BztUploadPieceTask::ConfigTaskAndConnection(network::CurlConnection* connection) {
  const std::string url = CreateUrl();
  const int stack = DetectLocalIPStack();
  LOG(INFO) << "upload piece " << UrlForLog(url) << " localIPStack: " << stack;
  LOG(INFO) << "BztUploadPieceTask, upload bodysize " << request_bytes_.size();
  // The package's https_ip is pinned only when the network is not IPv6-only; an empty one leaves
  // the host to normal resolution.
  if (stack == ELocalIPStack_IPv6) {
    connection->SetUrl(url, true);
  } else {
    connection->SetUrl(url, false);
    if (!package_->https_ip.empty())
      connection->SetResolve(package_->https_ip);
  }
  connection->SetHeaders(BuildRequestHeaders());
  connection->SetPost(true);
  connection->EnableSslVerify();
  connection->SetSendBuffer(new network::NetWorkMemoryBuffer(request_bytes_));
  // The length has to match the send buffer, so both come from request_bytes_.
  connection->AddHeader("Content-Length", std::to_string(request_bytes_.size()));
  // The callbacks hold references to the task, so it cannot be destroyed while the connection may
  // still call it.
  connection->SetProgressCallback(base::Bind(&BztUploadPieceTask::OnUploadProgress,
                                             scoped_refptr<BztUploadPieceTask>(this)));
  connection->SetTransferInfoCallback(
      base::Bind(&ProtocolTask::IsCanceled, scoped_refptr<ProtocolTask>(this)));
  connection->SetIOTimeout(kTimeoutMs);
  connection->set_log_details(true);
}

// The connection gives the total before the uploaded count, and the callback takes them the other
// way round: 250 of 1000 bytes arrives as (1000, 250) and is passed on as ("", 250, 1000). Once
// DoCallback has reset progress_, later calls do nothing.
void BztUploadPieceTask::OnUploadProgress(network::BaseConnection*,
                                          int64_t,
                                          int64_t,
                                          int64_t upload_total,
                                          int64_t uploaded) {
  if (!progress_.is_null())
    progress_.Run(std::string(), uploaded, upload_total);
}

int BztUploadPieceTask::OnResponse(network::ProtocolErrorCode error_code,
                                   const HeaderList&,
                                   const std::string& body,
                                   int64_t extra) {
  const ConnectionInfo connection = GetConnectionInfo();
  const bool v6 = connection.ip_type == kIpTypeV6;
  const int32_t status = static_cast<int32_t>(extra);
  // Any status counts once the body parses: the server's verdict is in it.
  const bool transferred = error_code == network::PROTOCOL_ERROR_OK ||
                           (error_code == network::PROTOCOL_ERROR_BAD_RESPONSE && extra > 0);
  if (!transferred) {
    // Only a failed connect adds to the failure counter; other transport errors show up in the
    // statistics alone.
    if (error_code == network::PROTOCOL_ERROR_CONNECT_FAILED) {
      QdxOssUtil::LogOfflineKV(kConnectionStatKey, v6 ? "BZT_conn_ipv6_fail" : "BZT_conn_ipv4_fail",
                               1);
    }
    if (statistics_) {
      statistics_->http_status = status;
      statistics_->piece_transport_error = error_code;
    }
    set_state(STATE_FAILED);
    Process();
    return 0;
  }
  if (connection.connect_time != 0) {
    QdxOssUtil::LogOfflineKV(kConnectionStatKey, v6 ? "BZT_conn_ipv6_succ" : "BZT_conn_ipv4_succ",
                             1);
  }
  int32_t piece_result = 0;
  lumora::bzt_protocol::BztPackageHead head;
  std::shared_ptr<lumora::bzt_protocol::BztUploadResponsePackage> reply;
  // Each check guards the next step: the head must be complete before it is unpacked, and its
  // body_length must fit in the answer before the body is cut out. Widening to 64 bits keeps a
  // huge length from wrapping the sum. Bytes after the declared body are ignored. The codes 1000
  // to 1003 tell which step failed.
  if (body.size() < lumora::bzt_protocol::kBztHeadSize) {
    LOG(ERROR) << "LumoraUploadTask: Response size less than header length.";
    piece_result = 1000;
  } else if (!lumora::bzt_protocol::BztPackageHead::Unpack(
                 body.substr(0, lumora::bzt_protocol::kBztHeadSize), &head)) {
    LOG(ERROR) << "LumoraUploadTask: Parse bzt header failed.";
    piece_result = 1001;
  } else if (body.size() < lumora::bzt_protocol::kBztHeadSize + uint64_t{head.body_length}) {
    LOG(ERROR) << "LumoraUploadTask: Response size less than body length.";
    piece_result = 1002;
  } else if (!lumora::bzt_protocol::BztUploadResponsePackage::Parse(
                 body.substr(lumora::bzt_protocol::kBztHeadSize, head.body_length), &reply)) {
    LOG(ERROR) << "LumoraUploadTask: Parse bzt package failed.";
    piece_result = 1003;
  }
  if (statistics_)
    statistics_->http_status = status;
  if (piece_result != 0) {
    if (statistics_)
      statistics_->piece_result = piece_result;
    set_state(STATE_FAILED);
  } else {
    // A result of 0 means Parse succeeded, so reply can be used. STATE_SUCCEEDED says only that
    // the answer was understood; whether the upload is complete is for the receiver to read from
    // the passed result and offset.
    upload_result_ = reply->complete;
    offset_ = static_cast<int64_t>(reply->next_offset);
    if (statistics_)
      statistics_->piece_result = reply->complete;
    set_state(STATE_SUCCEEDED);
  }
  Process();
  return 0;
}

void BztUploadPieceTask::DoCallback(bool success) {
  LOG(INFO) << "DoCallback:upload_result_:" << upload_result_ << ";offset_:" << offset_;
  // The callback is moved to a local and both members are reset before it runs, so a second call
  // finds nothing to run and the task no longer holds what was bound to them. A failure is
  // reported as result 2 with offset 0, whatever the members hold.
  DoneCallback done = done_;
  done_.Reset();
  progress_.Reset();
  if (!done.is_null())
    done.Run(success ? upload_result_ : 2, success ? offset_ : 0);
}

}  // namespace protocol
}  // namespace conversation
