/*
 * Uploads one file to the CDN and exchanges the CDN's file id for the service's own. A state
 * machine drives it: each step sets the next state and calls Process, which prepares and hashes
 * the file, fetches the auth key and route, picks an address by handshakes, announces the blocks,
 * sends them two at a time, finishes and converts the id. host_, ip_ and authkey_ describe the
 * chosen route and feed each later package. Answers arrive through weak pointers. Errors go
 * through Fail, and DoCallback reports, cleans up and logs statistics for success and failure
 * alike.
 */
#include "conversation/protocol/bigcdn/bigcdn_upload_task.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/base64.h"
#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "common/buffer/growable_buffer.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "conversation/protocol/bzt/bzt_download_url_task.h"
#include "conversation/protocol/bzt/bzt_file_util.h"
#include "network/DetectLocalIPStack.h"
#include "network/network_context.h"
#include "profile/profile_util.h"
#include "protocol/protobuf_src/osslog_report.pb.h"

namespace conversation {
namespace protocol {

namespace {

using lumora::bigcdn_protocol::BigCdnUploadRequestPackage;

constexpr char kUploadTmp[] = "uploadTmp";
constexpr uint64_t kEncryptChunk = 1048576;
// Sizes from this value up are refused, so the largest file that can go is 4294967294 bytes.
constexpr uint64_t kMaxUploadSize = 0xFFFFFFFFull;
constexpr int32_t kStatisticsKey = 80000943;

// Two digits per byte, high half first: 0x3F becomes "3F".
std::string HexUpper(const unsigned char* bytes, size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return out;
}

// Any other character counts as 0. The caller here passes digits made by HexUpper, so that case
// does not come up.
int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return 0;
}

// A version-4 GUID from the secure generator: 8-4-4-4-12 lower-case hex.
std::string NewFileKey() {
  unsigned char b[16];
  // Without random bytes the result is empty rather than a predictable key.
  if (RAND_bytes(b, sizeof(b)) != 1)
    return std::string();
  // Sets the version and variant bits and leaves the rest random: 0xAB becomes 0x4B, and 0xFF in
  // byte 8 becomes 0xBF.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  std::string hex = HexUpper(b, sizeof(b));
  std::transform(hex.begin(), hex.end(), hex.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

uint64_t NowMs() {
  return BztNowMs();
}

std::string ItemText(const bigcdn::LumoraIpInfoItem& item) {
  // The auth key stays out of log lines.
  return "seq:" + std::to_string(item.seq()) + " ip:" + item.ip() + " domain:" + item.domain() +
         " is_ipv4:" + std::to_string(item.is_ipv4()) + " status:" + std::to_string(item.status());
}

}  // namespace

// Looks for the lower-cased extension followed by a semicolon in one long list. ".JPG" becomes
// ".jpg;" and is found, while ".jp" becomes ".jp;" and is not, although ".jpg" begins with it.
bool IsPictureExtension(const std::string& extension) {
  static const char kPictures[] =
      ".bmp;.dib;.jpg;.jpeg;.jpe;.jfif;.gif;.tif;.tiff;.png;.pcx;.tga;.exif;.fpx;.svg;.cdr;.pcd;"
      ".dxf;.ufo;.eps;.ai;.raw;";
  std::string wanted = extension;
  std::transform(wanted.begin(), wanted.end(), wanted.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // No extension searches for ";" alone, which the list holds: a file
  // without one is never enciphered.
  wanted += ';';
  return std::string(kPictures).find(wanted) != std::string::npos;
}

// Gives 32 digits, or an empty string when the generator fails, which callers have to check.
std::string RandomHex16Upper() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof(bytes)) != 1)
    return std::string();
  return HexUpper(bytes, sizeof(bytes));
}

// Creates the directory on first use. An empty path means it could not be located or created.
base::FilePath GetUploadTmpDir() {
  base::FilePath directory;
  if (!ProfileUtil::MakeAbsoluteProfilePath(base::FilePath(kUploadTmp), &directory)) {
    LOG(ERROR) << "AbsolutePath filePath failed.";
    return base::FilePath();
  }
  if (base::DirectoryExists(directory) || base::CreateDirectory(directory))
    return directory;
  LOG(ERROR) << "创建uploadTmp at " << directory.value() << " 失败";
  return base::FilePath();
}

// The key under which an unfinished upload's id is stored. It depends on the content hash alone,
// so the same bytes under another path find the same entry.
std::string BigCdnUploadTask::UploadIdKey(const std::string& sha1) {
  std::string key;
  base::Base64Encode(sha1, &key);
  return key;
}

// The base class is initialized before the members, so it gets its reference to the session before
// session_ takes the parameter over. The pieces have a dispatcher of their own, which lets this
// upload close it without touching requests of others. The unnamed string parameter is ignored.
BigCdnUploadTask::BigCdnUploadTask(scoped_refptr<TaskLoginSession> session,
                                   const base::FilePath& path,
                                   const std::string&,
                                   scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
                                   const DoneCallback& done,
                                   const ProgressCallback& progress)
    : LumoraProtocolTask("BigCdn_upload", session),
      dispatcher_(std::move(dispatcher)),
      piece_dispatcher_(
          new network::HttpCgiTaskDispatcher(false, "BigCdn_upload_piece_task", false, 5)),
      done_(done),
      progress_(progress),
      session_(std::move(session)) {
  // A path that cannot be made absolute is used as given; PrepareFile then reports it if no such
  // file exists.
  if (!ProfileUtil::MakeAbsoluteProfilePath(path, &path_))
    path_ = path;
  // The task sends nothing itself; the description only lets the key
  // step of the CGI base run.
  scoped_refptr<CgiProtocolInfo> info = new CgiProtocolInfo();
  info->name = "BigCdn_upload";
  info->cmd = kCmdGetAuthKey;
  info->request.reset(new bigcdn::GetBigCToCAuthKeyReq);
  set_info(info);
  LOG(INFO) << "BigCdnUploadTask, init";
}

BigCdnUploadTask::~BigCdnUploadTask() {
  // Let go mid-upload: the requests still out end with the dispatcher of
  // the pieces, and their answers find no upload.
  weak_factory_.InvalidateWeakPtrs();
  piece_dispatcher_->Close();
}

// Ends the upload with a code. The first code recorded is kept: when a part fails with check error
// 10001, that is already in error_, and a following Fail(1) does not replace it.
void BigCdnUploadTask::Fail(int32_t code) {
  if (error_ == 0)
    error_ = code;
  set_state(STATE_FAILED);
  Process();
}

void BigCdnUploadTask::Cancel() {
  // The value 2 marks a stopped upload, and DoCallback leaves it in place. Before PrepareFile has
  // run there are no statistics to mark.
  if (statistics_)
    statistics_->set_suc(2);
  LumoraProtocolTask::Cancel();
  // Copies: a cancelled piece may answer at once and edit the tables.
  const auto handshakes = handshakes_;
  for (const auto& entry : handshakes) {
    if (entry.second)
      entry.second->Cancel();
  }
  // Held here: a request may end inside Cancel() and drop its reference.
  const scoped_refptr<ProtocolTask> current = current_;
  if (current)
    current->Cancel();
  const auto parts = parts_;
  for (const auto& entry : parts)
    entry.second->Cancel();
  // The requests in flight end now, not at their transfers' next turn: the
  // upload ends inside the stop.
  piece_dispatcher_->Close();
}

void BigCdnUploadTask::DoCommand() {
  // The total cost in the statistics counts from here, so it includes enciphering and hashing.
  started_ms_ = NowMs();
  set_state(STATE_PREPARE);
  Process();
}

// Runs the step that belongs to the current state. Steps call back into this method after
// set_state, so several may run nested in one call. STATE_DONE is turned into the framework's
// success state, and that state and STATE_FAILED are handled by the base class.
void BigCdnUploadTask::Process() {
  switch (state()) {
    case STATE_PREPARE:
      PrepareFile();
      break;
    case STATE_GET_CONFIG:
      DoGetUploadConfig();
      break;
    case STATE_SELECT_ROUTE:
      OnGetUploadConfigFinish();
      break;
    case STATE_UPLOAD_PARTS:
      StartUploadPieces();
      break;
    case STATE_FINISH:
      UploadFileFinish();
      break;
    case STATE_CONVERT:
      ConvC2CFiId2LumoraFiId();
      break;
    case STATE_DONE:
      set_state(STATE_SUCCEEDED);
      Process();
      break;
    default:
      LumoraProtocolTask::Process();
      break;
  }
}

// ---- File preparation ----

bool BigCdnUploadTask::OpenStream(const base::FilePath& path) {
  // An open fstream refuses a second open, and old end-of-file or error flags would make later
  // reads fail, so both are reset first.
  if (stream_.is_open())
    stream_.close();
  stream_.clear();
  stream_.open(path.value(), std::ios::binary | std::ios::in);
  return stream_.is_open();
}

// Brings the file into the form that is sent: checks it, makes an enciphered copy unless it is a
// picture, then takes size and hashes from the very file that will be read for the parts. The
// order matters, since hashes of the original would not fit the blocks of the copy.
void BigCdnUploadTask::PrepareFile() {
  LOG(INFO) << "BigCdnUploadTask:InitFile";
  statistics_ = std::make_shared<CPlx_Jvk::BigcdnUploadOssLogReq>();
  if (IsCanceled()) {
    Fail(kErrorCanceled);
    return;
  }
  if (!base::PathExists(path_) || base::DirectoryExists(path_)) {
    LOG(ERROR) << "BigCdnUploadTask: File not found.";
    Fail(kErrorFileMissing);
    return;
  }
  file_key_ = NewFileKey();
  statistics_->set_filekey(file_key_);
  LOG(INFO) << "BigCdnUploadTask: begin uploading file:" << file_key_;
  uploaded_ = 0;
  uploaded_at_init_ = 0;
  if (!OpenStream(path_)) {
    LOG(ERROR) << "BigCdnUploadTask: Open file failed.";
    Fail(kErrorOpen);
    return;
  }
  if (IsPictureExtension(path_.Extension()))
    aes_encrypt_ = false;
  LOG(INFO) << "BigCdnUploadTask:aes_encrypt_: " << aes_encrypt_;
  if (aes_encrypt_) {
    if (EncryptUploadFile() && !aes_key_text_.empty()) {
      if (!OpenStream(copy_path_)) {
        LOG(ERROR) << "BigCdnUploadTask: Open file failed." << copy_path_.value();
        Fail(kErrorOpen);
        return;
      }
    } else {
      // Without a copy the original is sent. The cleared key text is what tells the later steps:
      // wherever a file is chosen, an empty aes_key_text_ means path_ and a filled one means
      // copy_path_.
      aes_encrypt_ = false;
      aes_key_text_.clear();
      if (!OpenStream(path_)) {
        LOG(ERROR) << "BigCdnUploadTask: Open file failed.";
        Fail(kErrorOpen);
        return;
      }
    }
  }
  int64_t size = 0;
  // The size of what is sent, which for an enciphered file is that of the copy and need not equal
  // the original's.
  if (!base::GetFileSize(aes_key_text_.empty() ? path_ : copy_path_, &size))
    size = 0;
  file_size_ = size;
  if (static_cast<uint64_t>(file_size_) >= kMaxUploadSize) {
    LOG(ERROR) << "BigCdnUploadTask: File size exceed 4 gigabytes.";
    Fail(kErrorTooLarge);
    return;
  }
  // Hashing has to start at byte 0 with no error flags left on the stream.
  stream_.clear();
  stream_.seekg(0);
  const uint64_t started = NowMs();
  if (!lumora::bigcdn_protocol::ComputeBlockSha(stream_, static_cast<uint64_t>(file_size_),
                                                &blocks_)) {
    LOG(ERROR) << "BigCdnUploadTask: block hashing failed";
    Fail(kErrorRead);
    return;
  }
  hashing_ms_ = static_cast<int64_t>(NowMs() - started);
  statistics_->set_md5_sha_cost(hashing_ms_);
  set_state(STATE_GET_CONFIG);
  Process();
}

// Writes an enciphered copy of the file in steps of up to 1 MiB and returns whether it is
// complete. The key text is stored only on full success, while copy_path_ is set before writing,
// so DoCallback also removes a copy that broke off halfway.
bool BigCdnUploadTask::EncryptUploadFile() {
  const base::FilePath directory = GetUploadTmpDir();
  if (directory.empty()) {
    LOG(ERROR) << "BigCdnUploadTask: AbsolutePath filePath failed.";
    aes_encrypt_ = false;
    return false;
  }
  stream_.clear();
  stream_.seekg(0, std::ios::end);
  // A failed tellg gives -1, which the next line treats as length 0.
  const std::streamoff end = stream_.tellg();
  const uint64_t length = end > 0 ? static_cast<uint64_t>(end) : 0;
  stream_.seekg(0);
  if (length == 0) {
    // Nothing to encipher: a copy would never be written, and reopening it
    // would fail the upload of a file that can go as it is.
    return false;
  }
  // Key and copy name from the secure generator, independent of each other:
  // neither the name nor a log line showing it tells the key.
  unsigned char key[16];
  const std::string name = RandomHex16Upper();
  if (RAND_bytes(key, sizeof(key)) != 1 || name.empty()) {
    LOG(ERROR) << "BigCdnUploadTask: no random bytes for the key";
    return false;
  }
  const std::string key_text = HexUpper(key, sizeof(key));
  copy_path_ = directory.Append(name);
  std::string key_bytes;
  // Turns the 32 digits back into 16 bytes, two at a time: "3F" gives 3 * 16 + 15 = 63. Going
  // through the text ties the cipher key to exactly what is later sent as aes_key_text_.
  for (size_t i = 0; i + 1 < key_text.size() && key_bytes.size() < 64; i += 2)
    key_bytes.push_back(static_cast<char>(HexValue(key_text[i]) * 16 + HexValue(key_text[i + 1])));
  BztFileUtil::BlockFile reader(path_.value(), key_bytes, BztFileUtil::kModeRead);
  BztFileUtil::BlockFile writer(copy_path_.value(), std::string(), BztFileUtil::kModeAppend);
  // Two offsets, because the bytes taken from the source and the bytes produced for the copy are
  // counted apart and may differ.
  uint64_t read_offset = 0;
  uint64_t write_offset = 0;
  bool ok = true;
  while (read_offset < length) {
    GrowableBuffer buffer(128);
    int error = 0;
    const uint64_t consumed = reader.ReadEncrypted(&buffer, read_offset, kEncryptChunk, &error);
    // A read that consumes nothing must stop the loop, as read_offset would otherwise stay where
    // it is for ever.
    if (error != 0 || consumed == 0) {
      LOG(WARNING) << "Decrypt error1: " << error;
      ok = false;
      break;
    }
    writer.Write(&buffer, write_offset, &error);
    if (error != 0) {
      LOG(WARNING) << "Decrypt error2: " << error;
      ok = false;
      break;
    }
    read_offset += consumed;
    write_offset += buffer.Length();
  }
  // Closed before returning, since PrepareFile opens the copy for reading next.
  writer.Close();
  LOG(INFO) << "BigCdnLOG BigCdnEncryprtFile: " << (ok ? 1 : 0) << ",path: " << path_.value();
  if (ok)
    aes_key_text_ = key_text;
  return ok;
}

// ---- Auth key and route ----

void BigCdnUploadTask::DoGetUploadConfig() {
  LOG(INFO) << "BigCdnUploadTask, DoGetUploadConfig";
  bigcdn::GetBigCToCAuthKeyReq request;
  request.set_filekey(file_key_);
  request.set_filetype(lumora::bigcdn_protocol::kBigCdnFileType);
  scoped_refptr<CgiTask> task = new CgiTask(request, kCmdGetAuthKey, "CMD_GET_BIGCDN_AUTHKEY");
  task->SetCompletionCallback(
      base::Bind(&BigCdnUploadTask::OnGetUploadConfigCallback, weak_factory_.GetWeakPtr()));
  task->SetLoginSession(session_);
  current_ = task;
  if (!dispatcher_) {
    current_ = nullptr;
    Fail(kErrorAuthKey);
    return;
  }
  dispatcher_->ScheduleTask(task, network::CgiResultCallback());
}

void BigCdnUploadTask::OnGetUploadConfigCallback(CgiTask* task, int error) {
  // Held: the end of the upload may drop the owner's last reference.
  scoped_refptr<BigCdnUploadTask> self(this);
  current_ = nullptr;
  LOG(WARNING) << "BZTLOG Bzt OnGetUploadConfigCallback error_code: " << error
               << ",resp->result().errcode: " << task->response_head().errcode();
  // A request error takes precedence over the stop; with error 0 a cancelled upload still ends
  // here instead of moving on.
  if (error != 0 || IsCanceled()) {
    Fail(error != 0 ? error : kErrorCanceled);
    return;
  }
  bigcdn::GetBigCToCAuthKeyRsp reply;
  // Two layers are parsed: the reply, then the route held in it as bytes. The route is read only
  // if the reply was, and an empty app id is refused as well, since FillBase puts it into later
  // requests.
  const bool parsed_reply = reply.ParseFromString(task->response_tail());
  appid_ = reply.appid();
  route_ = std::make_shared<bigcdn::CDNLumoraDnsRoute>();
  const bool parsed = parsed_reply && route_->ParseFromString(reply.cdndnsrulefuf());
  if (!appid_.empty() && parsed) {
    set_state(STATE_SELECT_ROUTE);
    Process();
    return;
  }
  route_.reset();
  LOG(ERROR) << "BigCdnUploadFileTask: OnGetUploadConfigFinish failed: !appid_.empty() || "
                "!cdn_LumoraDnsRoute_->ParseFromString(resp.cdndnsrulefuf())!";
  Fail(kErrorAuthKey);
}

// Reached in two ways: from Process after the route has arrived, and from OnInitFileFinished when
// the chosen route answered with a status other than 200 and another is needed.
void BigCdnUploadTask::OnGetUploadConfigFinish() {
  if (!SelectBestRouter()) {
    LOG(ERROR) << "BigCdnUploadFileTask: OnGetUploadConfigFinish failed: !SelectBestRouter()!";
    Fail(kErrorNoRoute);
  }
}

// The first call finds no route items and starts the handshakes; their answers then pick the
// route. Later calls mean that the current route failed: it is marked with status 0 and the next
// good one is taken. False means there is nothing left to try.
bool BigCdnUploadTask::SelectBestRouter() {
  if (!route_)
    return false;
  const int stack = DetectLocalIPStack();
  if (route_items_.empty())
    return StartHandshakes(stack == ELocalIPStack_IPv6);
  for (const RouteItem& item : good_routes_) {
    // With good routes A and B and A in use, the first pass marks A and clears ip_. On the second
    // pass ip_ is empty, so B is chosen. While a selection stands, the routes listed before it are
    // passed over.
    const bool had_selection = !ip_.empty();
    if (item->ip() == ip_) {
      item->set_status(0);
      ip_.clear();
      continue;
    }
    if (item->status() == 0)
      continue;
    if (!had_selection) {
      host_ = item->domain();
      authkey_ = item->authkey();
      ip_ = item->ip();
      break;
    }
  }
  LOG(INFO) << "BigCdnUploadFileTask: SelectBestRouter:" << file_key_ << " host:" << host_
            << " ip:" << ip_;
  // host_ keeps its old value when no route is left, so the empty ip_ is what shows the failure.
  if (!host_.empty() && !ip_.empty()) {
    InitFile();
    return true;
  }
  return false;
}

// Flattens the route into one list numbered from 1, IPv4 before IPv6 and front before back within
// each. The number is sent in the handshake and has to come back in its answer.
bool BigCdnUploadTask::BuildRouteItems() {
  int seq = 0;
  auto add = [&](const std::string& ip, const std::string& domain, const std::string& authkey,
                 bool v4) {
    auto item = std::make_shared<bigcdn::LumoraIpInfoItem>();
    item->set_ip(ip);
    item->set_domain(domain);
    item->set_authkey(authkey);
    item->set_seq(++seq);
    // IPv4 items leave the field unset and rely on its default, which reads as non-zero.
    if (!v4)
      item->set_is_ipv4(0);
    route_items_.push_back(item);
  };
  const bigcdn::CDNLumoraIpInfo& v4 = route_->ipinfo();
  // The list holds addresses in network byte order: the first number of
  // the dotted text is the least significant byte.
  auto dotted = [](int32_t address) {
    // Converted to unsigned first, so that the shifts do not drag a sign bit along. 0x0100007F
    // gives 127.0.0.1.
    const uint32_t a = static_cast<uint32_t>(address);
    return std::to_string(a & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) + "." +
           std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 24) & 0xFF);
  };
  for (int32_t address : v4.frontiplist())
    add(dotted(address), v4.frontdomain(), v4.authkey(), true);
  for (int32_t address : v4.backiplist())
    add(dotted(address), v4.backdomain(), v4.authkey(), true);
  const bigcdn::CDNLumoraIpInfoV6& v6 = route_->ipinfov6();
  for (const std::string& address : v6.frontiplist())
    add(address, v6.frontdomain(), v6.authkey(), false);
  for (const std::string& address : v6.backiplist())
    add(address, v6.backdomain(), v6.authkey(), false);
  return !route_items_.empty();
}

