// The port transport between this program and the main client.
//
// A port is a Unix-domain stream socket named by a port name inside one
// per-user socket folder:
//
//   $XDG_RUNTIME_DIR/lumora-ipc/<name>     (or /tmp/lumora-ipc-<uid>/<name>)
//
// The folder is created with mode 0700 and trusted only while this user owns
// it and nobody else may write to it. A port name is a plain file name short
// enough for a socket path.
//
// A port message travels as one frame on a connection:
//
//   "LPM1" | message id u32 LE | reply-port name length u16 LE | name
//          | component count u32 LE | { component length u32 LE | bytes }*
//
// A sender connects, writes its frame and closes within a deadline. Every
// accepted connection is checked with SO_PEERCRED; a peer of another user is
// closed without reading.
//
//   ipc::PortMessage message;
//   message.reply_port = local_port->name();
//   message.components.push_back(package_bytes);
//   std::string error;
//   if (!ipc::SendPortMessage("main-port", message, ipc::kSendDeadline, &error))
//     LOG(ERROR) << error;
//
// Threading: the free functions may be called from any thread; a FrameReader
// and a LocalPort belong to one thread at a time.

#ifndef UTILS_IPC_PORT_TRANSPORT_H_
#define UTILS_IPC_PORT_TRANSPORT_H_

#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "base/time/time.h"

namespace ipc {

constexpr char kFrameMagic[] = "LPM1";
constexpr size_t kFrameMagicSize = 4;
constexpr uint64_t kMaxFrameSize = 64 * 1024 * 1024;
// Messages carry one component, or two with a notification's meta.
constexpr uint32_t kMaxFrameComponents = 16;
constexpr uint32_t kSendMessageId = 1;
constexpr base::TimeDelta kSendDeadline = base::TimeDelta::FromSeconds(3);
// sun_path holds 108 bytes including the terminating zero.
constexpr size_t kMaxSocketPathBytes = 107;

struct PortMessage {
  PortMessage();
  ~PortMessage();
  PortMessage(const PortMessage&);
  PortMessage(PortMessage&&) noexcept;
  PortMessage& operator=(const PortMessage&);
  PortMessage& operator=(PortMessage&&) noexcept;

  uint32_t message_id = kSendMessageId;
  std::string reply_port;
  std::vector<std::string> components;
};

// The bytes of one frame. False when the reply port name does not fit its
// 16-bit length field.
bool EncodeFrame(const PortMessage& message, std::string* frame);

// Cuts the byte stream of one connection into frames. A bad magic, a frame
// announced over kMaxFrameSize or with more than kMaxFrameComponents
// components is an error after which the connection must be closed; both
// are checked from the announced counts and lengths, before the bytes
// arrive.
class FrameReader final {
 public:
  FrameReader();
  ~FrameReader();

  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // Appends |size| bytes and moves every frame they complete to |frames|.
  // False, with |error| set, when the stream is not a valid frame sequence.
  bool Feed(const char* data, size_t size, std::vector<PortMessage>* frames,
            std::string* error);

  size_t pending_bytes() const { return buffer_.size() - consumed_; }

 private:
  enum class Stage { kHead, kName, kCount, kComponentLength, kComponentData, kDone };

  bool Step(PortMessage* frame, bool* complete, std::string* error);
  bool Need(size_t n) const { return buffer_.size() - pos_ >= n; }
  uint32_t ReadU32(size_t at) const;
  void StartFrame();

  std::string buffer_;
  size_t consumed_ = 0;  // bytes of whole frames already handed out
  size_t pos_ = 0;       // parse cursor
  Stage stage_ = Stage::kHead;
  uint64_t frame_size_ = 0;
  uint32_t name_length_ = 0;
  uint32_t component_count_ = 0;
  uint32_t component_length_ = 0;
  PortMessage current_;
};

// The socket folder of this user: $XDG_RUNTIME_DIR/lumora-ipc, or
// /tmp/lumora-ipc-<uid> without XDG_RUNTIME_DIR.
std::string SocketFolderPath();

// Creates the socket folder (mode 0700) when missing and checks that it is a
// directory (not a link) owned by this user and writable by nobody else.
bool EnsureSocketFolder(std::string* folder, std::string* error);

// Checks |name| and the folder and gives the port's socket path.
bool PortPath(const std::string& name, std::string* path, std::string* error);

// The socket file behind a port, told apart from one made later under the
// same name.
struct PortFileId {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t changed_ns = 0;

