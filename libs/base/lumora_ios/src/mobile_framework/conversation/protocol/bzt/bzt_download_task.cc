/*
 * Runs one download from the request for its address to a decrypted and checked file at path_.
 * DoCommand registers the task and picks the first state, and Process() calls the step for the
 * current state. The bytes arrive either as one range in path_ or as two ranges in P("-m"), with
 * their progress recorded in P("-f"). Both ways end in OnDownloadFileCallback, which moves the
 * data into place, decrypts it, compares the MD5 and reports. Sub-tasks hold a reference to this
 * task through their callbacks, so their sub_task_ slots must be emptied when they end.
 */
#include "conversation/protocol/bzt/bzt_download_task.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <vector>

#include "base/base64.h"
#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/logging.h"
#include "base/md5.h"
#include "common/buffer/growable_buffer.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "common/utility/url_util.h"
#include "conversation/protocol/bzt/bzt_cgi.pb.h"
#include "conversation/protocol/bzt/bzt_download_url_task.h"
#include "conversation/protocol/bzt/bzt_file_util.h"
#include "conversation/protocol/bzt/bzt_resume_validator.h"
#include "conversation/protocol/bzt/bzt_transfer_helpers.h"
#include "model/proto/bzt_download_record.h"
#include "network/curl_connection.h"
#include "network/DetectLocalIPStack.h"
#include "network/network_file_buffer.h"
#include "protocol/protobuf_src/osslog_report.pb.h"

namespace conversation {
namespace protocol {

namespace {

constexpr char kDownloadRoot[] = "qdxfiledownload";
constexpr size_t kMaxAesKey = 64;

// Maps the code in the reply's head to the result handed to the caller. A code without a case
// gives the general failure 1; so does a head code of 0, as when the request failed without the
// head naming an error.
int32_t ResultForHeadCode(int32_t head_code) {
  switch (head_code) {
    case -4200014:
      return 402;
    case -4200001:
      return 400;
    case -13005:
      return 2020;
    case -9012:
      return 410;
    case -9010:
      return 411;
    default:
      return 1;
  }
}

// Both letter cases count, and any other character gives 0. In AesKeyBytes the pair "1a" thus
// becomes 1 * 16 + 10 = 26.
int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return 0;
}

// Pairs of hex digits, at most 64 bytes; a trailing odd digit is ignored.
std::string AesKeyBytes(const std::string& hex) {
  std::string key;
  for (size_t i = 0; i + 1 < hex.size() && key.size() < kMaxAesKey; i += 2)
    key.push_back(static_cast<char>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1])));
  return key;
}

bool StartsWithHttp(const std::string& url) {
  static const char kHttp[] = "http";
  if (url.size() < 4)
    return false;
  for (size_t i = 0; i < 4; ++i) {
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // can hold.
    if (std::tolower(static_cast<unsigned char>(url[i])) != kHttp[i])
      return false;
  }
  return true;
}

// Returns -1 when the size cannot be read, which keeps a missing file apart from an empty one.
// FinishForReport relies on the negative value to keep the size it already has.
int64_t LengthOf(const std::string& path) {
  int64_t length = 0;
  if (!base::GetFileSize(base::FilePath(path), &length))
    return -1;
  return length;
}

bool Exists(const std::string& path) {
  return base::PathExists(base::FilePath(path));
}

// The downloads between DoCommand and their callback, and who waits for
// the last of them to end. Thread 7; the lock keeps a test's own thread 7
// honest.
struct RunningDownloads {
  std::mutex lock;
  // Plain pointers, so being listed does not keep a task alive; the destructor takes out a task
  // that is still listed.
  std::set<BztDownloadTask*> tasks;
  std::vector<base::Closure> waiting;
};

RunningDownloads& Running() {
  // Created on first use and not destroyed, so a task that ends late in the process still finds
  // the lock and the set.
  static RunningDownloads* running = new RunningDownloads;
  return *running;
}

void AddRunning(BztDownloadTask* task) {
  RunningDownloads& running = Running();
  std::lock_guard<std::mutex> hold(running.lock);
  running.tasks.insert(task);
}

void RemoveRunning(BztDownloadTask* task) {
  RunningDownloads& running = Running();
  std::vector<base::Closure> ended;
  {
    std::lock_guard<std::mutex> hold(running.lock);
    // A task is removed both in DoCallback and in its destructor. The second removal erases
    // nothing and returns here, so the waiting closures run once, when the last listed task goes.
    if (running.tasks.erase(task) == 0 || !running.tasks.empty())
      return;
    // Moved out under the lock but run after it is released: a closure may call
    // CancelRunningDownloads, which takes the same non-recursive mutex.
    ended.swap(running.waiting);
  }
  for (const base::Closure& closure : ended)
    closure.Run();
}

}  // namespace

// static
void BztDownloadTask::CancelRunningDownloads(const base::Closure& all_ended) {
  RunningDownloads& running = Running();
  // These references keep each task alive through the loop below, where a task may end inside
  // Cancel() and lose its other owners.
  std::vector<scoped_refptr<BztDownloadTask>> tasks;
  {
    std::lock_guard<std::mutex> hold(running.lock);
    if (!running.tasks.empty()) {
      // Queued under the same lock that copies the tasks, so a task ending right afterwards cannot
      // slip by before the closure is waiting.
      running.waiting.push_back(all_ended);
      for (BztDownloadTask* task : running.tasks)
        tasks.push_back(task);
    }
  }
  // With nothing running, the closure runs at once, before this method returns.
  if (tasks.empty()) {
    all_ended.Run();
    return;
  }
  LOG(WARNING) << "BztDownloadTask, cancel " << tasks.size() << " running download(s)";
  for (const scoped_refptr<BztDownloadTask>& task : tasks) {
    // A task already canceled is not canceled again, but all_ended still waits for it, since it is
    // still in the set.
    if (!task->IsCanceled())
      task->Cancel();
  }
}