bool BigCdnUploadTask::StartHandshakes(bool ipv6_only) {
  if (!route_)
    return false;
  if (route_items_.empty() && !BuildRouteItems())
    return false;
  auto of_family = [](bool v6) {
    return [v6](const RouteItem& item) { return v6 ? item->is_ipv4() == 0 : item->is_ipv4() != 0; };
  };
  // Each family is handshaked once. With no untried route of this family
  // the other one is tried; with neither the caller fails (10008).
  const int bit = ipv6_only ? 2 : 1;
  const bool usable = !(tried_families_ & bit) &&
                      std::any_of(route_items_.begin(), route_items_.end(), of_family(ipv6_only));
  if (!usable) {
    const int other = ipv6_only ? 1 : 2;
    if ((tried_families_ & other) ||
        std::none_of(route_items_.begin(), route_items_.end(), of_family(!ipv6_only))) {
      return false;
    }
    LOG(WARNING) << "BigCdnUploadTask: no route of the chosen family, trying the other one";
    return StartHandshakes(!ipv6_only);
  }
  tried_families_ |= bit;
  std::vector<RouteItem> to_start;
  const auto wanted = of_family(ipv6_only);
  for (const RouteItem& item : route_items_) {
    // The table is keyed by address, so one that appears in both the front and the back list gets
    // a single handshake.
    if (!wanted(item) || handshakes_.count(item->ip()))
      continue;
    // All slots are reserved before the first handshake starts. A handshake may fail inside Start,
    // and OnHandleServerFinished takes an empty table to mean that all have ended; filling it one
    // by one would let the first failure look like the last.
    handshakes_[item->ip()] = nullptr;
    to_start.push_back(item);
  }
  for (const RouteItem& item : to_start)
    HandshakeServer(item);
  return true;
}

