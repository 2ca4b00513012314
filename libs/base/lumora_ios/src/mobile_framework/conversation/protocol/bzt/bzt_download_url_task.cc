/*
 * Downloads a file over HTTP GET as a protocol task, either whole with resume, or as one byte
 * range of a larger file. DoCommand may first look up the host, then Schedule hands the task to
 * the dispatcher; ConfigTaskAndConnection sets up the connection, and OnResponse ends the attempt.
 * The base class holds the request headers, progress throttling, cancelling and result
 * bookkeeping. The whole-file task also keeps a validator beside its target: CheckAnswer judges
 * the answer's headers against it, and OnResponse then keeps the partial file or drops it and
 * tries once more from byte 0.
 */
#include "conversation/protocol/bzt/bzt_download_url_task.h"

#include <chrono>

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/threading/thread_task_runner_handle.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "common/utility/url_util.h"
#include "conversation/protocol/bzt/bzt_transfer_helpers.h"
#include "network/DetectLocalIPStack.h"
#include "network/curl_connection.h"
#include "network/http_dns_resolver.h"
#include "network/network_context.h"
#include "network/network_file_buffer.h"
#include "protocol/protobuf_src/corpinfo.pb.h"

namespace conversation {
namespace protocol {

namespace {

constexpr int32_t kConnectionStatKey = 79505391;
constexpr int32_t kIpTypeV6 = 2;

// Null means there is no config to read, so no Host header is added by hand.
CorpConfigSource g_corp_config_source = nullptr;
BztClock g_clock = nullptr;

std::string HostOf(const std::string& url) {
  std::string host;
  std::string scheme;
  std::string path;
  int port = 0;
  ParseUrl(url, host, port, scheme, path);
  return host;
}

}  // namespace

// The first option with this key decides and later duplicates are not looked at. An empty value,
// "0" or text that is not a number such as "abc" means no; "1" means yes.
bool WantsHostHeader(const CPlx_Jvk::CorpConfig* config) {
  if (!config)
    return false;
  for (const auto& option : config->options()) {
    if (option.key() != "curl_add_host_header")
      continue;
    int64_t value = 0;
    return !option.value().empty() && base::StringToInt64(option.value(), &value) && value != 0;
  }
  return false;
}

void SetBztCorpConfigSource(CorpConfigSource source) {
  g_corp_config_source = source;
}

// Milliseconds since the epoch from the wall clock, unless a test clock is set. The wall clock may
// be stepped, so two readings need not be in order.
uint64_t BztNowMs() {
  if (g_clock)
    return g_clock();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

// Passing null goes back to the system clock.
void SetBztClockForTesting(BztClock clock) {
  g_clock = clock;
}

BztDownloadUrlTaskBase::BztDownloadUrlTaskBase(
    const std::string& url,
    uint64_t expected_size,
    const std::string& cookie,
    const std::string& referer,
    const base::FilePath& path,
    bool restart,
    scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher)
    : ProtocolTask("bzt_download_url"),
      restart_(restart),
      url_(url),
      expected_size_(expected_size),
      cookie_(cookie),
      referer_(referer),
      path_(path),
      dispatcher_(std::move(dispatcher)) {}

BztDownloadUrlTaskBase::~BztDownloadUrlTaskBase() = default;

std::string BztDownloadUrlTaskBase::CreateUrl() {
  return url_;
}

// Looks the host up before scheduling when it is a name. An IPv6 literal loses its brackets first,
// "[::1]" becoming "::1", so that GetIPType sees the bare address. An empty host, an address or a
// missing resolver goes straight to Schedule.
void BztDownloadUrlTaskBase::DoCommand() {
  std::string host = HostOf(url_);
  if (!host.empty()) {
    if (host.front() == '[')
      host.erase(0, 1);
    if (!host.empty() && host.back() == ']')
      host.pop_back();
    if (GetIPType(host) == 0) {
      scoped_refptr<HttpDnsResolver> resolver =
          NetworkContextImpl::GetInstance()->GetHttpDnsResolver();
      if (resolver) {
        // The answer only fills the resolver's cache, from which the
        // connection pins the host; whatever it is, the request goes.
        resolver->AsyncResolveHost(
            host, base::Bind(&BztDownloadUrlTaskBase::Schedule,
                             scoped_refptr<BztDownloadUrlTaskBase>(this)));
        // The resolver's callback calls Schedule; falling through here would schedule the task
        // twice.
        return;
      }
    }
  }
  Schedule(0);
}

// The argument is the resolver's result and is ignored; it is there so that the method fits the
// callback, and direct callers pass 0. Without a dispatcher the task ends through OnResponse, so
// the failure takes the same path as a failed transfer.
void BztDownloadUrlTaskBase::Schedule(int) {
  if (!dispatcher_) {
    LOG(ERROR) << "Bzt download has no dispatcher";
    OnResponse(network::PROTOCOL_ERROR_START_FAILED, HeaderList(), std::string(), 0);
    return;
  }
  dispatcher_->ScheduleTask(this, network::CgiResultCallback());
}

ProtocolTask::HeaderList BztDownloadUrlTaskBase::GetRequestHeaders() {
  HeaderList headers;
  headers.emplace_back("Content-Type", "application/octet-stream");
  // A header with no value is libcurl's form for not sending it.
  headers.emplace_back("Expect", "");
  // The config is asked for each time headers are built, so a changed setting takes effect on the
  // next attempt.
  if (WantsHostHeader(g_corp_config_source ? g_corp_config_source() : nullptr))
    headers.emplace_back("Host", HostOf(url_));
  if (!cookie_.empty())
    headers.emplace_back("Cookie", cookie_);
  if (!referer_.empty())
    headers.emplace_back("Referer", referer_);
  return headers;
}

// The part of the setup both kinds of download share. It runs first in each
// ConfigTaskAndConnection, so the base header list is in place before Range is added to it.
void BztDownloadUrlTaskBase::ConfigCommon(network::CurlConnection* connection) {
  connection->SetUrl(CreateUrl(), true);
  connection->SetHeaders(GetRequestHeaders());
  connection->SetPost(false);
  connection->SetAcceptEncoding(true);
  // Certificates are checked against the program's trusted roots too, as
  // for every other transfer (a file served under the settings' authority).
  connection->EnableSslVerify();
  // The connection's completion line writes the whole address, signature
  // and all; our own lines show it without the query.
  connection->set_log_details(false);
}

// Each bound callback holds a reference to the task, which keeps it alive for as long as the
// connection keeps the callbacks.
void BztDownloadUrlTaskBase::AttachCallbacks(network::CurlConnection* connection) {
  connection->SetProgressCallback(base::Bind(&BztDownloadUrlTaskBase::ProgressFeedBack,
                                             scoped_refptr<BztDownloadUrlTaskBase>(this)));
  connection->SetTransferInfoCallback(base::Bind(&BztDownloadUrlTaskBase::StopsTransfer,
                                                 scoped_refptr<BztDownloadUrlTaskBase>(this)));
  connection->SetIOTimeout(kTransferTimeoutMs);
}

// Decides whether a progress report is passed on, and records it if so. A dropped report changes
// nothing, so the next one is compared with the last one accepted. The fields therefore may lag
// behind the bytes really received.
bool BztDownloadUrlTaskBase::TakeProgress(uint64_t downloaded,
                                          uint64_t total,
                                          int64_t dltotal,
                                          int64_t dlnow) {
  if (downloaded == downloaded_ && total == total_)
    return false;
  const uint64_t now = BztNowMs();
  // The interval does not hold back the last report (100 of 100) or one whose total is 0. If the
  // clock was stepped back, the unsigned difference wraps to a huge number and the report goes
  // through instead of waiting for the clock to catch up.
  if (dlnow != dltotal && total != 0 && now - last_progress_time_ < kProgressIntervalMs)
    return false;
  last_progress_time_ = now;
  downloaded_ = downloaded;
  total_ = total;
  return true;
}

// Takes the HTTP status from extra, records statistics, sets the final state and only then calls
// Process. Frozen statistics keep the values they have.
int BztDownloadUrlTaskBase::OnResponse(network::ProtocolErrorCode error_code,
                                       const HeaderList&,
                                       const std::string&,
                                       int64_t extra) {
  const ConnectionInfo connection = GetConnectionInfo();
  const bool v6 = connection.ip_type == kIpTypeV6;
  const int32_t status = static_cast<int32_t>(extra);
  if (error_code == network::PROTOCOL_ERROR_OK) {
    // With a connect time of 0 no success is counted.
    if (connection.connect_time != 0) {
      QdxOssUtil::LogOfflineKV(kConnectionStatKey, v6 ? "BZT_conn_ipv6_succ" : "BZT_conn_ipv4_succ",
                               1);
    }
    if (statistics_ && !statistics_frozen())
      statistics_->reply_status = status;
    set_state(STATE_SUCCEEDED);
    Process();
    return 0;
  }
  // Only a failure to connect is counted against the IP family; errors after that are logged and
  // recorded in the statistics.
  if (error_code == network::PROTOCOL_ERROR_CONNECT_FAILED) {
    QdxOssUtil::LogOfflineKV(kConnectionStatKey, v6 ? "BZT_conn_ipv6_fail" : "BZT_conn_ipv4_fail",
                             1);
  }
  if (statistics_ && !statistics_frozen()) {
    statistics_->reply_status = status;
    statistics_->transfer_error = error_code;
  }
  LOG(ERROR) << "Bzt download failed. error_code: " << error_code;
  set_state(STATE_FAILED);
  Process();
  return 0;
}

bool BztDownloadUrlTaskBase::StopsTransfer() {
  return IsCanceled();
}

// The buffer is null before setup and once it has been destroyed. A cancel that comes before setup
// is picked up by ConfigTaskAndConnection, which marks the new buffer itself.
void BztDownloadUrlTaskBase::Cancel() {
  ProtocolTask::Cancel();
  if (buffer_)
    buffer_->SetMark();
}

BztDownloadUrlTask::BztDownloadUrlTask(const std::string& url,
                                       uint64_t expected_size,
                                       const std::string& cookie,
                                       const std::string& referer,
                                       const base::FilePath& path,
                                       bool restart,
                                       scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
                                       const Callback& callback)
    : BztDownloadUrlTaskBase(url, expected_size, cookie, referer, path, restart,
                             std::move(dispatcher)),
      callback_(callback) {}

BztDownloadUrlTask::~BztDownloadUrlTask() = default;

// Runs once per attempt, so also after StartOver. It picks the offset to resume from, 0 meaning a
// plain request for the whole file, and makes target, validator and headers agree with it.
void BztDownloadUrlTask::ConfigTaskAndConnection(network::CurlConnection* connection) {
  base::CreateDirectory(path_.DirName());
  ConfigCommon(connection);
  // After StartOver the second attempt must not resume either, even if the caller did not ask for
  // a restart.
  auto* buffer =
      new network::NetWorkFileBuffer(path_.value(), false, restart_ || started_over_, 0);
  if (IsCanceled())
    buffer->SetMark();
  // State of the attempt before must not leak into this one: asked_ is what the held bytes belong
  // to, answered_ what the server says it is sending now.
  set_up_ = true;
  answer_checked_ = false;
  answer_status_ = 0;
  refused_ = false;
  answered_ = BztResumeValidator();
  asked_ = BztResumeValidator();
  resume_offset_ = buffer->GetSize();
  if (resume_offset_ != 0 && expected_size_ != 0 && resume_offset_ >= expected_size_) {
    // Nothing is left to ask for: "bytes=N-" past the end would be refused
    // for ever. Whatever the target holds is suspect, so it starts over.
    LOG(WARNING) << "Bzt download target holds " << resume_offset_ << " of " << expected_size_
                 << " bytes, starting over";
    buffer->SetPosition(0);
    resume_offset_ = 0;
  }
  // The validator is written before the first byte of an answer and bytes
  // go in order, so a target shorter than the validator's whole file is a
  // head of it, however far the last attempt got (it may have ended with
  // the program, without a completion).
  if (resume_offset_ != 0 &&
      (!ReadResumeValidator(path_, &asked_) || asked_.total <= resume_offset_ ||
       (expected_size_ != 0 && asked_.total != expected_size_))) {
    // Bytes nobody can vouch for are no head of the file the server has
    // now: continuing them could splice two files.
    LOG(WARNING) << "Bzt download target holds " << resume_offset_
                 << " bytes without a matching validator, starting over";
    // For example, with 400 bytes held, a validator whose total is 400 or less fails, and so does
    // one with total 900 when 1000 bytes are expected.
    buffer->SetPosition(0);
    resume_offset_ = 0;
    asked_ = BztResumeValidator();
  }
  // A target continued keeps its validator until the answer is judged.
  if (resume_offset_ == 0)
    RemoveResumeValidator(path_);
  // With 400 bytes held this asks for "bytes=400-". If-Range makes the server send the whole file
  // with a 200 when the tag no longer matches, instead of a rest that belongs to another version.
  if (resume_offset_ != 0) {
    buffer->SetPosition(resume_offset_);
    connection->AddHeader("Range", "bytes=" + std::to_string(resume_offset_) + "-");
    connection->AddHeader("If-Range", asked_.tag);
    connection->set_download_range_start(static_cast<int64_t>(resume_offset_));
  }
  // The buffer goes to the connection, so the task keeps just a weak pointer and tests it before
  // each use.
  buffer_ = buffer->AsWeakPtr();
  // This is the length of the body, not of the file: 1000 expected with 400 held gives 600. The
  // subtraction cannot wrap, as an offset at or past the expected size was set to 0 above. A size
  // of 0 means unknown and sets nothing.
  if (expected_size_ != 0)
    connection->set_expected_length(static_cast<int64_t>(expected_size_ - resume_offset_));
  connection->SetReceiveBuffer(buffer);
  connection->SetHeadersCallback(base::Bind(&BztDownloadUrlTask::CheckAnswer,
                                            scoped_refptr<BztDownloadUrlTask>(this)));
  AttachCallbacks(connection);
}

// The connection counts only this answer's body, so the start of the range is added: start 400
// with 100 of 600 received is reported as 500 of 1000. The start is read from the connection, not
// from resume_offset_, because a 200 to a range moves it back to 0.
void BztDownloadUrlTask::ProgressFeedBack(network::BaseConnection* connection,
                                          int64_t dltotal,
                                          int64_t dlnow,
                                          int64_t,
                                          int64_t) {
  auto* curl = static_cast<network::CurlConnection*>(connection);
  // The numbers of a refused answer describe bytes that are thrown away.
  if (refused_)
    return;
  const auto start = static_cast<uint64_t>(curl ? curl->download_range_start() : 0);
  const uint64_t downloaded = start + static_cast<uint64_t>(dlnow);
  const uint64_t total = start + static_cast<uint64_t>(dltotal);
  if (!TakeProgress(downloaded, total, dltotal, dlnow))
    return;
  if (!callback_.is_null())
    callback_.Run(true, false, downloaded, total);
}

// Runs on the answer's headers, before its body is stored. It refuses a 206 that does not continue
// the held bytes; for another 2xx it writes the validator, or removes it if the answer gives none.
void BztDownloadUrlTask::CheckAnswer(network::CurlConnection* connection) {
  const int64_t status = connection->GetResponseCode();
  answer_checked_ = true;
  answer_status_ = status;
  // A 200 to a range has made the connection start the target over.
  const uint64_t offset = status == 206 ? resume_offset_ : 0;
  BztResumeValidator answer;
  const bool known =
      ResumeValidatorFromAnswer(status, connection->ParseResponseHeaders(), offset, &answer);
  if (resume_offset_ != 0 && status == 206 &&
      (!known || answer.tag != asked_.tag || answer.total != asked_.total)) {
    // Not one byte of it is written.
    LOG(ERROR) << "Bzt download answer does not continue the " << resume_offset_
               << " bytes held, starting over";
    // The flag ends the transfer through StopsTransfer and tells OnResponse to drop the partial
    // file; the mark keeps the body out of the target meanwhile.
    refused_ = true;
    if (buffer_)
      buffer_->SetMark();
    return;
  }
  // Otherwise answered_ stays empty, and KeepValidator will then remove the validator after a
  // failure.
  if (known)
    answered_ = answer;
  if (status < 200 || status > 299 || IsCanceled() || !buffer_)
    return;  // not one byte of it is written
  // Before the body: a transfer cut by the program's end, with no
  // completion, leaves the target continuable. A 200 to a range has
  // emptied the target already, so no older bytes are vouched for.
  if (known) {
    // Only the bytes held before the body are vouched for so far: 400 for a 206 that continues at
    // 400, 0 for a 200.
    answered_.length = offset;
    WriteResumeValidator(path_, answered_);
  } else {
    // A validator left from before would vouch for bytes of an answer it does not describe.
    RemoveResumeValidator(path_);
  }
}

bool BztDownloadUrlTask::StopsTransfer() {
  return refused_ || IsCanceled();
}

// Settles the target and its validator before the base class reports the result. Refused or
// rejected ranges are dropped, a success needs no validator any more, and other failures keep what
// can be resumed.
int BztDownloadUrlTask::OnResponse(network::ProtocolErrorCode error_code,
                                   const HeaderList& headers,
                                   const std::string& body,
                                   int64_t extra) {
  if (resume_offset_ != 0 && error_code == network::PROTOCOL_ERROR_OK && !answer_checked_)
    refused_ = true;  // a rest nobody checked is no rest of this file
  // An extra of 0 carries no status, so the one seen with the headers is used.
  const int64_t status = extra != 0 ? extra : answer_status_;
  // A 416 or 503 to a range counts here and the held bytes go. A connection that breaks during a
  // 206, or before any status, does not count, so its bytes stay for the next attempt.
  const bool range_failed = resume_offset_ != 0 && error_code != network::PROTOCOL_ERROR_OK &&
                            status != 0 && (status < 200 || status > 299);
  if (refused_ || range_failed) {
    // The bytes held are not the head of the file the server has now (a
    // 416: the file is no longer than they are).
    LOG(WARNING) << "Bzt download range from " << resume_offset_ << " answered " << status
                 << ", dropping the partial file";
    base::DeleteFile(path_, false);
    RemoveResumeValidator(path_);
    // started_over_ allows a single retry, so a server that keeps refusing cannot cause a loop.
    // Nothing is reported on this path; the retry's own answer does that.
    if (!started_over_ && !IsCanceled()) {
      StartOver();
      return 0;
    }
  } else if (error_code == network::PROTOCOL_ERROR_OK) {
    RemoveResumeValidator(path_);  // the target is whole: nothing to resume
  } else {
    KeepValidator();
  }
  return BztDownloadUrlTaskBase::OnResponse(error_code, headers, body, extra);
}

// After a failure, writes the validator again with the length the target has now, or removes it if
// the target cannot be continued.
void BztDownloadUrlTask::KeepValidator() {
  // Answered before it was ever set up (a dispatcher that closed with it
  // queued): the target and its validator are as the last attempt left them.
  if (!set_up_)
    return;
  // No answer seen: the target is as it was when the request was set up.
  BztResumeValidator held = answer_checked_ ? answered_ : asked_;
  int64_t length = 0;
  // The size is read from disk because downloaded_ may lag behind. With a total of 1000, a file of
  // 400 bytes is kept with length 400; one of 0 or of 1000 bytes loses its validator.
  if (held.tag.empty() || !base::GetFileSize(path_, &length) || length <= 0 ||
      static_cast<uint64_t>(length) >= held.total) {
    RemoveResumeValidator(path_);
    return;
  }
  held.length = static_cast<uint64_t>(length);
  WriteResumeValidator(path_, held);
}

// Clears the progress state so that the first report of the new attempt is not held back; the
// caller may see the count fall. The retry goes to Schedule directly, without a second host
// lookup, and the posted callback keeps the task alive until it runs.
void BztDownloadUrlTask::StartOver() {
  LOG(WARNING) << "Bzt download starts over from byte 0";
  started_over_ = true;
  refused_ = false;
  downloaded_ = 0;
  total_ = 0;
  last_progress_time_ = 0;
  // After the dispatcher is done with this answer's connection.
  base::ThreadTaskRunnerHandle::Get()->PostTask(
      FROM_HERE,
      base::Bind(&BztDownloadUrlTask::Schedule, scoped_refptr<BztDownloadUrlTask>(this), 0));
}

// The callback is taken out before it runs, so it gets one completion and no progress after it.
// The sizes passed are those of the last accepted progress report.
void BztDownloadUrlTask::DoCallback(bool success) {
  const Callback callback = callback_;
  callback_.Reset();
  if (!callback.is_null())
    callback.Run(success, true, downloaded_, total_);
  LOG(WARNING) << "BZT DOWNLOAD url: " << UrlForLog(url_) << ", path: " << path_.value();
}

// range_origin is where the piece first began and range_begin where this request begins, so their
// difference is what earlier requests have already fetched. range_end is the last byte, inclusive.
BztDownloadUrlPiece2Task::BztDownloadUrlPiece2Task(
    uint64_t task_id,
    const std::string& url,
    uint64_t expected_size,
    const std::string& cookie,
    const std::string& referer,
    const base::FilePath& path,
    bool restart,
    uint64_t range_begin,
    uint64_t range_end,
    scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
    const Callback& callback,
    uint64_t range_origin)
    : BztDownloadUrlTaskBase(url, expected_size, cookie, referer, path, restart,
                             std::move(dispatcher)),
      callback_(callback),
      task_id_(task_id),
      range_begin_(range_begin),
      range_end_(range_end),
      range_origin_(range_origin) {}

BztDownloadUrlPiece2Task::~BztDownloadUrlPiece2Task() = default;

// Writes the range into the file at path plus "-m", at the range's own offset. No validator or
// If-Range is used here.
void BztDownloadUrlPiece2Task::ConfigTaskAndConnection(network::CurlConnection* connection) {
  ConfigCommon(connection);
  auto* buffer =
      new network::NetWorkFileBufferExtra(path_.value() + "-m", false, false, 0, false);
  buffer->write_offset = range_begin_;
  if (IsCanceled())
    buffer->SetMark();
  connection->AddHeader("Range", "bytes=" + std::to_string(range_begin_) + "-" +
                                     std::to_string(range_end_));
  connection->set_download_range_start(static_cast<int64_t>(range_begin_));
  buffer_ = buffer->AsWeakPtr();
  // Both ends are inclusive, hence the added 1: 500 to 999 is 500 bytes. The test also keeps the
  // unsigned subtraction from wrapping when the end lies before the beginning.
  if (range_end_ > range_begin_)
    connection->set_expected_length(static_cast<int64_t>(range_end_ - range_begin_ + 1));
  connection->SetReceiveBuffer(buffer);
  AttachCallbacks(connection);
}

// Reports progress for the whole piece: with origin 500, begin 700 and end 999, 100 of 300
// received is passed on as 300 of 500. This needs range_begin_ to be no less than range_origin_.
// The log line is written for each call, before throttling.
void BztDownloadUrlPiece2Task::ProgressFeedBack(network::BaseConnection*,
                                                int64_t dltotal,
                                                int64_t dlnow,
                                                int64_t,
                                                int64_t) {
  const uint64_t done_before = range_begin_ - range_origin_;
  const uint64_t downloaded = done_before + static_cast<uint64_t>(dlnow);
  const uint64_t total = done_before + static_cast<uint64_t>(dltotal);
  LOG(INFO) << "ProgressFeedBack: task_" << task_id_ << ", dlnow: " << downloaded
            << ", dltotal: " << total << " cur_start:" << range_begin_
            << " range_ori:" << range_origin_;
  if (!TakeProgress(downloaded, total, dltotal, dlnow))
    return;
  if (!callback_.is_null())
    callback_.Run(task_id_, true, false, range_origin_, range_end_, downloaded, total);
}

// Runs the callback once, as the whole-file task does. The piece is named by its origin and end,
// which stay the same when a later request begins further on.
void BztDownloadUrlPiece2Task::DoCallback(bool success) {
  const Callback callback = callback_;
  callback_.Reset();
  if (!callback.is_null())
    callback.Run(task_id_, success, true, range_origin_, range_end_, downloaded_, total_);
  LOG(WARNING) << "BZT DOWNLOAD url: " << UrlForLog(url_) << ", path: " << path_.value();
}

}  // namespace protocol
}  // namespace conversation