// static
size_t BztDownloadTask::RunningDownloadCountForTesting() {
  RunningDownloads& running = Running();
  std::lock_guard<std::mutex> hold(running.lock);
  return running.tasks.size();
}

// Judges the text of the path alone: it must be absolute, have no "." or ".." part, and name
// something below a kDownloadRoot directory. "/a/qdxfiledownload/b.txt" passes, while
// "/a/qdxfiledownload" and "/a/qdxfiledownload/" do not.
bool IsInsideDownloadRoot(const base::FilePath& path) {
  const std::string& value = path.value();
  if (value.empty() || value[0] != '/')
    return false;
  std::vector<std::string> parts;
  size_t start = 1;
  // The <= lets a trailing slash add an empty last part, which the final test rejects. It also
  // makes "/" yield one empty part, so parts.back() has something to refer to.
  while (start <= value.size()) {
    const size_t slash = value.find('/', start);
    const size_t end = slash == std::string::npos ? value.size() : slash;
    parts.push_back(value.substr(start, end - start));
    start = end + 1;
  }
  bool inside = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "." || parts[i] == "..")
      return false;
    // The last part is left out because the root has to be a directory above the target, not the
    // target itself.
    if (i + 1 < parts.size() && parts[i] == kDownloadRoot)
      inside = true;
  }
  return inside && !parts.back().empty();
}

// The base class is initialised before the members, so it receives session before session_ takes
// it over with std::move.
BztDownloadTask::BztDownloadTask(scoped_refptr<TaskLoginSession> session,
                                 const std::string& file_id,
                                 int64_t file_size,
                                 const std::string& url,
                                 const base::FilePath& path,
                                 scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
                                 const ResultCallback& result_callback,
                                 const ProgressCallback& progress_callback)
    : LumoraProtocolTask("bzt_download", session),
      path_(path),
      file_id_(file_id),
      file_size_(file_size),
      url_(url),
      session_(std::move(session)),
      dispatcher_(std::move(dispatcher)),
      result_callback_(result_callback),
      progress_callback_(progress_callback),
      statistics_(new BztDownloadStatistics) {
  // The task sends nothing itself; the description only lets the key step
  // of the CGI base run.
  scoped_refptr<CgiProtocolInfo> info = new CgiProtocolInfo();
  info->name = "bzt_download";
  info->cmd = kCmdGetDownloadUrl;
  auto* request = new CPlx_Jvk::BztDownUrlReq;
  request->set_mailid(file_id);
  info->request.reset(request);
  set_info(info);
  LOG(INFO) << "BztDownloadTask init";
}

BztDownloadTask::~BztDownloadTask() {
  // Covers a task destroyed without reaching DoCallback; if it stayed listed, closures waiting in
  // CancelRunningDownloads would not run.
  RemoveRunning(this);
}

// Has to be called before the transfer starts, since DoDownloadFile looks at the dispatcher once.
// Without one, a file of any size is fetched as one range.
void BztDownloadTask::SetSecondRangeDispatcher(
    scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher) {
  second_dispatcher_ = std::move(dispatcher);
}

void BztDownloadTask::ConfigTaskAndConnection(network::CurlConnection* connection) {
  connection->SetIOTimeout(10000);
}

void BztDownloadTask::Cancel() {
  // Set before anything is canceled, because a sub-task may end inside its Cancel() and the
  // failure path reads this flag to report an abort rather than an error.
  user_aborted_ = true;
  ProtocolTask::Cancel();
  // Copies: a sub-task that ends inside its Cancel() empties its slot.
  const scoped_refptr<ProtocolTask> running[2] = {sub_task_[0], sub_task_[1]};
  for (const scoped_refptr<ProtocolTask>& task : running) {
    if (task)
      task->Cancel();
  }
}

void BztDownloadTask::DoCommand() {
  AddRunning(this);
  // Checked before any disk access, since later steps create, rename and delete files at path_ and
  // beside it, and one of them deletes recursively.
  if (!IsInsideDownloadRoot(path_)) {
    LOG(ERROR) << "BztDownloadTask refused target outside " << kDownloadRoot << ": "
               << path_.value();
    Fail(1);
    return;
  }
  statistics_->start_time = BztNowMs();
  // A caller's own http address skips the request, so OnGetDownloadUrl does not fill in aes_key_,
  // file_md5_ and cookie_ for it.
  set_state(StartsWithHttp(url_) ? STATE_DOWNLOAD : STATE_GET_URL);
  Process();
}

void BztDownloadTask::Process() {
  switch (state()) {
    case STATE_DOWNLOAD:
      DoDownloadFile();
      break;
    case STATE_GET_URL:
      GetDownloadUrl();
      break;
    default:
      LumoraProtocolTask::Process();
      break;
  }
}

// The code is stored before Process() acts on the failed state. It may be 0 when it comes from a
// failed transfer; DoCallback then turns it into 1.
void BztDownloadTask::Fail(int32_t code) {
  result_code_ = code;
  set_state(STATE_FAILED);
  Process();
}