// Sends a small request to one address to learn whether it answers. The item is bound into the
// callback, so the answer is matched to its route without a lookup.
void BigCdnUploadTask::HandshakeServer(const RouteItem& item) {
  auto package = std::make_shared<BigCdnUploadRequestPackage>();
  package->file_size = static_cast<uint64_t>(file_size_);
  package->command = "handshake";
  package->host = item->domain();
  package->use_https = true;
  package->ip = item->ip();
  package->queueIndex = 0;
  bigcdn::Chirrac2cMsg envelope;
  envelope.set_type(bigcdn::Chirrac2cMsg::CMD_HandshakeReq);
  envelope.mutable_handshakereqmsg()->set_seq(static_cast<uint32_t>(item->seq()));
  package->head = envelope.SerializeAsString();
  scoped_refptr<BigCdnUploadPieceTask> task = new BigCdnUploadPieceTask(
      package, piece_dispatcher_,
      base::Bind(&BigCdnUploadTask::OnHandleServerFinished, weak_factory_.GetWeakPtr(),
                 item),
      BigCdnUploadPieceTask::ProgressCallback());
  task->set_timeout_ms(kHandshakeTimeoutMs);
  // Stored before Start, because an answer may come inside that call and erase the entry; storing
  // it afterwards would leave a finished handshake in the table.
  handshakes_[item->ip()] = task;
  task->Start();
}

