/*
 * Drives an upload as a small state machine: DoCommand() enters STATE_GET_CONFIG, and Process()
 * sends each state to its step. The first step settles which bytes go out, the original or an
 * enciphered copy, before it measures and hashes them, so size, SHA-1 and MD5 describe what the
 * pieces carry. Each piece's answer sets offset_ and the state, then calls Process() again, which
 * forms the loop. Failures and successes alike end in the base class's states and in DoCallback(),
 * which reports once, removes the copy and logs the statistics. stream_ and offset_ are shared by
 * the steps, so the stream's error flags and position are reset before each reuse.
 */
#include "conversation/protocol/bzt/bzt_upload_task.h"

#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/own_file.h"
#include "base/logging.h"
#include "base/md5.h"
#include "common/buffer/growable_buffer.h"
#include "common/qdx_oss_util/qdx_oss_util.h"
#include "conversation/protocol/bigcdn/bigcdn_upload_task.h"
#include "conversation/protocol/bzt/bzt_cgi.pb.h"
#include "conversation/protocol/bzt/bzt_download_statistics.h"
#include "conversation/protocol/bzt/bzt_download_url_task.h"
#include "conversation/protocol/bzt/bzt_file_util.h"
#include "conversation/protocol/bzt/bzt_upload_piece_task.h"
#include "network/DetectLocalIPStack.h"
#include "profile/profile_util.h"

namespace conversation {
namespace protocol {

namespace {

// Block size of the two hashing passes, which keeps memory use flat whatever the file's size.
constexpr size_t kHashChunk = 8192;
// Plain bytes asked of the enciphering reader in one turn, 1 MiB.
constexpr uint64_t kEncryptChunk = 1048576;
// Sizes from this value up are refused, so the largest file accepted has 4294967294 bytes and its
// size fits the request's 32-bit field.
constexpr uint64_t kMaxUploadSize = 0xFFFFFFFFull;

// Used for the log. The loop variable is unsigned so that a byte from 0x80 up still gives a table
// index of 0 to 15: 0xAF becomes "AF".
std::string HexUpper(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0x0F]);
  }
  return out;
}

// Turns hex text into raw bytes, two digits to a byte: "1F" gives 1 * 16 + 15 = 31. Both cases of
// letter are read, a character that is no hex digit counts as 0, and an odd last digit is dropped.
std::string KeyBytes(const std::string& hex) {
  std::string out;
  auto value = [](char c) {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    return 0;
  };
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1])));
  return out;
}

}  // namespace

// Builds the comma-separated line by position: a field has no name in it, so its place is its
// meaning and the order of the calls must stay. Free text passes through EscapeStatText(), numbers
// go in as they are.
std::string BztUploadStatistics::Line() const {
  auto text = [](const std::string& value) { return EscapeStatText(value); };
  std::string line;
  auto add = [&line](const std::string& field) {
    if (!line.empty())
      line += ",";
    line += field;
  };
  add(std::to_string(version));
  add(text(device_model));
  add(text(manufacturer));
  add(text(platform));
  add(text(os_version));
  add(std::to_string(preparation_result));
  add(std::to_string(start_time));
  add(std::to_string(end_time));
  add(std::to_string(total_duration));
  add(std::to_string(net_type));
  add(text(file_extension));
  add(std::to_string(file_size));
  add(std::to_string(sha1_time));
  add(std::to_string(md5_time));
  add(std::to_string(config_time));
  add(std::to_string(config_error));
  add(std::to_string(config_result));
  add(text(key_text));
  add(text(mailid));
  add(text(upload_ip));
  add(std::to_string(already_stored));
  add(std::to_string(http_status));
  add(std::to_string(piece_result));
  add(std::to_string(offset_moved));
  add(std::to_string(piece_count));
  add(std::to_string(piece_size));
  add(std::to_string(piece_phase));
  add(std::to_string(reserved));
  line += "," + std::to_string(piece_transport_error) + "1";
  // The tail starts with a sum, not a field: a sha1_time of 12 and an md5_time of 8 give 20. Three
  // values already written above follow it again.
  line += "," + std::to_string(sha1_time + md5_time) + "," + std::to_string(config_error) + "," +
          std::to_string(config_result) + "," + std::to_string(total_duration) + ",0";
  return line;
}