  bool operator==(const PortFileId& other) const {
    return device == other.device && inode == other.inode && changed_ns == other.changed_ns;
  }
  bool operator!=(const PortFileId& other) const { return !(*this == other); }
};

// What a send found.
enum class SendStatus {
  kSent,
  // Nothing listens under the name: no socket, or one that refused.
  kNoPort,
  // The port is there but the frame did not go through before the deadline
  // or the write failed.
  kFailed,
};

struct SendOutcome {
  SendStatus status = SendStatus::kFailed;
  // The socket file that was tried; its inode is 0 when there was none.
  PortFileId port_file;
  // True when that socket refused the connection: nobody listens on it.
  bool refused = false;
};

// An open connection to a port.
class PortConnection final {
 public:
  PortConnection();
  ~PortConnection();
  PortConnection(PortConnection&& other) noexcept;
  PortConnection& operator=(PortConnection&& other) noexcept;

  // Connects to the port |name|: its socket must exist and accept a
  // connection before |deadline|. |outcome|, when given, receives the
  // socket file tried and whether it refused.
  static PortConnection Connect(const std::string& name,
                                base::TimeTicks deadline,
                                std::string* error,
                                SendOutcome* outcome = nullptr);
  // The same for a socket path already checked with PortPath().
  static PortConnection ConnectToPath(const std::string& path,
                                      base::TimeTicks deadline,
                                      std::string* error,
                                      SendOutcome* outcome = nullptr);

  bool is_valid() const { return fd_ >= 0; }
  // Writes all of |bytes| before |deadline|.
  bool WriteAll(const std::string& bytes, base::TimeTicks deadline, std::string* error);
  void Close();

 private:
  explicit PortConnection(int fd);
  // connect() on this socket, waiting until |deadline| for room in the
  // port's backlog; 0 or -1 with errno set.
  int ConnectWhenThereIsRoom(const sockaddr* address, socklen_t size, base::TimeTicks deadline);

  int fd_ = -1;
};

// Looks the port |name| up anew, writes one frame and closes, all within
// |deadline| from now. |outcome|, when given, tells why a send failed.
bool SendPortMessage(const std::string& name,
                     const PortMessage& message,
                     base::TimeDelta deadline,
                     std::string* error,
                     SendOutcome* outcome = nullptr);

// SendPortMessage() for a socket path already checked with PortPath().
bool SendPortMessageToPath(const std::string& path,
                           const PortMessage& message,
                           base::TimeDelta deadline,
                           std::string* error,
                           SendOutcome* outcome = nullptr);

// The socket file at |path| when it is a socket.
bool LookUpPortFile(const std::string& path, PortFileId* id);

// Whether the process at the other end of the connected socket |fd| runs as
// this user. |pid| and |uid| receive its credentials when they can be read.
bool PeerIsSameUser(int fd, pid_t* pid, uid_t* uid, std::string* error);

// A listening port of this program, named "zuv-<pid>-<8 hex digits>". Its
// socket file is removed when the port is destroyed and at process exit.
class LocalPort final {
 public:
  static std::unique_ptr<LocalPort> Create(std::string* error);
  // A port under a given name; for tests and tools.
  static std::unique_ptr<LocalPort> CreateNamed(const std::string& name, std::string* error);
  ~LocalPort();

  LocalPort(const LocalPort&) = delete;
  LocalPort& operator=(const LocalPort&) = delete;

  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }
  // The listening socket, non-blocking.
  int fd() const { return fd_; }

 private:
  LocalPort(std::string name, std::string path, int fd);

  std::string name_;
  std::string path_;
  int fd_;
};

}  // namespace ipc

#endif  // UTILS_IPC_PORT_TRANSPORT_H_