// The three values belong together: a key from one part of the route must not be used with a host
// of the other.
void BigCdnUploadTask::SelectRoute(const RouteItem& item) {
  host_ = item->domain();
  authkey_ = item->authkey();
  ip_ = item->ip();
}

// The first good answer wins and starts the init request at once, without waiting for the rest.
// Later good answers are added to good_routes_ as a reserve for SelectBestRouter. A failure
// matters only when it is the last one outstanding and no route has been chosen.
void BigCdnUploadTask::OnHandleServerFinished(RouteItem item,
                                              bool success,
                                              int svr_error,
                                              int http_status,
                                              Reply reply) {
  // Held: the end of the upload may drop the owner's last reference.
  scoped_refptr<BigCdnUploadTask> self(this);
  LOG(INFO) << "BigCdnUploadTask: OnHandleServerFinished:" << ItemText(*item) << " suc:" << success
            << " svrErr:" << svr_error << " httpStatus:" << http_status;
  handshakes_.erase(item->ip());
  if (state() == STATE_FAILED || state() == STATE_SUCCEEDED)
    return;
  bigcdn::Chirrac2cMsg envelope;
  // A route is good only if the frame, the message type, the echoed number and the return code all
  // fit. The order counts, since the envelope is filled by ParseRspPackage.
  const bool good = success &&
                    lumora::bigcdn_protocol::ParseRspPackage(
                        reply, bigcdn::Chirrac2cMsg::CMD_HandshakeRsp, &envelope) &&
                    envelope.handshakerspmsg().seq() == static_cast<uint32_t>(item->seq()) &&
                    envelope.handshakerspmsg().retcode() == 0;
  if (good) {
    good_routes_.push_back(item);
    if (ip_.empty() && host_.empty()) {
      SelectRoute(item);
      InitFile();
    }
    return;
  }
  if (!handshakes_.empty() || !ip_.empty() || !host_.empty())
    return;
  LOG(WARNING) << "BigCdnUploadTask: OnHandleServerFinished: over";
  if (IsCanceled()) {
    Fail(kErrorCanceled);
    return;
  }
  // When the last failure is an IPv4 one, its domain is tried without a pinned address, so the
  // name is resolved instead. After an IPv6 failure the IPv4 routes get their handshakes, unless
  // tried_families_ shows that they had them already.
  if (item->is_ipv4() != 0) {
    host_ = item->domain();
    authkey_ = item->authkey();
    ip_.clear();
    InitFile();
    return;
  }
  if (!StartHandshakes(false)) {
    LOG(ERROR) << "BigCdnUploadTask: no IPv4 route after the IPv6 ones failed";
    Fail(kErrorNoRoute);
  }
}

