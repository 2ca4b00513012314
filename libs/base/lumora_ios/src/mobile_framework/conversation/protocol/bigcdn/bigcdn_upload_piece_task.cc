/*
 * Sends one framed package as an HTTPS POST and checks the frame of the reply. DoCommand refuses a
 * package that cannot be sent and otherwise queues the task; ConfigTaskAndConnection then sets up
 * the connection, and OnResponse turns the outcome into a state, a check code and a reply. Each
 * path ends in Process, and DoCallback hands the result to the owner at most once. The port is one
 * value shared by the whole process.
 */
#include "conversation/protocol/bigcdn/bigcdn_upload_piece_task.h"

#include <atomic>
#include <cstdlib>
#include <ctime>

#include "base/bind.h"
#include "base/logging.h"
#include "common/utility/url_util.h"
#include "network/DetectLocalIPStack.h"
#include "network/curl_connection.h"
#include "network/network_buffer.h"

namespace conversation {
namespace protocol {

namespace {

constexpr uint16_t kDefaultBigCdnPort = 443;
// Subtracted from each progress report in OnUploadProgress.
constexpr int64_t kProgressSlack = 20;

// Read anew for each URL, so a change applies to requests configured later and not to those
// already sent. Atomic, since it is shared by all tasks.
std::atomic<uint16_t> g_big_cdn_port{kDefaultBigCdnPort};

}  // namespace

void SetBigCdnPort(uint16_t port) {
  g_big_cdn_port.store(port == 0 ? kDefaultBigCdnPort : port);
}

uint16_t GetBigCdnPort() {
  return g_big_cdn_port.load();
}

// The request bytes are built once here, so later edits to the package do not change what is sent.
// They are built from the member because the parameter has already been moved from, which relies
// on package_ being declared before request_bytes_.
BigCdnUploadPieceTask::BigCdnUploadPieceTask(
    Package package,
    scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
    const DoneCallback& done,
    const ProgressCallback& progress)
    : ProtocolTask("bigcdn_upload_piece"),
      package_(std::move(package)),
      dispatcher_(std::move(dispatcher)),
      done_(done),
      progress_(progress),
      request_bytes_(package_ ? lumora::bigcdn_protocol::BuildRequestBytes(*package_)
                              : std::string()) {}

BigCdnUploadPieceTask::~BigCdnUploadPieceTask() = default;

// Gives an empty string for a package without HTTPS. The time and random number make repeated
// requests to the same command differ in their URL.
std::string BigCdnUploadPieceTask::CreateUrl() {
  if (!package_ || !package_->use_https)
    return std::string();
  const std::string url = "https://" + package_->host + ":" + std::to_string(GetBigCdnPort()) +
                          "/" + package_->command + "?time=" +
                          std::to_string(static_cast<int64_t>(time(nullptr))) +
                          "&rand=" + std::to_string(rand());
  LOG(INFO) << "BigCdnUploadCommand:urlinfo:"
            << " queueIndex:" << package_->queueIndex << " url :" << UrlForLog(url);
  return url;
}

ProtocolTask::HeaderList BigCdnUploadPieceTask::BuildRequestHeaders() {
  HeaderList headers;
  headers.emplace_back("Content-Type", "application/octet-stream");
  headers.emplace_back("Connection", "keep-alive");
  headers.emplace_back("Host", package_ ? package_->host : std::string());
  headers.emplace_back("Expect", "");
  return headers;
}

// An unsendable package fails right here, without touching the network. The later steps depend on
// this check: ConfigTaskAndConnection uses package_ without testing it for null.
void BigCdnUploadPieceTask::DoCommand() {
  if (!package_ || !package_->use_https || package_->host.empty() || !dispatcher_) {
    LOG(ERROR) << "BigCdnUploadPieceTask: nothing to send to (no HTTPS host)";
    set_state(STATE_FAILED);
    Process();
    return;
  }
  dispatcher_->ScheduleTask(this, network::CgiResultCallback());
}

void BigCdnUploadPieceTask::ConfigTaskAndConnection(network::CurlConnection* connection) {
  const std::string url = CreateUrl();
  LOG(INFO) << "upload piece " << UrlForLog(url) << " localIPStack: " << DetectLocalIPStack();
  LOG(INFO) << "BztUploadPieceTask, upload bodysize " << request_bytes_.size();
  connection->SetUrl(url, false);
  // An empty ip drops an earlier route's pin: the host name is resolved.
  connection->SetResolve(package_->ip);
  // Routes share a host name: a kept connection to another route's
  // address would answer for this one. The requests that judge a route
  // open their own.
  if (package_->command == "handshake" || package_->command == "uploadinit")
    connection->SetFreshConnect();
  connection->SetHeaders(BuildRequestHeaders());
  connection->SetPost(true);
  connection->EnableSslVerify();
  connection->SetSendBuffer(new network::NetWorkMemoryBuffer(request_bytes_));
  connection->AddHeader("Content-Length", std::to_string(request_bytes_.size()));
  // The bound reference keeps the task alive for as long as the connection holds the callback.
  connection->SetProgressCallback(base::Bind(&BigCdnUploadPieceTask::OnUploadProgress,
                                             scoped_refptr<BigCdnUploadPieceTask>(this)));
  // Lets the transfer ask while it runs whether the task was cancelled.
  connection->SetTransferInfoCallback(
      base::Bind(&ProtocolTask::IsCanceled, scoped_refptr<ProtocolTask>(this)));
  connection->SetIOTimeout(static_cast<uint64_t>(timeout_ms_));
  connection->set_log_details(true);
}

// The connection reports a running total, while the owner gets the difference since the last
// report. A first total of 1020 is passed on as 1000; an unchanged total would give -20 and is
// reported as 0.
void BigCdnUploadPieceTask::OnUploadProgress(network::BaseConnection*,
                                             int64_t,
                                             int64_t,
                                             int64_t upload_total,
                                             int64_t uploaded) {
  const uint64_t now = uploaded > 0 ? static_cast<uint64_t>(uploaded) : 0;
  if (progress_.is_null()) {
    last_progress_ = now;
    return;
  }
  // The 20 bytes the connection counts before the body are not file bytes.
  int32_t delta = static_cast<int32_t>(static_cast<int64_t>(now) -
                                       static_cast<int64_t>(last_progress_) - kProgressSlack);
  if (delta < 0)
    delta = 0;
  last_progress_ = now;
  progress_.Run(std::string(), delta, upload_total);
}

int BigCdnUploadPieceTask::OnResponse(network::ProtocolErrorCode error_code,
                                      const HeaderList&,
                                      const std::string& body,
                                      int64_t extra) {
  // For this task the extra value is the HTTP status.
  http_status_ = static_cast<int>(extra);
  reply_ = std::make_shared<lumora::bigcdn_protocol::BigCdnUploadResponsePackage>();
  // Taken from the request and not from the answer, so the owner can tell which part ended even
  // when the transfer failed.
  reply_->part_number = package_ ? static_cast<uint32_t>(package_->queueIndex) : 0;
  // A status outside 2xx reaches us as "bad response" with the body: the
  // transfer itself went through and the upload task judges the status.
  const bool transferred = error_code == network::PROTOCOL_ERROR_OK ||
                           (error_code == network::PROTOCOL_ERROR_BAD_RESPONSE && extra > 0);
  if (!transferred) {
    LOG(ERROR) << "BigCdnUploadPieceTask: transfer failed, error_code: " << error_code;
    set_state(STATE_FAILED);
  } else if (body.size() < lumora::bigcdn_protocol::kBigCdnHeadSize) {
    svr_error_ = kErrorShort;
    set_state(STATE_FAILED);
  } else {
    lumora::bigcdn_protocol::BigCdnPackageHead head;
    if (!lumora::bigcdn_protocol::BigCdnPackageHead::Unpack(
            body.substr(0, lumora::bigcdn_protocol::kBigCdnHeadSize), &head)) {
      svr_error_ = kErrorMarker;
      set_state(STATE_FAILED);
    } else if (body.size() < head.total_length) {
      // A body longer than the stated total is accepted; a shorter one was cut off on the way.
      svr_error_ = kErrorLength;
      set_state(STATE_FAILED);
    } else {
      // The head section alone is handed on, starting right after the fixed package head.
      reply_->message = body.substr(lumora::bigcdn_protocol::kBigCdnHeadSize, head.head_length);
      set_state(STATE_SUCCEEDED);
    }
  }
  Process();
  return 0;
}

void BigCdnUploadPieceTask::DoCallback(bool success) {
  LOG(INFO) << "DoCallback:success:" << success << " http_status_:" << http_status_
            << " svr_error_:" << svr_error_;
  // The callbacks are cleared before the call, so a second DoCallback finds nothing to run, and
  // whatever they hold is let go even if the owner drops this task meanwhile.
  DoneCallback done = done_;
  done_.Reset();
  progress_.Reset();
  if (!done.is_null())
    done.Run(success, svr_error_, http_status_, reply_);
}

}  // namespace protocol
}  // namespace conversation