void BztDownloadTask::GetDownloadUrl() {
  LOG(INFO) << "BztDownloadTask start";
  if (IsCanceled()) {
    // The stage tells where a download stopped early: 1 for canceled before the address was
    // requested, 2 for a reply with an empty address, 3 for canceled before the transfer.
    statistics_->stage = 1;
    Fail(1);
    return;
  }
  std::string mail_id = file_id_;
  image_size_.clear();
  if (scale_image_) {
    std::string decoded;
    pb::BztDownloadParamFileIdForImage image;
    // For a scaled image the file id is a Base64 protobuf holding the real id and the wanted size.
    // If it does not decode, the id is sent as it stands and image_size_ stays empty, so
    // OnGetDownloadUrl adds no scaling parameters.
    if (base::Base64Decode(file_id_, &decoded) && image.ParseFromString(decoded)) {
      mail_id = image.file_id();
      image_size_ = image.imagesize();
    }
  }
  CPlx_Jvk::BztDownUrlReq request;
  request.set_mailid(mail_id);
  request.set_filename(path_.BaseName().value());
  if (use_lumora_bzt_)
    request.set_use_qdxbztstore(true);
  request.set_checkcode(check_code_);
  request.set_use_https(true);
  request.set_support_decrypt(true);

  std::string extension = path_.Extension();
  if (!extension.empty() && extension[0] == '.')
    extension.erase(0, 1);
  statistics_->file_extension = EscapeStatText(extension);
  // Clamped because a negative size would become a huge number in the unsigned field.
  statistics_->file_size = static_cast<uint64_t>(std::max<int64_t>(file_size_, 0));
  statistics_->request_file_id = mail_id;

  scoped_refptr<UrlTask> task = new UrlTask(request, kCmdGetDownloadUrl, "get_bzt_download_url");
  // The reply is a QdxResponse: its head carries the CGI's result code,
  // its tail the BztDownUrlRsp.
  task->SetCompletionCallback(
      base::Bind(&BztDownloadTask::OnGetDownloadUrl, scoped_refptr<BztDownloadTask>(this)));
  task->SetLoginSession(session_);
  // The slot lets Cancel() reach the request. It also completes a reference cycle, because the
  // task's callback holds this object, and OnGetDownloadUrl breaks the cycle by emptying the slot
  // on each of its paths.
  sub_task_[0] = task;
  // Holds the start time until the reply arrives, when OnGetDownloadUrl replaces it with the
  // difference: 1000 here and 1250 there give a cost of 250 ms.
  statistics_->url_cgi_cost = BztNowMs();
  dispatcher_->ScheduleTask(task, network::CgiResultCallback());
}

void BztDownloadTask::OnGetDownloadUrl(UrlTask* task, int result) {
  // Read before the result is checked, because a failed request takes its result code from the
  // head too.
  const int32_t head_code = task->response_head().errcode();
  statistics_->url_cgi_error = result;
  statistics_->url_cgi_head_error = head_code;
  statistics_->url_cgi_cost = BztNowMs() - statistics_->url_cgi_cost;
  if (result != 0) {
    LOG(ERROR) << "Get download url failed. error_code: " << result;
    result_code_ = ResultForHeadCode(head_code);
    set_state(STATE_FAILED);
    sub_task_[0] = nullptr;
    Process();
    return;
  }
  CPlx_Jvk::BztDownUrlRsp parsed;
  // The reply is parsed into a local object, so nothing below needs task after its slot is
  // emptied, which may drop the last reference to it.
  if (!parsed.ParseFromString(task->response_tail())) {
    LOG(ERROR) << "Get download url failed. reply does not parse";
    sub_task_[0] = nullptr;
    Fail(1);
    return;
  }
  const CPlx_Jvk::BztDownUrlRsp* reply = &parsed;
  url_ = reply->url();
  aes_key_ = reply->aeskey();
  file_md5_ = reply->md5();
  restart_ = false;
  if (reply->has_size() && reply->size() != 0) {
    // A known size that differs from the server's means that bytes held from before belong to
    // other content, so the download must start over. With 1000 known and 1200 replied, restart_
    // becomes true and file_size_ 1200; with 0 known, the size is simply taken.
    if (file_size_ != 0 && file_size_ != static_cast<int64_t>(reply->size()))
      restart_ = true;
    file_size_ = reply->size();
  }
  if (scale_image_ && !image_size_.empty()) {
    if (!aes_key_.empty()) {
      LOG(ERROR) << "BztDownloadTask Downloading file aeskey_, scaleImage_ error";
      sub_task_[0] = nullptr;
      Fail(1);
      return;
    }
    // Joined with "&", so the replied address has to carry a query string already. An image_size_
    // of "720" adds "&pictype=scaled&size=720".
    url_ += "&pictype=scaled&size=" + image_size_;
  }
  cookie_ = reply->auth_cookie();
  LOG(WARNING) << "Get download url succeeded. URL: " << UrlForLog(url_)
               << ", file_id_: " << file_id_ << " size:" << file_size_;
  LOG(INFO) << "Downloading file.";
  if (!url_.empty()) {
    set_state(STATE_DOWNLOAD);
    std::string formatted;
    FormatIPForUrl(url_, formatted);
    // An empty result leaves the address as the server gave it.
    if (!formatted.empty())
      url_ = formatted;
  } else {
    LOG(INFO) << "BztDownloadTask: empty URL";
    // Sets just the state; the common end of the method empties the slot and calls Process(),
    // which then handles the failure.
    result_code_ = 1;
    set_state(STATE_FAILED);
    statistics_->stage = 2;
  }
  statistics_->download_url = UrlForLog(url_);
  const base::FilePath directory = path_.DirName();
  if (!base::DirectoryExists(directory) && IsInsideDownloadRoot(path_)) {
    // Something that is not a directory may occupy the name and would make CreateDirectory fail.
    // The delete is recursive, which is why the root check is repeated just before it.
    base::DeleteFile(directory, true);
    base::CreateDirectory(directory);
  }
  sub_task_[0] = nullptr;
  Process();
}