// The pieces get a dispatcher of their own, so closing it ends this upload's piece and leaves the
// caller's dispatcher, which carries the create-file request, untouched.
BztUploadTask::BztUploadTask(scoped_refptr<TaskLoginSession> session,
                             const base::FilePath& path,
                             const std::string& cloud_dir,
                             scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
                             const DoneCallback& done,
                             const ProgressCallback& progress,
                             bool use_fid)
    : LumoraProtocolTask("bzt_upload", session),
      cloud_dir_(cloud_dir),
      use_fid_(use_fid),
      dispatcher_(std::move(dispatcher)),
      piece_dispatcher_(new network::HttpCgiTaskDispatcher(false, "bzt_upload_piece_task", false, 1)),
      done_(done),
      progress_(progress),
      statistics_(std::make_shared<BztUploadStatistics>()),
      session_(std::move(session)) {
  // A path that cannot be placed in the profile is kept as the caller gave it; whether it exists
  // is checked later, in DoGetUploadConfig().
  if (!ProfileUtil::MakeAbsoluteProfilePath(path, &path_))
    path_ = path;
  scoped_refptr<CgiProtocolInfo> info = new CgiProtocolInfo();
  info->name = "bzt_upload";
  info->cmd = kCmdCreateFile;
  info->request.reset(new CPlx_Jvk::BztCreateFileReq);
  set_info(info);
  LOG(INFO) << "BztUploadTask, init";
}

BztUploadTask::~BztUploadTask() {
  // Let go mid-upload: a piece still out ends with its dispatcher, and its
  // answer finds no upload.
  weak_factory_.InvalidateWeakPtrs();
  piece_dispatcher_->Close();
}

// Keeps the first non-zero code, so a later failure cannot overwrite the cause. Process() hands
// STATE_FAILED to the base class and may finish the task, so callers return straight after this.
void BztUploadTask::Fail(int32_t code) {
  if (result_code_ == 0)
    result_code_ = code;
  set_state(STATE_FAILED);
  Process();
}

// The task itself is cancelled before the request it waits for, so an answer that arrives from
// inside current->Cancel() already finds the upload cancelled. current_ may be the create-file
// request or a piece.
void BztUploadTask::Cancel() {
  LumoraProtocolTask::Cancel();
  // Held here: the piece may end inside Cancel() and drop its reference.
  const scoped_refptr<ProtocolTask> current = current_;
  if (current)
    current->Cancel();
  // A piece in flight ends now, not at its transfer's next turn.
  piece_dispatcher_->Close();
}

void BztUploadTask::DoCommand() {
  // Kept in milliseconds while the upload runs; DoCallback() needs that precision for the duration
  // and cuts it to seconds afterwards.
  statistics_->start_time = BztNowMs();
  set_state(STATE_GET_CONFIG);
  Process();
}

// Handles the two states this class adds and leaves the others, success and failure among them, to
// the base class. Every change of state has to be followed by a call of this, or the upload stands
// still.
void BztUploadTask::Process() {
  switch (state()) {
    case STATE_PIECE:
      UploadFilePiece();
      break;
    case STATE_GET_CONFIG:
      DoGetUploadConfig();
      break;
    default:
      LumoraProtocolTask::Process();
      break;
  }
}