// ---- Init, parts, finish ----

void BigCdnUploadTask::FillBase(bigcdn::ReqBaseBody* body) {
  lumora::bigcdn_protocol::ReqBaseContext context;
  context.authkey = authkey_;
  context.vid = keys().vid();
  context.filekey = file_key_;
  context.appid = appid_;
  lumora::bigcdn_protocol::FillReqBaseBody(context, body);
}

// Copies the current route into the package; a later change of route affects new packages only.
// The HTTPS flag is required, as BigCdnUploadPieceTask refuses to send without it.
std::shared_ptr<BigCdnUploadRequestPackage> BigCdnUploadTask::NewPackage(
    const std::string& command) {
  auto package = std::make_shared<BigCdnUploadRequestPackage>();
  package->file_size = static_cast<uint64_t>(file_size_);
  package->command = command;
  package->host = host_;
  package->ip = ip_;
  package->use_https = true;
  return package;
}

scoped_refptr<BigCdnUploadPieceTask> BigCdnUploadTask::NewPiece(
    std::shared_ptr<BigCdnUploadRequestPackage> package,
    const BigCdnUploadPieceTask::DoneCallback& done,
    const BigCdnUploadPieceTask::ProgressCallback& progress) {
  scoped_refptr<BigCdnUploadPieceTask> task =
      new BigCdnUploadPieceTask(std::move(package), piece_dispatcher_, done, progress);
  task->set_timeout_ms(BigCdnUploadPieceTask::kDefaultTimeoutMs);
  return task;
}

// Announces the file and the hashes of its blocks to the chosen route. An upload id stored by an
// earlier attempt at the same content is sent along, so the server can name the parts it already
// has. Runs again for each further route, each time with that route's key.
void BigCdnUploadTask::InitFile() {
  LOG(INFO) << "BigCdnUploadFileTask: InitFile:" << file_key_ << " host:" << host_ << " ip:" << ip_;
  if (IsCanceled()) {
    Fail(kErrorCanceled);
    return;
  }
  upload_id_ = NetworkContextImpl::GetInstance()->GetValue(UploadIdKey(blocks_.file_sha1));
  auto package = NewPackage("uploadinit");
  bigcdn::Chirrac2cMsg envelope;
  envelope.set_type(bigcdn::Chirrac2cMsg::CMD_UploadInitReq);
  bigcdn::UploadInitReqMsg* init = envelope.mutable_uploadinitreqmsg();
  FillBase(init->mutable_reqbasebody());
  init->set_uploadid(upload_id_);
  init->set_sha(blocks_.file_sha1);
  init->set_filesize(static_cast<uint64_t>(file_size_));
  init->set_blocksum(static_cast<uint32_t>(blocks_.remaining.size()));
  for (const auto& entry : blocks_.remaining)
    init->add_blockshainfo()->CopyFrom(*entry.second);
  LOG(INFO) << "BigCdnUploadFileTask: initfile: blocks " << init->blocksum() << " size "
            << init->filesize();
  package->head = envelope.SerializeAsString();
  current_ = NewPiece(package,
                      base::Bind(&BigCdnUploadTask::OnInitFileFinished,
                                 weak_factory_.GetWeakPtr()),
                      BigCdnUploadPieceTask::ProgressCallback());
  current_->Start();
}

void BigCdnUploadTask::OnInitFileFinished(bool success, int svr_error, int http_status, Reply reply) {
  // Held: the end of the upload may drop the owner's last reference.
  scoped_refptr<BigCdnUploadTask> self(this);
  current_ = nullptr;
  LOG(INFO) << "BigCdnUploadTask: OnInitFileFinished:" << file_key_ << " suc:" << success
            << " svrErr:" << svr_error << " httpStatus:" << http_status;
  statistics_->set_httperr(http_status);
  statistics_->set_svrerr(svr_error);
  if (IsCanceled()) {
    Fail(kErrorCanceled);
    return;
  }
  // This status is blamed on the route, so the next one is tried. The failures below are answers
  // about the upload itself and end it.
  if (http_status != 200) {
    OnGetUploadConfigFinish();
    return;
  }
  bigcdn::Chirrac2cMsg envelope;
  if (!lumora::bigcdn_protocol::ParseRspPackage(reply, bigcdn::Chirrac2cMsg::CMD_UploadInitRsp,
                                                &envelope)) {
    LOG(ERROR) << "BigCdnUploadFileTask: OnInitFileFinished error.";
    Fail(kErrorInit);
    return;
  }
  const bigcdn::UploadInitRspMsg& init = envelope.uploadinitrspmsg();
  if (init.retcode() != 0) {
    LOG(ERROR) << "BigCdnUploadFileTask: OnInitFileFinished: " << file_key_
               << " error: " << init.retcode();
    Fail(init.retcode());
    return;
  }
  // The server already has this content, so no part is sent and the given id goes straight to
  // conversion.
  if (init.existflag() == 1) {
    cdn_file_id_ = init.fileid();
    statistics_->set_hit_type(2);
    set_state(STATE_CONVERT);
    Process();
    return;
  }
  const int64_t block = lumora::bigcdn_protocol::BlockSizeFor(static_cast<uint64_t>(file_size_));
  // Parts the server already holds leave the list of remaining blocks, and their etags are kept
  // for the finish request. An etag listed twice finds nothing to erase the second time and is not
  // counted again.
  for (const bigcdn::BlockEtagInfo& etag : init.blocketaginfo()) {
    // Only parts of this file count; an unknown part number is ignored.
    if (blocks_.remaining.erase(etag.partnumber()) == 0)
      continue;
    blocks_.etags.push_back(std::make_shared<bigcdn::BlockEtagInfo>(etag));
    uploaded_ += block;
  }
  // Remembered so that the speed in the statistics leaves out bytes that were not sent this time.
  uploaded_at_init_ = uploaded_;
  upload_id_ = init.uploadid();
  LOG(INFO) << "BigCdnUploadFileTask: OnInitFileFinished succeeded.";
  // Stored before the first part goes out, so an upload that breaks off can be resumed. The entry
  // is deleted once the file id has been converted.
  NetworkContextImpl::GetInstance()->SetValue(UploadIdKey(blocks_.file_sha1), upload_id_);
  set_state(STATE_UPLOAD_PARTS);
  Process();
}