void BztDownloadTask::DoDownloadFile() {
  if (IsCanceled()) {
    statistics_->stage = 3;
    Fail(1);
    return;
  }
  // The speed in Report() counts from here, so the time spent getting the address does not lower
  // it.
  download_start_ = BztNowMs();
  LOG(INFO) << "BztDownloadTask, begin download " << UrlForLog(url_);
  // Two ranges need a second dispatcher and a known size above the threshold; an unknown size of 0
  // goes through as one range.
  if (second_dispatcher_ && file_size_ > kTwoRangeThreshold)
    StartTwoRanges();
  else
    StartOneRange();
}

void BztDownloadTask::StartOneRange() {
  int64_t length = LengthOf(path_.value());
  // Bytes already at the target make this a continued download, marked 2 instead of the default 1.
  // A missing file (-1) and an empty one (0) both count as new.
  if (length > 0)
    statistics_->resume_kind = 2;
  LOG(WARNING) << "DoDownloadFile single thread download task";
  BztResumeValidator held;
  bool unreadable_now = false;
  // The validator is read to learn whether it is unreadable at the moment; held itself is not used
  // further here. With restart_ set the read is skipped, because the old bytes are not going to be
  // continued.
  if (length > 0 && !restart_ && !ReadResumeValidator(path_, &held, &unreadable_now) &&
      unreadable_now) {
    // Without it the bytes held would be started over.
    LOG(ERROR) << "BztDownloadTask, resume validator cannot be read now, kept for the next attempt";
    Fail(1);
    return;
  }
  // A two-range attempt fills P("-m") from two starting points, so what it left cannot be
  // continued as one run from the front. The record, the data and the target go together.
  if (Exists(P("-f"))) {
    LOG(INFO) << "BztDownloadTask, start with signle thread, but there are multi thread tasks' "
                 "cache file, delete those file.";
    for (const std::string& name : {P("-f"), P("-m"), path_.value()}) {
      if (!BztFileUtil::RemoveFile(name))
        LOG(ERROR) << "DoDownloadFile, delete " << name << " failed";
    }
    // Measured again, since bytes_at_start_ must not count what was just deleted.
    length = LengthOf(path_.value());
  }
  scoped_refptr<BztDownloadUrlTask> task = new BztDownloadUrlTask(
      url_, static_cast<uint64_t>(std::max<int64_t>(file_size_, 0)), cookie_, referer_, path_,
      restart_, dispatcher_,
      base::Bind(&BztDownloadTask::OnDownloadFileCallback, scoped_refptr<BztDownloadTask>(this)));
  task->set_statistics(statistics_);
  // The slot, bytes_at_start_ and transfer_started_ are set before Start(). If the transfer ended
  // inside that call, the callback would need the slot to empty and Report() would return early
  // without the flag.
  sub_task_[0] = task;
  statistics_->transfer_start = BztNowMs();
  concurrent_ = false;
  // Report() subtracts this from the final length: 1000 bytes held and 5000 at the end count as
  // 4000 transferred.
  bytes_at_start_ = length > 0 ? static_cast<uint64_t>(length) : 0;
  transfer_started_ = true;
  task->Start();
}

// Describes a fresh download as two halves with inclusive ends. LoadProgressCache checks a stored
// record against the same split, so the two methods have to change together.
void BztDownloadTask::NewProgressCache() {
  cache_ = std::make_shared<pb::BztConcurrentDownloadCache>();
  const uint64_t size = static_cast<uint64_t>(file_size_);
  cache_->set_file_total_downloadedsize(0);
  pb::BztConcurrentDownloadTask* first = cache_->add_tasks();
  first->set_task_id(0);
  first->set_range_start(0);
  // 101 bytes split into 0 to 50 and 51 to 100, and 100 bytes into 0 to 49 and 50 to 99; the first
  // half gets the odd byte.
  first->set_range_end((size - 1) / 2);
  first->set_task_downloadedsize(0);
  pb::BztConcurrentDownloadTask* second = cache_->add_tasks();
  second->set_task_id(1);
  second->set_range_start(first->range_end() + 1);
  second->set_range_end(size - 1);
  second->set_task_downloadedsize(0);
}

// Has three outcomes: true with cache_ filled, false for starting afresh, and false with
// *unreadable_now set, when the caller must give up this attempt and leave the files alone.
bool BztDownloadTask::LoadProgressCache(bool* unreadable_now) {
  *unreadable_now = false;
  if (!Exists(P("-f")))
    return false;
  std::string bytes;
  const base::OwnFileStatus status = base::ReadOwnFile(base::FilePath(P("-f")), kMaxCacheFile, &bytes);
  if (base::OwnFileActionFor(status) == base::OwnFileAction::kKeepForLater) {
    LOG(ERROR) << "BztDownloadTask, progress record " << base::OwnFileStatusText(status)
               << ", kept for the next attempt";
    *unreadable_now = true;
    return false;
  }
  if (status != base::OwnFileStatus::kOk) {
    LOG(ERROR) << "BztDownloadTask, progress record " << base::OwnFileStatusText(status)
               << ", starting afresh";
    return false;
  }
  auto cache = std::make_shared<pb::BztConcurrentDownloadCache>();
  // The count of two is checked before tasks(0) and tasks(1) are used below.
  if (!lumora::bzt::ParseTwoRangeRecord(bytes, cache.get()) || cache->tasks_size() != 2)
    return false;
  // The record must describe this file's two halves, and the data file
  // must still be there, else the record's counts mean nothing.
  const uint64_t size = static_cast<uint64_t>(file_size_);
  const auto& t0 = cache->tasks(0);
  const auto& t1 = cache->tasks(1);
  // The + 1 terms follow from inclusive ends: for 101 bytes the first half holds 51 bytes and the
  // second 100 - 51 + 1 = 50, and a count above that cannot belong to this file.
  const bool fits = t0.task_id() == 0 && t1.task_id() == 1 && t0.range_start() == 0 &&
                    t0.range_end() == (size - 1) / 2 && t1.range_start() == t0.range_end() + 1 &&
                    t1.range_end() == size - 1 &&
                    t0.task_downloadedsize() <= t0.range_end() + 1 &&
                    t0.range_last() <= t0.range_end() + 1 &&
                    t1.task_downloadedsize() <= t1.range_end() - t1.range_start() + 1 &&
                    t1.range_last() <= t1.range_end() - t1.range_start() + 1 &&
                    LengthOf(P("-m")) == file_size_;
  if (!fits) {
    LOG(ERROR) << "BztDownloadTask, progress record does not fit a file of " << size
               << " bytes, starting afresh";
    return false;
  }
  // Assigned after all the checks, so a rejected record leaves cache_ as it was.
  cache_ = cache;
  return true;
}