// Prepares the file and registers it. The order matters: enciphering swaps the stream to the copy,
// and size, hashes and request are taken from it after that. preparation_result records where it
// stopped: 1 cancelled, 2 no such file, 3 not opened, 4 too large.
void BztUploadTask::DoGetUploadConfig() {
  LOG(INFO) << "BztUploadTask, start";
  if (IsCanceled()) {
    statistics_->preparation_result = 1;
    Fail(1);
    return;
  }
  // A directory also passes PathExists(), so it is ruled out separately.
  if (!base::PathExists(path_) || base::DirectoryExists(path_)) {
    LOG(ERROR) << "BztUploadTask: File not found.";
    statistics_->preparation_result = 2;
    Fail(1);
    return;
  }
  stream_.open(path_.value(), std::ios::binary | std::ios::in);
  if (!stream_.is_open()) {
    LOG(ERROR) << "BztUploadTask: Open file failed.";
    statistics_->preparation_result = 3;
    Fail(1);
    return;
  }
  std::string extension = path_.Extension();
  // Drops the leading dot, ".txt" to "txt". The empty case is tested first because substr(1) of an
  // empty string throws.
  statistics_->file_extension = EscapeStatText(extension.empty() ? extension : extension.substr(1));
  // Enciphering needs the store and an extension that does not count as a picture's. The unit test
  // shows "b.PNG" and a name without extension going out plain.
  if (!use_store_ || IsPictureExtension(extension))
    aes_encrypt_ = false;
  LOG(WARNING) << "BztUploadTask:aes_encrypt_: " << (aes_encrypt_ ? 1 : 0);
  // Doubles as a flag: non-empty means stream_ now reads the enciphered copy, empty means it still
  // reads the original. It picks the file measured below and is sent as the request's aeskey.
  std::string key_text;
  if (aes_encrypt_) {
    encrypt_record_ = std::make_shared<BztEncryptInfoRecord>();
    encrypt_record_->kind = 1;
    const uint64_t started = BztNowMs();
    key_text = BztEncryprtFile();
    encrypt_record_->duration = BztNowMs() - started;
    if (!key_text.empty()) {
      stream_.close();
      stream_.clear();
      // The enciphered copy is ours, in our own folder: read it back only
      // as a regular file, so a FIFO or a link to a device put in its place
      // fails the preparation instead of holding it.
      int copy_fd = -1;
      const base::OwnFileStatus copy_status =
          base::OpenOwnFile(copy_path_, -1, base::kOwnFileDefault, &copy_fd);
      if (copy_status == base::OwnFileStatus::kOk) {
        close(copy_fd);
        stream_.open(copy_path_.value(), std::ios::binary | std::ios::in);
      } else {
        LOG(ERROR) << "BztUploadTask: enciphered copy " << base::OwnFileStatusText(copy_status);
      }
      if (!stream_.is_open()) {
        LOG(ERROR) << "BztUploadTask: Open file failed." << copy_path_.value();
        statistics_->preparation_result = 3;
        Fail(1);
        return;
      }
    } else {
      aes_encrypt_ = false;
    }
  }
  // Measures the file that will be sent. Enciphered data is padded to whole blocks of 16, so
  // 200000 plain bytes count as (200000 / 16 + 1) * 16 = 200016.
  int64_t size = 0;
  if (!base::GetFileSize(key_text.empty() ? path_ : copy_path_, &size))
    size = 0;
  if (static_cast<uint64_t>(size) >= kMaxUploadSize) {
    LOG(ERROR) << "BztUploadTask: File size exceed 4 gigabytes.";
    statistics_->preparation_result = 4;
    Fail(1);
    return;
  }
  file_size_ = static_cast<uint32_t>(size);
  statistics_->file_size = static_cast<uint64_t>(size);
  // A file of one piece is expected to complete on its first answer. Setting continued_ here keeps
  // that from being taken for a file the server already had, which is how a larger file completing
  // at once is recorded.
  if (file_size_ <= kPieceSize)
    continued_ = true;
  // Twice the file's pieces (every piece re-sent once) plus a few.
  piece_limit_ = 2 * ((file_size_ + kPieceSize - 1) / kPieceSize) + kExtraPieces;

  uint64_t started = BztNowMs();
  EVP_MD_CTX* sha = EVP_MD_CTX_new();
  EVP_DigestInit_ex(sha, EVP_sha1(), nullptr);
  // The flags are cleared before each pass: the one before ran to the end of the file, and a
  // stream with its end or fail bit set refuses further reads.
  stream_.clear();
  ReadFileAndProcess(stream_, kHashChunk, [sha](const char* data, size_t n) {
    return EVP_DigestUpdate(sha, data, n) == 1;
  });
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  EVP_DigestFinal_ex(sha, digest, &digest_length);
  EVP_MD_CTX_free(sha);
  sha1_.assign(reinterpret_cast<const char*>(digest), digest_length);
  statistics_->sha1_time = BztNowMs() - started;

  started = BztNowMs();
  base::MD5Context md5;
  base::MD5Init(&md5);
  stream_.clear();
  ReadFileAndProcess(stream_, kHashChunk, [&md5](const char* data, size_t n) {
    base::MD5Update(&md5, std::string_view(data, n));
    return true;
  });
  base::MD5Digest md5_digest;
  base::MD5Final(&md5_digest, &md5);
  // The hex form goes to the caller in DoCallback(); the raw digest is still needed for the
  // request below.
  md5_ = base::MD5DigestToBase16(md5_digest);
  statistics_->md5_time = BztNowMs() - started;
  stream_.clear();
  stream_.seekg(0);

  CPlx_Jvk::BztCreateFileReq request;
  request.set_pass(path_.BaseName().value());
  request.set_size(static_cast<uint32_t>(file_size_));
  // The same field takes two forms: 16 raw bytes with the store, 32 hex characters without it. The
  // SHA-1 is sent raw in both cases.
  if (use_store_)
    request.set_md5(std::string(reinterpret_cast<const char*>(md5_digest.a), 16));
  else
    request.set_md5(md5_);
  request.set_sha(sha1_);
  request.set_sha3(std::string());
  request.set_type("direct");
  request.set_appid("2");
  request.set_userpath(path_.value());
  request.set_file_type(CPlx_Jvk::BztCreateFileReq::TYPE_FILE);
  if (use_store_)
    request.set_use_qdxbztstore(true);
  if (!cloud_dir_.empty())
    request.set_cloudbztdirbuffer(cloud_dir_);
  request.set_use_channel(true);
  request.set_use_https(true);
  request.set_aeskey(key_text);
  if (encrypt_record_)
    encrypt_record_->file_size = static_cast<uint64_t>(size);
  LOG(WARNING) << "Creating server file. SHA1: " << HexUpper(sha1_) << ", MD5: " << md5_
               << ", Size: " << static_cast<uint32_t>(file_size_) << ", taskid: " << GetGuid();
  scoped_refptr<CgiTask> task = new CgiTask(request, kCmdCreateFile, "bzt_create_file");
  task->SetCompletionCallback(
      base::Bind(&BztUploadTask::OnGetUploadConfigCallback, weak_factory_.GetWeakPtr()));
  task->SetLoginSession(session_);
  // Set before scheduling, so Cancel() can reach the request from the start and the answer's reset
  // of current_ is not overwritten.
  current_ = task;
  // Holds the starting time for now; the answer's callback replaces it with the time taken.
  statistics_->config_time = BztNowMs();
  dispatcher_->ScheduleTask(task, network::CgiResultCallback());
}