void BigCdnUploadTask::StartUploadPieces() {
  if (IsCanceled()) {
    Fail(kErrorCanceled);
    return;
  }
  // Recursive, because a part that ends inside Start calls OnUploadFilePieceFinished, which takes
  // the same lock on this thread.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The state is checked on each turn, since the first call may already have failed or, with no
  // blocks left, moved on to the finish; a second call would then repeat that step.
  for (int i = 0; i < kPartsInFlight && state() == STATE_UPLOAD_PARTS; ++i)
    UploadNextPieceFile();
}

// Reads one block into out and returns whether all of it came. After a short read the file is
// opened again and the read repeated once, which helps when the stream has gone bad.
bool BigCdnUploadTask::ReadBlock(uint64_t offset, uint32_t size, std::string* out) {
  out->assign(size, '\0');
  // Reading to the end for the hashes or the last block can leave flags set with which the next
  // read would fetch nothing.
  stream_.clear();
  stream_.seekg(static_cast<std::streamoff>(offset));
  stream_.read(&(*out)[0], size);
  if (static_cast<uint64_t>(stream_.gcount()) == size)
    return true;
  LOG(ERROR) << "BigCdnUploadFileTask: UploadNextPieceFile read size err, offset:" << offset
             << " blocksize:" << size << " read_size:" << stream_.gcount()
             << " errno:" << strerror(errno);
  // Has to be the same file the hashes were made from.
  if (!OpenStream(aes_key_text_.empty() ? path_ : copy_path_)) {
    LOG(ERROR) << "BigCdnUploadFileTask: Open file failed.";
    return false;
  }
  stream_.seekg(static_cast<std::streamoff>(offset));
  stream_.read(&(*out)[0], size);
  if (static_cast<uint64_t>(stream_.gcount()) == size)
    return true;
  LOG(ERROR) << "BigCdnUploadFileTask: UploadNextPieceFile retry read size err, offset:" << offset
             << " blocksize:" << size << " read_size:" << stream_.gcount()
             << " errno:" << strerror(errno);
  return false;
}

// Fills one free slot. A block stays in blocks_.remaining until the server has accepted it, and
// parts_ holds those in flight, so the next to send is the first that is in remaining but not in
// parts_. With 3 to 7 remaining and 3 in flight, that is 4.
void BigCdnUploadTask::UploadNextPieceFile() {
  LOG(INFO) << "BigCdnUploadFileTask: UploadNextPieceFile.";
  if (IsCanceled()) {
    Fail(kErrorCanceled);
    return;
  }
  // Empty means accepted and not merely sent, so the finish cannot overtake a part still in
  // flight.
  if (blocks_.remaining.empty()) {
    LOG(INFO) << "BigCdnUploadFileTask: UploadNextPieceFile all ok.";
    set_state(STATE_FINISH);
    Process();
    return;
  }
  std::shared_ptr<bigcdn::BlockShaInfo> block;
  for (const auto& entry : blocks_.remaining) {
    if (!parts_.count(entry.first)) {
      block = entry.second;
      break;
    }
  }
  // The last parts are on their way and this slot has nothing to do. The answer that empties the
  // list moves the upload on.
  if (!block) {
    LOG(INFO) << "BigCdnUploadFileTask: UploadNextPieceFile all waiting result";
    return;
  }
  const uint32_t part = block->partnumber();
  LOG(INFO) << "BigCdnUploadFileTask: UploadNextPieceFile: partnumber:" << part;
  const size_t block_count = blocks_.chaining.size();
  // Part numbers start at 1, and there is one chaining value for each part.
  if (part == 0 || part > block_count || block->sumsha().empty()) {
    LOG(ERROR) << "BigCdnUploadFileTask: UploadNextPieceFile pieceInfo err," << part;
    Fail(kErrorBlock);
    return;
  }
  auto package = NewPackage("uploadpart");
  package->queueIndex = part;
  bigcdn::Chirrac2cMsg envelope;
  envelope.set_type(bigcdn::Chirrac2cMsg::CMD_UploadPartReq);
  bigcdn::UploadPartReqMsg* message = envelope.mutable_uploadpartreqmsg();
  FillBase(message->mutable_reqbasebody());
  message->set_uploadid(upload_id_);
  message->set_filesize(static_cast<uint64_t>(file_size_));
  message->set_rangestart(block->offset());
  // The end is inclusive: a block of 3145728 bytes at offset 0 covers 0 to 3145727.
  message->set_rangeend(block->offset() + block->blocksize() - 1);
  message->set_partnumber(part);
  message->set_sumsha(block->sumsha());
  // Each part names the chaining value of the one before it, so part 3 looks up entry 2. The first
  // part has no predecessor.
  if (part >= 2) {
    auto previous = blocks_.chaining.find(part - 1);
    if (previous == blocks_.chaining.end()) {
      LOG(ERROR) << "BigCdnUploadFileTask: UploadNextPieceFile:" << file_key_ << "  err part,"
                 << part << "  sha is not find!";
      Fail(kErrorChain);
      return;
    }
    message->set_presumsha(previous->second);
  } else {
    message->set_presumsha(std::string());
  }
  package->head = envelope.SerializeAsString();
  if (!ReadBlock(block->offset(), block->blocksize(), &package->body)) {
    Fail(kErrorRead);
    return;
  }
  scoped_refptr<BigCdnUploadPieceTask> task =
      NewPiece(package,
               base::Bind(&BigCdnUploadTask::OnUploadFilePieceFinished,
                          weak_factory_.GetWeakPtr()),
               base::Bind(&BigCdnUploadTask::OnUploadFilePieceProgress,
                          weak_factory_.GetWeakPtr()));
  // Entered before Start, since an answer inside that call erases it. A stale entry would make the
  // block look in flight for ever, and the upload would not finish.
  parts_[part] = task;
  task->Start();
  LOG(INFO) << "BigCdnUploadFileTask: UploadNextPieceFile start: partnumber:" << part;
}

