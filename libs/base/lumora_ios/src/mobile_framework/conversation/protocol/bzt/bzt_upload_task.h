// BztUploadTask uploads one local file through the service's piece upload:
// it hashes the file (SHA-1, MD5), optionally enciphers a copy, registers
// the file with the CGI "bzt_create_file" (command 22) and sends it in
// pieces of 128 KiB, one at a time, each reply naming the offset the
// server wants next.
//
//   scoped_refptr<BztUploadTask> task = new BztUploadTask(
//       session, path, cloud_dir, dispatcher, done, progress, /*use_fid=*/false);
//   task->set_use_store(true);
//   task->set_aes_encrypt(true);
//   task->Start();
//
// Result codes: 0; 401, 402, 403 for the create-file CGI's refusals; 1 for
// every other failure. A server's next offset beyond the file fails the
// upload, and so does a run of more pieces than twice the file's count
// plus a few: a server repeating an offset cannot keep the client busy.
//
// Ownership: its requests hold it weakly, so the owner's last reference
// deletes it mid-upload; the piece's own dispatcher ends what is still in
// flight then, and also when the upload ends.
//
// Threading: client thread 7 only; callbacks run synchronously there.

#ifndef CONVERSATION_PROTOCOL_BZT_BZT_UPLOAD_TASK_H_
#define CONVERSATION_PROTOCOL_BZT_BZT_UPLOAD_TASK_H_

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/files/file_path.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "conversation/protocol/bzt/bzt_packages.h"
#include "conversation/protocol/bzt/bzt_transfer_helpers.h"
#include "protocol/task/http_cgi_task_dispatcher.h"
#include "protocol/task/lumora_protocol_task.h"
#include "protocol/task/simple_protocol_task2.h"

namespace conversation {
namespace protocol {

// The statistics of one piece upload, in the order of its line.
struct BztUploadStatistics {
  int32_t version = 1;
  std::string device_model;
  std::string manufacturer;
  std::string platform;
  std::string os_version;
  int32_t preparation_result = 0;
  uint64_t start_time = 0;
  uint64_t end_time = 0;
  uint64_t total_duration = 0;
  uint32_t net_type = 0;
  std::string file_extension;
  uint64_t file_size = 0;
  uint64_t sha1_time = 0;
  uint64_t md5_time = 0;
  uint64_t config_time = 0;
  int32_t config_error = 0;
  int32_t config_result = 0;
  std::string key_text;
  std::string mailid;
  std::string upload_ip;
  int32_t already_stored = 0;
  int32_t http_status = 0;
  int32_t piece_result = 0;
  uint32_t offset_moved = 1;
  uint64_t piece_count = 0;
  uint64_t piece_size = 131072;
  uint64_t piece_phase = 0;
  uint32_t reserved = 0;
  int32_t piece_transport_error = 0;

  std::string Line() const;
};

class BztUploadTask final : public LumoraProtocolTask {
 public:
  using DoneCallback = base::Callback<void(int32_t, const std::string&, const std::string&)>;
  using ProgressCallback = base::Callback<void(const std::string&, uint64_t, uint64_t)>;
  using CgiTask = ::protocol::SimpleProtocolTask2<::protocol::SimpleProtocolTask2CallbackTraitsDefault>;

  enum UploadState {
    STATE_GET_CONFIG = 8,
    STATE_PIECE = 9,
  };

  static constexpr int32_t kCmdCreateFile = 22;
  static constexpr uint64_t kPieceSize = 131072;
  // Pieces beyond twice the file's count plus this many end the upload.
  static constexpr uint64_t kExtraPieces = 8;

  BztUploadTask(scoped_refptr<TaskLoginSession> session,
                const base::FilePath& path,
                const std::string& cloud_dir,
                scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher,
                const DoneCallback& done,
                const ProgressCallback& progress,
                bool use_fid);

  void set_aes_encrypt(bool encrypt) { aes_encrypt_ = encrypt; }
  void set_use_store(bool use) { use_store_ = use; }
  const base::FilePath& path() const { return path_; }

  // ProtocolTask:
  void Cancel() override;
  void DoCommand() override;
  void Process() override;
  void DoCallback(bool success) override;

  // For tests.
  const BztUploadStatistics& statistics() const { return *statistics_; }
  bool aes_encrypt() const { return aes_encrypt_; }
  uint64_t pieces_sent() const { return pieces_sent_; }

 private:
  ~BztUploadTask() override;

  void Fail(int32_t code);
  void DoGetUploadConfig();
  std::string BztEncryprtFile();
  void OnGetUploadConfigCallback(CgiTask* task, int error);
  void UploadFilePiece();
  void OnUploadFilePieceCallback(int32_t result, int64_t next_offset);
  void OnUploadFilePieceProgress(const std::string& text, int64_t now, int64_t total);

  base::FilePath path_;
  base::FilePath copy_path_;
  bool aes_encrypt_ = false;
  std::string cloud_dir_;
  std::ifstream stream_;
  std::string file_id_;
  std::string md5_;
  bool use_store_ = false;
  const bool use_fid_;
  bool continued_ = false;
  std::string upload_key_;
  std::string sha1_;
  uint64_t file_size_ = 0;
  uint64_t offset_ = 0;
  std::string upload_ip_;
  bool use_https_ = true;
  std::string https_ip_;
  scoped_refptr<network::HttpCgiTaskDispatcher> dispatcher_;
  scoped_refptr<network::HttpCgiTaskDispatcher> piece_dispatcher_;
  DoneCallback done_;
  ProgressCallback progress_;
  scoped_refptr<ProtocolTask> current_;
  std::shared_ptr<BztUploadStatistics> statistics_;
  std::shared_ptr<BztEncryptInfoRecord> encrypt_record_;
  uint64_t pieces_sent_ = 0;
  uint64_t piece_limit_ = 0;
  int32_t result_code_ = 0;
  scoped_refptr<TaskLoginSession> session_;
  base::WeakPtrFactory<BztUploadTask> weak_factory_{this};
};

}  // namespace protocol
}  // namespace conversation

#endif  // CONVERSATION_PROTOCOL_BZT_BZT_UPLOAD_TASK_H_