// Writes an enciphered copy of path_ and returns its key as hex text, or an empty string on
// failure. stream_ serves here just to measure the file; the data runs through separate block
// files. copy_path_ stays set when the loop breaks off, which lets DoCallback() remove a partial
// copy.
std::string BztUploadTask::BztEncryprtFile() {
  const base::FilePath directory = GetUploadTmpDir();
  if (directory.empty()) {
    LOG(ERROR) << "BztUploadTask: AbsolutePath filePath failed.";
    aes_encrypt_ = false;
    return std::string();
  }
  stream_.clear();
  stream_.seekg(0, std::ios::end);
  // tellg() gives -1 on failure, which is taken as size 0 instead of turning into a huge unsigned
  // number.
  const std::streamoff end = stream_.tellg();
  const uint64_t size = end > 0 ? static_cast<uint64_t>(end) : 0;
  stream_.seekg(0);
  // Key and copy name from the secure generator, independent of each other.
  const std::string key_text = RandomHex16Upper();
  const std::string name = RandomHex16Upper();
  if (key_text.empty() || name.empty())
    return std::string();
  copy_path_ = directory.Append(name);
  BztFileUtil::BlockFile reader(path_.value(), KeyBytes(key_text), BztFileUtil::kModeRead);
  BztFileUtil::BlockFile writer(copy_path_.value(), std::string(), BztFileUtil::kModeAppend);
  // The two positions drift apart, since one counts plain bytes and the other cipher bytes: a file
  // of 200000 bytes ends with 200000 read and 200016 written.
  uint64_t read_position = 0;
  uint64_t write_position = 0;
  int error = 0;
  bool ok = true;
  while (read_position < size) {
    GrowableBuffer buffer(128);
    const uint64_t consumed = reader.ReadEncrypted(&buffer, read_position, kEncryptChunk, &error);
    // Zero bytes consumed is treated as a failure even without an error code, as read_position
    // would never reach size and the loop would not end.
    if (error != 0 || consumed == 0) {
      LOG(WARNING) << "Decrypt error1: " << error;
      ok = false;
      break;
    }
    writer.Write(&buffer, write_position, &error);
    if (error != 0) {
      LOG(WARNING) << "Decrypt error2: " << error;
      ok = false;
      break;
    }
    read_position += consumed;
    write_position += buffer.Length();
  }
  // Closed before returning, because the caller goes on to open the copy and ask for its size.
  writer.Close();
  if (!ok && encrypt_record_)
    encrypt_record_->error_code = error;
  LOG(WARNING) << "BZTLOG BztEncryprtFile: " << (ok ? 1 : 0) << ",path: " << path_.value();
  return ok ? key_text : std::string();
}