void BztDownloadTask::StartTwoRanges() {
  // A plain address skips the step that prepares the directory; the data
  // and record files need it all the same.
  base::CreateDirectory(path_.DirName());
  bool unreadable_now = false;
  // With restart_ set the old record is not even read, so being unreadable cannot hold up a
  // download that discards it.
  const bool resumed = !restart_ && LoadProgressCache(&unreadable_now);
  if (unreadable_now) {
    // Starting afresh would delete the record and the bytes it counts.
    Fail(1);
    return;
  }
  if (!resumed)
    NewProgressCache();
  // Nonzero only for a continued download; Report() leaves these bytes out of the speed.
  bytes_at_start_ = cache_->file_total_downloadedsize();
  concurrent_ = true;

  const auto& t0 = cache_->tasks(0);
  const auto& t1 = cache_->tasks(1);
  // range_last is the count before the latest report, so a continued range starts from the older
  // of its two counts, less an overlap that fetches the last bytes again. Counts are relative to
  // each half: a second half starting at 51 with a range_last of 20 has reached 71.
  const uint64_t reached0 = t0.range_start() + t0.range_last();
  // Subtracting the overlap from a smaller unsigned position would wrap around, so such a range
  // begins at 0 again.
  const uint64_t begin0 = reached0 < kResumeOverlap ? 0 : reached0 - kResumeOverlap;
  const uint64_t end0 = t0.range_end();
  const uint64_t reached1 = t1.range_start() + t1.range_last();
  const uint64_t begin1 = reached1 < end0 + kResumeOverlap ? end0 + 1 : reached1 - kResumeOverlap;
  const uint64_t end1 = t1.range_end();

  if (resumed) {
    LOG(INFO) << "DoDownloadFile continue with task_0:[" << begin0 << "," << end0 << "] task_1:["
              << begin1 << "," << end1 << "]";
    statistics_->resume_kind = 2;
  } else {
    // Whatever lies there goes, a directory too: one left in the record's
    // place would fail every later attempt at its end.
    for (const std::string& name : {P("-m"), P("-f")}) {
      // base::DeleteFile also succeeds when nothing is there, so this is what tells a real
      // deletion in the log.
      const bool there = Exists(name);
      if (!base::DeleteFile(base::FilePath(name), true))
        LOG(ERROR) << "DoDownloadFile, cannot delete " << name;
      else if (there)
        LOG(INFO) << "DoDownloadFile, delete " << name;
    }
    network::NetWorkFileBuffer data(P("-m"), false, restart_, 0);
    // LoadProgressCache later accepts a record only if P("-m") is exactly file_size_ bytes long.
    data.SetPosition(static_cast<uint64_t>(file_size_));
  }
  main_file_.reset(new network::NetWorkFileBuffer(path_.value(), false, restart_, 0));
  LOG(WARNING) << "DoDownloadFile multi threads download task";

  const auto callback = base::Bind(&BztDownloadTask::OnDownloadFilePieceCallback2,
                                   scoped_refptr<BztDownloadTask>(this));
  const uint64_t size = static_cast<uint64_t>(file_size_);
  scoped_refptr<BztDownloadUrlPiece2Task> first =
      new BztDownloadUrlPiece2Task(0, url_, size, cookie_, referer_, path_, restart_, begin0, end0,
                                   dispatcher_, callback, t0.range_start());
  LOG(INFO) << "DoDownloadFile task_0 download range:[" << begin0 << "," << end0 << "]";
  first->set_statistics(statistics_);
  sub_task_[0] = first;
  LOG(INFO) << "DoDownloadFile task_1 download range:[" << begin1 << "," << end1 << "]";
  scoped_refptr<BztDownloadUrlPiece2Task> second =
      new BztDownloadUrlPiece2Task(1, url_, size, cookie_, referer_, path_, restart_, begin1, end1,
                                   second_dispatcher_, callback, t1.range_start());
  second->set_statistics(statistics_);
  // Both slots are filled before either task starts. The piece callback takes an empty other slot
  // as a finished half, so a first half ending early would otherwise complete the download without
  // the second.
  sub_task_[1] = second;
  transfer_started_ = true;
  first->Start();
  second->Start();
  statistics_->transfer_start = BztNowMs();
}

// Writes the whole record anew each time. The piece callback calls it with cache_lock_ held, so
// the total and the two counts belong together when they are serialised.
void BztDownloadTask::SaveProgressCache() {
  if (!cache_) {
    LOG(ERROR) << "cache_info_ is nullptr";
    return;
  }
  std::ofstream out(P("-f"), std::ios::binary | std::ios::trunc);
  LOG(INFO) << " bzt_size:" << cache_->file_total_downloadedsize();
  const std::string bytes = cache_->SerializeAsString();
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
}