// Handles the end of one part. On success the etag is kept, the block is struck off and the freed
// slot is filled again, which keeps the number in flight constant.
void BigCdnUploadTask::OnUploadFilePieceFinished(bool success,
                                                 int svr_error,
                                                 int http_status,
                                                 Reply reply) {
  // Held: the end of the upload may drop the owner's last reference.
  scoped_refptr<BigCdnUploadTask> self(this);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const uint32_t part = reply ? reply->part_number : 0;
  LOG(INFO) << "BigCdnUploadTask: OnUploadFilePieceFinished:" << file_key_ << " partnumber:" << part
            << " suc:" << success << " svrErr:" << svr_error << " httpStatus:" << http_status;
  // Done before the failure check, so the table drops a finished part even when its answer no
  // longer counts.
  if (reply)
    parts_.erase(part);
  // Once one part has failed, the other's answer is ignored; otherwise it could fail the upload a
  // second time or start another part.
  if (part_failed_ || state() == STATE_FAILED) {
    LOG(INFO) << "BigCdnUploadTask: OnUploadFilePieceFinished: is_error=true, return.";
    return;
  }
  // Records the check code first, so the general code 1 passed to Fail below does not hide it.
  if (error_ == 0)
    error_ = svr_error;
  statistics_->set_httperr(http_status);
  if (!success) {
    part_failed_ = true;
    LOG(ERROR) << "BigCdnUploadTask: OnUploadFilePieceFinished: succ = false";
    Fail(IsCanceled() ? kErrorCanceled : 1);
    return;
  }
  bigcdn::Chirrac2cMsg envelope;
  if (!lumora::bigcdn_protocol::ParseRspPackage(reply, bigcdn::Chirrac2cMsg::CMD_UploadPartRsp,
                                                &envelope)) {
    part_failed_ = true;
    LOG(ERROR) << "BigCdnUploadTask: OnUploadFilePieceFinished: ParseRspPackage failed";
    Fail(kErrorPart);
    return;
  }
  const bigcdn::UploadPartRspMsg& answer = envelope.uploadpartrspmsg();
  if (answer.retcode() != 0) {
    part_failed_ = true;
    LOG(ERROR) << "BigCdnUploadTask: OnUploadFilePieceFinished: retcode = " << answer.retcode();
    Fail(answer.retcode());
    return;
  }
  blocks_.etags.push_back(std::make_shared<bigcdn::BlockEtagInfo>(answer.blocketaginfo()));
  blocks_.remaining.erase(answer.blocketaginfo().partnumber());
  // The part we sent is done whatever number the server's etag names.
  blocks_.remaining.erase(part);
  // A part's answer may carry the finished file id. If it is not empty, UploadFileFinish needs no
  // request of its own.
  cdn_file_id_ = answer.fileid();
  LOG(INFO) << "BigCdnUploadFileTask: OnUploadFilePieceFinished succeeded.";
  UploadNextPieceFile();
}

void BigCdnUploadTask::OnUploadFilePieceProgress(const std::string& text,
                                                 int64_t delta,
                                                 int64_t total) {
  LOG(INFO) << "OnUploadFilePieceProgress fileid:" << text << ";ulnow:" << delta
            << ";ultotal:" << total;
  // Adds the bytes since the last report to one sum for all parts. The owner gets that sum, not
  // below 0, with the file size.
  uploaded_ += delta;
  if (!progress_.is_null()) {
    progress_.Run(file_key_, static_cast<uint64_t>(std::max<int64_t>(uploaded_, 0)),
                  static_cast<uint64_t>(file_size_));
  }
}

void BigCdnUploadTask::UploadFileFinish() {
  LOG(INFO) << "BigCdnUploadFileTask: UploadFileFinish start:" << file_key_;
  // A request still recorded here means that the step is under way, so it is not sent twice.
  if (current_)
    return;
  if (!cdn_file_id_.empty()) {
    LOG(INFO) << "BigCdnUploadFileTask: OnUploadFileFinish succ:" << file_key_
              << " fileid:" << cdn_file_id_;
    set_state(STATE_CONVERT);
    Process();
    return;
  }
  step_ = 13;
  auto package = NewPackage("uploadfinish");
  bigcdn::Chirrac2cMsg envelope;
  envelope.set_type(bigcdn::Chirrac2cMsg::CMD_UploadFinishReq);
  bigcdn::UploadFinishReqMsg* finish = envelope.mutable_uploadfinishreqmsg();
  FillBase(finish->mutable_reqbasebody());
  finish->set_sha(blocks_.file_sha1);
  finish->set_uploadid(upload_id_);
  // Lists the etags of parts sent now as well as those the server reported at init.
  for (const auto& etag : blocks_.etags)
    finish->add_blocketaginfo()->CopyFrom(*etag);
  package->head = envelope.SerializeAsString();
  current_ = NewPiece(package,
                      base::Bind(&BigCdnUploadTask::OnUploadFileFinish,
                                 weak_factory_.GetWeakPtr()),
                      BigCdnUploadPieceTask::ProgressCallback());
  current_->Start();
}

void BigCdnUploadTask::OnUploadFileFinish(bool success, int svr_error, int http_status, Reply reply) {
  // Held: the end of the upload may drop the owner's last reference.
  scoped_refptr<BigCdnUploadTask> self(this);
  current_ = nullptr;
  LOG(INFO) << "BigCdnUploadTask: OnUploadFileFinish:" << file_key_ << " suc:" << success
            << " svrErr:" << svr_error << " httpStatus:" << http_status;
  statistics_->set_httperr(http_status);
  if (!success) {
    // The most specific code wins: the check error if there is one, then the stop, then 1.
    Fail(svr_error != 0 ? svr_error : (IsCanceled() ? kErrorCanceled : 1));
    return;
  }
  bigcdn::Chirrac2cMsg envelope;
  if (!lumora::bigcdn_protocol::ParseRspPackage(reply, bigcdn::Chirrac2cMsg::CMD_UploadFinishRsp,
                                                &envelope)) {
    Fail(kErrorFinish);
    return;
  }
  if (envelope.uploadfinishrspmsg().retcode() != 0) {
    Fail(envelope.uploadfinishrspmsg().retcode());
    return;
  }
  cdn_file_id_ = envelope.uploadfinishrspmsg().fileid();
  set_state(STATE_CONVERT);
  Process();
}