// Takes the create-file answer and chooses the next state: failed, succeeded without sending
// anything, or the first piece. All branches meet at the end, where Process() runs once.
void BztUploadTask::OnGetUploadConfigCallback(CgiTask* task, int error) {
  // Held: the end of the upload may drop the owner's last reference.
  scoped_refptr<BztUploadTask> self(this);
  current_ = nullptr;
  const int32_t result = task->response_head().errcode();
  statistics_->config_time = BztNowMs() - statistics_->config_time;
  statistics_->config_error = error;
  statistics_->config_result = result;
  LOG(WARNING) << "BZTLOG Bzt OnGetUploadConfigCallback error_code: " << error
               << ",resp->result().errcode: " << result;
  if (error != 0 || IsCanceled()) {
    // Three refusals of the server have codes of their own; another refusal such as -7, a
    // transport error or a cancelled upload gives 1.
    int32_t code = 1;
    if (result == -4200001)
      code = 401;
    else if (result == -4200010)
      code = 402;
    else if (result == -4200011)
      code = 403;
    result_code_ = code;
    set_state(STATE_FAILED);
  } else {
    statistics_->http_status = 200;
    CPlx_Jvk::BztCreateFileRsp reply;
    reply.ParseFromString(task->response_tail());
    std::shared_ptr<lumora::bzt_protocol::BztGetUploadConfigResponsePackage> config;
    // The answer is read twice: reply supplies the ids and file_exists, config the addresses and
    // the upload key. If the second reading fails, an empty package takes its place, so config is
    // not null below.
    if (!lumora::bzt_protocol::BztGetUploadConfigResponsePackage::Parse(
            task->response_tail(), result, task->response_head().message(), &config)) {
      config = std::make_shared<lumora::bzt_protocol::BztGetUploadConfigResponsePackage>();
    }
    // Fits the address to the machine's network stack. When the conversion yields nothing, the
    // server's own address is used.
    ConvertIPForLocalStack(config->ip, upload_ip_, false);
    if (upload_ip_.empty())
      upload_ip_ = config->ip;
    upload_key_ = config->key;
    // The reply's use_https is not followed: pieces go over HTTPS.
    use_https_ = true;
    ConvertIPForLocalStack(config->https_force_ip, https_ip_, false);
    if (https_ip_.empty())
      https_ip_ = config->https_force_ip;
    LOG(WARNING) << "bztup host info OnGetUploadConfigCallback upip:" << upload_ip_
                 << "   https_ip:" << https_ip_;
    // The fid is used if the caller asked for it and the server sent one; otherwise the mailid
    // identifies the file.
    file_id_ = use_fid_ && reply.has_fid() ? reply.fid() : reply.mailid();
    LOG(WARNING) << "BZTLOG Server UpLoad. FileId: " << reply.fid() << "mailid:" << reply.mailid();
    // The upload key authorises pieces of this file: the statistics line,
    // which is stored and reported, keeps its field empty.
    statistics_->key_text.clear();
    statistics_->mailid = reply.mailid();
    statistics_->upload_ip = config->ip;
    statistics_->offset_moved = 1;
    // Rounded up, so a short last piece counts: 393316 bytes / 131072 is a little over 3 and gives
    // 4.
    statistics_->piece_count = static_cast<uint64_t>(
        std::ceil(static_cast<double>(file_size_) / static_cast<double>(kPieceSize)));
    // Reported here because the record needs the file id, which is first known now. It also exists
    // when enciphering failed, and then carries the error code.
    if (encrypt_record_) {
      encrypt_record_->file_id = file_id_;
      encrypt_record_->uin = GetUin();
      ReportBztEncryptInfo(encrypt_record_);
    }
    if (reply.file_exists()) {
      LOG(WARNING) << "BZTLOG Server file has already existed. FileId: " << file_id_;
      statistics_->already_stored = 1;
      set_state(STATE_SUCCEEDED);
    } else {
      LOG(WARNING) << "BZTLOG Create server file succeeded. FileId: " << file_id_
                   << ", UploadIP: " << reply.ip() << ", taskid: " << GetGuid();
      // An empty file has nothing to send and succeeds once it is registered.
      set_state(file_size_ != 0 ? static_cast<int32_t>(STATE_PIECE)
                                : static_cast<int32_t>(STATE_SUCCEEDED));
    }
  }
  // A starting time until OnUploadFilePieceCallback() turns it into the length of the piece phase.
  statistics_->piece_phase = BztNowMs();
  statistics_->reserved = 0;
  Process();
}