void BztDownloadTask::OnDownloadFilePieceCallback2(uint64_t task_id,
                                                   bool success,
                                                   bool finished,
                                                   uint64_t,
                                                   uint64_t,
                                                   uint64_t downloaded,
                                                   uint64_t total) {
  LOG(INFO) << "OnDownloadFilePieceCallback2, sliced finish of task:" << task_id
            << ", progress:" << downloaded << " total:" << total << " succ:" << (success ? 1 : 0)
            << " done:" << (finished ? 1 : 0);
  std::lock_guard<std::mutex> lock(cache_lock_);
  // The id is used as an index into two slots, so anything above 1 has to stop here.
  if (!cache_ || task_id > 1)
    return;
  const int id = static_cast<int>(task_id);
  pb::BztConcurrentDownloadTask* entry = cache_->mutable_tasks(id);
  // Keeps the previous count before the new one replaces it. After reports of 4000 and 6000 the
  // entry holds range_last 4000 and task_downloadedsize 6000, and a later attempt continues from
  // the 4000.
  entry->set_range_last(entry->task_downloadedsize());
  entry->set_task_downloadedsize(downloaded);
  const uint64_t sum = downloaded + cache_->tasks(1 - id).task_downloadedsize();
  cache_->set_file_total_downloadedsize(sum);
  // A plain pointer, valid until its slot is emptied below, so range_done has to be set first.
  auto* own = static_cast<BztDownloadUrlPiece2Task*>(sub_task_[id].get());
  scoped_refptr<BztDownloadUrlPiece2Task> other =
      static_cast<BztDownloadUrlPiece2Task*>(sub_task_[1 - id].get());
  const uint64_t size = static_cast<uint64_t>(file_size_);

  if (success) {
    if (finished) {
      if (own)
        own->set_range_done(true);
      sub_task_[id] = nullptr;
      // The file is whole when the other half has left its slot or is marked done; until then a
      // finished half counts as ordinary progress.
      if (!other || other->range_done()) {
        LOG(INFO) << "OnDownloadFilePieceCallback2, completed size:" << sum
                  << " file size:" << file_size_;
        OnDownloadFileCallback(true, true, sum, size);
        // Returns before the save below, because the completed download has removed P("-f") and
        // writing the record now would bring it back.
        return;
      }
    }
    OnDownloadFileCallback(true, false, sum, size);
    const uint64_t now = BztNowMs();
    // Limits how often the record is written. If the process stops between saves, the next attempt
    // continues from the older counts and fetches some bytes again.
    if (now - last_cache_save_ > kCacheSaveIntervalMs) {
      SaveProgressCache();
      last_cache_save_ = now;
    }
    if (main_file_)
      main_file_->SetPosition(sum);
    return;
  }
  // One failed half fails the whole download, so the other is stopped too.
  if (other) {
    other->Cancel();
    other->set_statistics_frozen(true);
  }
  sub_task_[id] = nullptr;
  // Once the task is in STATE_FAILED, a failure from the other half is not passed on, so Fail()
  // and Report() do not run a second time for it.
  if (state() != STATE_FAILED) {
    OnDownloadFileCallback(false, true, sum, size);
    LOG(ERROR) << "BztDownloadTask::OnDownloadFilePieceCallback2 task_" << task_id
               << " download failed";
  }
}