// Trades the CDN's file id for the service's. The key text goes along and is empty when the
// original was sent; size and hash describe the bytes that were sent, not the original of an
// enciphered file.
void BigCdnUploadTask::ConvC2CFiId2LumoraFiId() {
  LOG(INFO) << "BigCdnUploadFileTask: ConvC2CFiId2LumoraFiId:" << file_key_
            << " fileid:" << cdn_file_id_;
  bigcdn::ConvC2CFiId2LumoraFiIdReq request;
  request.set_c2c_file_id(cdn_file_id_);
  request.set_aeskey(aes_key_text_);
  request.set_md5(blocks_.md5);
  request.set_strdirkey(std::string());
  request.set_file_key(file_key_);
  request.set_file_size(static_cast<uint64_t>(file_size_));
  scoped_refptr<CgiTask> task =
      new CgiTask(request, kCmdConvertFileId, "CMD_COVERT_CDNFILEID_2_QDXFILEID");
  task->SetCompletionCallback(
      base::Bind(&BigCdnUploadTask::OnConvC2CFiId2LumoraFiId, weak_factory_.GetWeakPtr()));
  task->SetLoginSession(session_);
  current_ = task;
  // dispatcher_ needs no test here, because DoGetUploadConfig has already failed the upload if
  // there was none.
  dispatcher_->ScheduleTask(task, network::CgiResultCallback());
}

void BigCdnUploadTask::OnConvC2CFiId2LumoraFiId(CgiTask* task, int error) {
  // Held: the end of the upload may drop the owner's last reference.
  scoped_refptr<BigCdnUploadTask> self(this);
  current_ = nullptr;
  LOG(WARNING) << "BZTLOG Bzt OnConvC2CFiId2LumoraFiId error_code: " << error
               << ",resp->result().errcode: " << task->response_head().errcode();
  if (error != 0 || IsCanceled()) {
    Fail(error != 0 ? error : kErrorCanceled);
    return;
  }
  bigcdn::ConvC2CFiId2LumoraFiIdRsp reply;
  // An answer without a file id is a failure even if the request went through, as the owner would
  // have nothing to refer to.
  if (!reply.ParseFromString(task->response_tail()) || reply.file_id().empty()) {
    LOG(ERROR) << "BigCdnUploadFileTask: OnConvC2CFiId2LumoraFiId: no file id in the reply";
    Fail(1);
    return;
  }
  service_file_id_ = reply.file_id();
  LOG(INFO) << "BigCdnUploadFileTask: OnConvC2CFiId2LumoraFiId succeeded:" << service_file_id_
            << " filekey:" << file_key_;
  // Only now is the upload id of no further use. A failure in any earlier step leaves it stored
  // for the next attempt.
  NetworkContextImpl::GetInstance()->DeleteKeyValue(UploadIdKey(blocks_.file_sha1));
  set_state(STATE_DONE);
  Process();
}

// Runs for success and failure: tells the owner first, then removes the copy, closes the stream
// and the pieces, and logs the statistics last.
void BigCdnUploadTask::DoCallback(bool success) {
  int32_t code = 0;
  // The caller learns the framework's code or 1; the upload's own code
  // goes to the statistics (and upload_error()).
  if (!success)
    code = error_code() != 0 ? error_code() : 1;
  // Taken out of the member before the call, so the owner is told once and whatever the callbacks
  // hold is released.
  DoneCallback done = done_;
  done_.Reset();
  progress_.Reset();
  if (!done.is_null())
    done.Run(code, success ? service_file_id_ : std::string(), blocks_.md5_hex);
  if (!copy_path_.empty())
    BztFileUtil::RemoveFile(copy_path_.value());
  if (stream_.is_open())
    stream_.close();
  current_ = nullptr;
  handshakes_.clear();
  parts_.clear();
  // A part, handshake or finish still in flight (the other part beside a
  // failed one, a stop landing in an answer) ends here: its transfer would
  // keep the piece, the piece its dispatcher, and the connection both.
  piece_dispatcher_->Close();
  // An upload that ended before PrepareFile has no statistics yet and still gets a record.
  if (!statistics_)
    statistics_ = std::make_shared<CPlx_Jvk::BigcdnUploadOssLogReq>();
  const int64_t total_cost = static_cast<int64_t>(NowMs() - started_ms_);
  statistics_->set_filesize(static_cast<uint64_t>(file_size_));
  statistics_->set_filetype(
      lumora::bigcdn_protocol::GetExtensionAfterLastDot(path_.value()));
  statistics_->set_c2c_fileid(cdn_file_id_);
  statistics_->set_qdx_fileid(service_file_id_);
  statistics_->set_upload_ip(ip_);
  statistics_->set_upload_host(host_);
  // A stopped upload keeps its 2; otherwise 1 stands for success and 0 for failure.
  if (!(statistics_->has_suc() && statistics_->suc() == 2))
    statistics_->set_suc(success ? 1 : 0);
  // Reported with an offset of 8, so the 13 set by UploadFileFinish appears as 5.
  statistics_->set_step(step_ - 8);
  // The upload's own code is preferred here, with the code given to the owner as the fallback.
  statistics_->set_svrerr(success ? 0 : (error_ != 0 ? error_ : code));
  statistics_->set_total_cost(total_cost);
  statistics_->set_md5_sha_cost(hashing_ms_);
  // The speed is in KiB per second: 10485760 bytes in 4000 ms give 2560. A total cost of 0 would
  // divide by zero, so the field then stays unset.
  if (total_cost > 0)
    statistics_->set_speed((uploaded_ - uploaded_at_init_) * 1000 / total_cost / 1024);
  QdxOssUtil::LogOfflineOSSPb(kStatisticsKey, statistics_);
  LOG(INFO) << "DoCallback finish:" << statistics_->ShortDebugString();
}

}  // namespace protocol
}  // namespace conversation