// Sends the piece that starts at offset_ and moves offset_ to its end before the answer is in. One
// piece is out at a time; the next call comes from that piece's answer.
void BztUploadTask::UploadFilePiece() {
  if (IsCanceled()) {
    Fail(1);
    return;
  }
  // For 262145 bytes, which make 3 pieces, the limit is 2 * 3 + 8 = 14. Pieces are counted as they
  // are sent, so repeats use it up too.
  if (pieces_sent_ >= piece_limit_) {
    LOG(ERROR) << "BztUploadTask: server kept asking after " << pieces_sent_
               << " pieces, giving up";
    Fail(1);
    return;
  }
  auto piece = std::make_shared<lumora::bzt_protocol::BztUploadRequestPackage>();
  piece->upload_key = upload_key_;
  piece->file_sha1 = sha1_;
  piece->file_size = file_size_;
  piece->offset = offset_;
  piece->upload_ip = upload_ip_;
  piece->use_https = use_https_;
  piece->https_ip = https_ip_;
  if (!progress_.is_null())
    progress_.Run(file_id_, offset_, file_size_);
  // With 393316 bytes and offset_ at 393216, the last piece has 100. An offset equal to the size
  // gives an empty piece, which is allowed; the subtraction cannot wrap because larger offsets are
  // refused when the answer arrives.
  const uint64_t length = offset_ + kPieceSize <= file_size_ ? kPieceSize : file_size_ - offset_;
  // Reading or hashing up to the end may have left flags set, and seekg() does nothing on a failed
  // stream.
  stream_.clear();
  stream_.seekg(static_cast<std::streamoff>(offset_));
  // Moved after piece->offset was taken. Until the answer comes, offset_ is the end of the piece
  // in flight; the progress sum and the check for skipped data both count on that.
  offset_ += length;
  piece->data.assign(length, '\0');
  if (length > 0)
    stream_.read(&piece->data[0], static_cast<std::streamsize>(length));
  // Catches a file that became shorter after it was hashed. An empty piece is left out because
  // nothing was read for it, and gcount() would still hold the previous read's count.
  if (static_cast<uint64_t>(stream_.gcount()) != length && length > 0) {
    LOG(ERROR) << "BztUploadTask: short read at " << piece->offset;
    Fail(1);
    return;
  }
  scoped_refptr<BztUploadPieceTask> task = new BztUploadPieceTask(
      piece, piece_dispatcher_,
      base::Bind(&BztUploadTask::OnUploadFilePieceCallback, weak_factory_.GetWeakPtr()),
      base::Bind(&BztUploadTask::OnUploadFilePieceProgress, weak_factory_.GetWeakPtr()));
  task->set_statistics(statistics_);
  // current_ and the count are set before Start(), so they are right for whatever Start() sets
  // off.
  current_ = task;
  ++pieces_sent_;
  task->Start();
}