void BztDownloadTask::OnDownloadFileCallback(bool success,
                                             bool finished,
                                             uint64_t downloaded,
                                             uint64_t total) {
  if (success && !finished) {
    LOG(INFO) << "BztDownloadTask progress:" << downloaded << " total:" << total;
    // The callback is empty once DoCallback has run, so late progress goes nowhere.
    if (!progress_callback_.is_null())
      progress_callback_.Run(file_id_, downloaded, total);
    return;
  }
  if (!success) {
    // With two ranges the piece callback looks after the slots itself.
    if (!concurrent_)
      sub_task_[0] = nullptr;
    if (user_aborted_)
      LOG(INFO) << "BztDownloadTask done, aborted by user ";
    else
      LOG(ERROR) << "BztDownloadTask error occur, not canceled.";
    // This path leaves the partial data and the progress record on disk, so a later attempt can
    // continue from them.
    md5_state_ = kMd5NotCompared;
    main_file_.reset();
    Fail(result_code_);
    Report(false);
    return;
  }

  LOG(WARNING) << "BztDownloadTask, finish download " << UrlForLog(url_) << ", size " << total;
  if (!concurrent_)
    sub_task_[0] = nullptr;
  // Closed before path_ is removed and P("-m") is renamed onto it.
  main_file_.reset();
  bool ok = true;
  // The record goes before the data is moved: a stop in between leaves no record that counts bytes
  // in a file no longer there.
  if (Exists(P("-f")) && !BztFileUtil::RemoveFile(P("-f"))) {
    LOG(ERROR) << "BztDownloadTask, delete " << P("-f") << " failed";
    ok = false;
  }
  // Two ranges leave their bytes in P("-m"), which now takes the place of path_; a single range
  // has written to path_ already.
  if (Exists(P("-m"))) {
    if (!BztFileUtil::RemoveFile(path_.value())) {
      LOG(ERROR) << "BztDownloadTask, delete " << path_.value() << " failed";
      ok = false;
    }
    if (!BztFileUtil::RenameFile(P("-m"), path_.value())) {
      LOG(ERROR) << "BztDownloadTask, rename from:" << P("-m") << " to " << path_.value()
                 << " failed";
      BztFileUtil::RemoveFile(P("-m"));
      ok = false;
    } else {
      LOG(INFO) << "BztDownloadTask, rename from: " << P("-m") << " to " << path_.value()
                << " success";
    }
  }
  if (!ok) {
    Fail(1);
    return;
  }
  // The target is whole: an older attempt's validator must not stay
  // beside the file in the cache.
  RemoveResumeValidator(path_);

  // Decrypted first, so the MD5 below is compared with that of the plain file.
  if (!aes_key_.empty())
    ok = DecryptFile();
  LOG(WARNING) << "BZTLOG BztDecryprtFile: " << (ok ? 1 : 0) << ",path: " << path_.value();

  md5_state_ = kMd5NotCompared;
  // A file above the limit is accepted unchecked and reported as kMd5NotCompared.
  if (ok && file_size_ <= kMd5CheckLimit) {
    base::MD5Context context;
    base::MD5Init(&context);
    const base::OwnFileStatus read = ReadOwnFileAndProcess(
        path_, kMd5CheckLimit, kMd5Chunk, [&context](const char* data, size_t n) {
          base::MD5Update(&context, std::string_view(data, n));
        });
    base::MD5Digest digest;
    base::MD5Final(&digest, &context);
    // Means something only if the whole file was read, which is why the branches below look at
    // read before comparing.
    const std::string computed = base::MD5DigestToBase16(digest);
    std::string expected = file_md5_;
    // MD5DigestToBase16 gives lower-case digits, so the server's text is lowered to match.
    std::transform(expected.begin(), expected.end(), expected.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (base::OwnFileActionFor(read) == base::OwnFileAction::kKeepForLater) {
      // The file just written cannot be read now: it is not vouched for,
      // so this attempt fails, but it stays.
      LOG(ERROR) << "BztDownloadTask, downloaded file " << base::OwnFileStatusText(read)
                 << ", kept unchecked";
      ok = false;
    } else if (read != base::OwnFileStatus::kOk) {
      // What lies at the target is not the file just written: it must not
      // be used, and the next attempt starts over. It was never read, so it
      // is renamed aside, not deleted.
      LOG(ERROR) << "BztDownloadTask, downloaded file " << base::OwnFileStatusText(read)
                 << ", set aside";
      md5_state_ = kMd5Differs;
      if (!base::ReplaceOwnFileAside(path_, base::FilePath(path_.value() + ".bad")))
        LOG(ERROR) << "BztDownloadTask, cannot set aside " << path_.value() << ", errno " << errno;
      ok = false;
    } else if (expected.empty()) {
      // Without an MD5 to compare, the file is accepted and md5_state_ stays kMd5NotCompared.
      LOG(WARNING) << "BztDownloadTask, md5 compare abort because of file_md5_ is empty";
    } else if (expected == computed) {
      md5_state_ = kMd5Matched;
    } else {
      // A file that is not what the server holds must not be used, nor
      // continued by a later attempt.
      LOG(ERROR) << "BztDownloadTask, md5 not match:" << expected << " vs " << computed;
      md5_state_ = kMd5Differs;
      BztFileUtil::RemoveFile(path_.value());
      ok = false;
    }
    LOG(WARNING) << "BztDownloadTask md5Str:" << computed;
  }
  // Measured before Process() handles the final state, because Report() runs afterwards and needs
  // the length the file had at this point.
  final_length_ = LengthOf(path_.value());
  if (!ok)
    result_code_ = 1;
  set_state(ok ? STATE_SUCCEEDED : STATE_FAILED);
  Process();
  Report(ok);
}

// Moves the cipher text to P(".tmp") and writes the plain text to path_. On success the temporary
// file is removed; if the cipher text is unreadable just now, it is put back at path_; after any
// other error both files are removed. The outcome is reported in each case.
bool BztDownloadTask::DecryptFile() {
  auto record = std::make_shared<BztEncryptInfoRecord>();
  record->file_id = file_id_;
  record->file_size = static_cast<uint64_t>(std::max<int64_t>(file_size_, 0));
  record->kind = 2;
  const uint64_t started = BztNowMs();
  const std::string cipher_path = P(".tmp");
  // Clears what an interrupted attempt may have left, so the rename finds the name free.
  BztFileUtil::RemoveFile(cipher_path);
  bool ok = BztFileUtil::RenameFile(path_.value(), cipher_path);
  if (!ok)
    LOG(WARNING) << "BztDownloadTask, cannot move " << path_.value() << " aside to decrypt";
  const std::string key = AesKeyBytes(aes_key_);
  int error = 0;
  bool kept = false;
  if (ok) {
    BztFileUtil::BlockFile in(cipher_path, std::string(), BztFileUtil::kModeReadOwn);
    BztFileUtil::BlockFile out(path_.value(), key, BztFileUtil::kModeAppend);
    // A FIFO, a link to a device or a directory left at the target has no
    // size to read and would pass for an empty file: damaged, start over.
    if (!in.Open(&error)) {
      LOG(ERROR) << "BztDownloadTask, downloaded file cannot be opened to decrypt, error "
                 << error;
      ok = false;
      if (error == BztFileUtil::kErrorNotNow) {
        // The file just written cannot be read now: it is kept, as it is,
        // at the target.
        kept = BztFileUtil::RenameFile(cipher_path, path_.value());
        LOG_IF(ERROR, kept) << "BztDownloadTask, downloaded file kept undeciphered";
      }
    }
    // The length on disk: the bytes the server sent, padding included.
    const uint64_t size = ok ? BztFileUtil::BlockFile::GetFileSize(cipher_path) : 0;
    uint64_t read_offset = 0;
    uint64_t write_offset = 0;
    // Does not run when opening failed, because size is then 0.
    while (read_offset < size) {
      GrowableBuffer block(128);
      const uint64_t n = in.Read(&block, read_offset, kDecryptBlock, &error);
      // A read of nothing without an error would leave read_offset where it is and loop forever,
      // so it is turned into an error.
      if (error == 0 && n == 0)
        error = BztFileUtil::kErrorShortRead;
      if (error == 0) {
        // True for the block that reaches the end. With blocks of 100, a size of 250 ends at
        // offset 200 and a size of 200 at offset 100, so an exact multiple needs no extra empty
        // block.
        const bool last = read_offset + kDecryptBlock >= size;
        out.DecryptAndWrite(&block, write_offset, last, &error);
      }
      if (error != 0) {
        LOG(WARNING) << "BztDownloadTask, finish download " << UrlForLog(url_)
                     << ", Decrypt error: " << error;
        ok = false;
        if (error == BztFileUtil::kErrorNotNow) {
          // The cipher text cannot be read now: the half deciphered goes, and
          // the file as the server sent it is kept at the target.
          out.Close();
          in.Close();
          // The cipher text is moved back only after the half-written plain file is gone, and kept
          // is true only if both steps worked.
          kept = BztFileUtil::RemoveFile(path_.value()) &&
                 BztFileUtil::RenameFile(cipher_path, path_.value());
          LOG_IF(ERROR, kept) << "BztDownloadTask, downloaded file kept undeciphered";
        }
        break;
      }
      // Both offsets advance by the bytes read, so each block is written at the offset it was read
      // from.
      read_offset += n;
      write_offset += n;
    }
  }
  // When kept is true the cipher text has already been renamed to path_. If putting it back
  // failed, kept is false and both files are cleared.
  if (!kept)
    BztFileUtil::RemoveFile(cipher_path);
  if (!ok && !kept) {
    // Half a plain file would be taken for cipher text by the next attempt.
    BztFileUtil::RemoveFile(path_.value());
  }
  record->error_code = error;
  record->duration = BztNowMs() - started;
  record->uin = GetUin();
  ReportBztEncryptInfo(record);
  return ok;
}

void BztDownloadTask::Report(bool success) {
  // A download that failed before its transfer began, for example while getting the address, sends
  // none of these reports.
  if (!transfer_started_)
    return;
  download_end_ = BztNowMs();
  // Must come before DownloadLine(), which writes the times and the device as they are set here.
  statistics_->FinishForReport(download_end_, LengthOf(path_.value()),
                               BztDownloadStatistics::CurrentDevice());
  QdxOssUtil::LogOfflineOSS(80000167, "download", statistics_->DownloadLine());

  uint64_t bytes = 0;
  if (concurrent_) {
    const uint64_t total = cache_ ? cache_->file_total_downloadedsize() : 0;
    // A record of 3000 bytes at the start and 10000 at the end counts as 7000. The comparison
    // keeps a total below the start from wrapping around to a huge number.
    bytes = total > bytes_at_start_ ? total - bytes_at_start_ : 0;
  } else {
    int64_t length = final_length_;
    // A failed transfer does not reach the step that measures final_length_, so the length on disk
    // now is used instead.
    if (length <= 0)
      length = LengthOf(path_.value());
    const uint64_t now_length = length > 0 ? static_cast<uint64_t>(length) : 0;
    bytes = now_length > bytes_at_start_ ? now_length - bytes_at_start_ : 0;
  }
  const uint64_t elapsed = download_end_ - download_start_;
  const uint64_t speed = DownloadSpeedKiB(bytes, elapsed);
  // An abort by the user counts as good in the first record, while the second keeps it apart: 1
  // for success, 2 for an abort and 0 for a failure.
  const bool good = success || user_aborted_;
  LOG(WARNING) << "BztDownloadTask osslog, is_concurrent:" << (concurrent_ ? 1 : 0)
               << " is_success:" << (good ? 1 : 0) << ", speed:" << speed
               << " md5_matched:" << md5_state_;

  auto concurrent = std::make_shared<CPlx_Jvk::OssLogBztConcurrentDownload>();
  concurrent->set_concorrent(concurrent_ ? 1 : 0);
  concurrent->set_suc(good ? 1 : 0);
  concurrent->set_speed(static_cast<int32_t>(speed));
  concurrent->set_err(statistics_->transfer_error);
  concurrent->set_match_md5(md5_state_);
  QdxOssUtil::LogOfflineOSSPb(80000932, concurrent);

  auto download = std::make_shared<CPlx_Jvk::BztDownloadOssLogReq>();
  download->set_bigcdn_or_bzt(BigCdnOrBzt(file_id_));
  download->set_suc(success ? 1 : (user_aborted_ ? 2 : 0));
  download->set_speed(static_cast<int64_t>(speed));
  download->set_size(static_cast<int64_t>(bytes));
  download->set_cost(static_cast<int64_t>(elapsed));
  QdxOssUtil::LogOfflineOSSPb(80000966, download);
}

void BztDownloadTask::DoCallback(bool success) {
  int32_t code = result_code_;
  const char* text = "download_file_success";
  if (!success) {
    // A failed transfer can arrive with result_code_ still 0, which the caller would read as
    // success.
    if (code == 0)
      code = 1;
    text = "download_file_fail";
  }
  result_code_ = code;
  // Copied and reset before it runs, so the result is delivered once even if the callback leads
  // back into this task, and what the callbacks hold is released.
  const ResultCallback callback = result_callback_;
  result_callback_.Reset();
  progress_callback_.Reset();
  if (!callback.is_null())
    callback.Run(code, file_id_);
  QdxOssUtil::LogOfflineKV(78502210, text, 1);
  // Comes after the callback, so whoever waits in CancelRunningDownloads is told only once this
  // result has been delivered.
  RemoveRunning(this);
}

}  // namespace protocol
}  // namespace conversation