// Acts on the server's verdict: 1 ends the upload, 0 goes on at next_offset, and other values fail
// it. The failing branch sets no code, so DoCallback() reports 1.
void BztUploadTask::OnUploadFilePieceCallback(int32_t result, int64_t next_offset) {
  // Held: the end of the upload may drop the owner's last reference.
  scoped_refptr<BztUploadTask> self(this);
  LOG(WARNING) << "OnUploadFilePieceCallback result:" << result << ";offset:" << next_offset;
  if (result == 1) {
    if (!continued_)
      statistics_->already_stored = 1;
    statistics_->piece_phase = BztNowMs() - statistics_->piece_phase;
    // The server may complete a file before all its pieces were sent, so the progress is brought
    // to the full size here.
    if (!progress_.is_null())
      progress_.Run(file_id_, file_size_, file_size_);
    set_state(STATE_SUCCEEDED);
  } else if (result == 0) {
    continued_ = true;
    if (next_offset < 0 || static_cast<uint64_t>(next_offset) > file_size_) {
      // An offset the file does not have: nothing sensible can follow.
      LOG(ERROR) << "BztUploadTask: server asked for offset " << next_offset
                 << " of a file of " << file_size_ << " bytes";
      statistics_->piece_phase = BztNowMs() - statistics_->piece_phase;
      Fail(1);
      return;
    }
    // Notes that the server jumped past what was sent: after a piece ending at 131072, a next
    // offset of 262144 sets 2. Going back to an earlier offset leaves the value alone.
    if (offset_ < static_cast<uint64_t>(next_offset))
      statistics_->offset_moved = 2;
    offset_ = static_cast<uint64_t>(next_offset);
    set_state(STATE_PIECE);
  } else {
    statistics_->piece_phase = BztNowMs() - statistics_->piece_phase;
    set_state(STATE_FAILED);
  }
  Process();
}

void BztUploadTask::OnUploadFilePieceProgress(const std::string& text, int64_t now, int64_t total) {
  LOG(INFO) << "OnUploadFilePieceProgress fileid:" << text << ";ulnow:" << now
            << ";ultotal:" << total;
  // Turns one request's progress into the file's: offset_ is the piece's end, so the bytes still
  // to send are taken off it. The request is longer than its data, so the first piece can start
  // below zero: with a request of 131500 bytes, 0 + 131072 - 131500 = -428, reported as 0.
  const int64_t done = now + static_cast<int64_t>(offset_) - total;
  if (!progress_.is_null())
    progress_.Run(file_id_, static_cast<uint64_t>(std::max<int64_t>(done, 0)), file_size_);
}

// Ends the upload for every outcome. The caller hears the result first; the copy, the piece in
// flight and the stream are dealt with after that, and the statistics line comes last, when its
// fields are filled.
void BztUploadTask::DoCallback(bool success) {
  int32_t code = success ? 0 : result_code_;
  if (!success && code == 0)
    code = 1;
  result_code_ = code;
  // Moved to a local and reset before it runs, so the result is delivered once even if the
  // callback leads back here. Resetting progress_ stops progress reports after the end.
  DoneCallback done = done_;
  done_.Reset();
  progress_.Reset();
  if (!done.is_null())
    done.Run(code, file_id_, md5_);
  LOG(WARNING) << "DoCallback finish error_code:" << code << ";fileid:" << file_id_;
  // The copy goes after success and failure alike; the original file is not touched.
  if (!copy_path_.empty())
    BztFileUtil::RemoveFile(copy_path_.value());
  current_ = nullptr;
  // A piece still in flight (a stop landing in its answer) ends here.
  piece_dispatcher_->Close();
  if (stream_.is_open())
    stream_.close();
  const BztDownloadStatistics::Device device = BztDownloadStatistics::CurrentDevice();
  statistics_->device_model = device.device_model;
  statistics_->manufacturer = device.manufacturer;
  statistics_->platform = device.platform;
  statistics_->os_version = device.os_version;
  statistics_->end_time = BztNowMs();
  // Taken before both times are cut to seconds: 10900 and 12100 ms give a duration of 1200 ms,
  // while the line shows 10 and 12.
  statistics_->total_duration = statistics_->end_time - statistics_->start_time;
  statistics_->start_time /= 1000;
  statistics_->end_time /= 1000;
  statistics_->net_type = device.net_type;
  QdxOssUtil::LogOfflineOSS(80000167, "upload", statistics_->Line());
}

}  // namespace protocol
}  // namespace conversation
