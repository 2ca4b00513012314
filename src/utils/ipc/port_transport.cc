#include "utils/ipc/port_transport.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/posix/eintr_wrapper.h"
#include "base/rand_util.h"
#include "base/strings/stringprintf.h"

namespace ipc {

namespace {

constexpr size_t kFrameHeadSize = 10;  // magic, message id, name length
constexpr int kListenBacklog = 64;

std::string ErrnoText(int err) {
  return std::string(strerror(err));
}

// The program never changes its user.
uid_t OwnUid() {
  static const uid_t uid = geteuid();
  return uid;
}

void PutU32(std::string* out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out->push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Sets the socket's send timeout to what is left until |deadline|; false
// when nothing is left.
bool SetSendTimeout(int fd, base::TimeTicks deadline) {
  const base::TimeDelta left = deadline - base::TimeTicks::Now();
  if (left <= base::TimeDelta())
    return false;
  const int64_t micros = std::max<int64_t>(left.InMicroseconds(), 1);
  timeval tv;
  tv.tv_sec = static_cast<time_t>(micros / 1000000);
  tv.tv_usec = static_cast<suseconds_t>(micros % 1000000);
  return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) == 0;
}

PortFileId FileIdOf(const struct stat& st) {
  PortFileId id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return id;
}

bool FillSocketAddress(const std::string& path, sockaddr_un* address) {
  if (path.size() > kMaxSocketPathBytes)
    return false;
  memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  memcpy(address->sun_path, path.data(), path.size());
  return true;
}

// Socket files of this process's local ports, removed at exit.
class LocalPortFiles final {
 public:
  static LocalPortFiles& Get() {
    static LocalPortFiles* files = new LocalPortFiles();  // used at exit
    return *files;
  }

  void Add(const std::string& path, ino_t inode) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!registered_) {
      registered_ = true;
      atexit(&LocalPortFiles::RemoveAllAtExit);
    }
    if (owner_pid_ != getpid()) {
      // In a forked child: what the parent registered is not ours.
      files_.clear();
      owner_pid_ = getpid();
    }
    files_.emplace_back(path, inode);
  }

  // Removes the file only when it is still the socket we made.
  void Remove(const std::string& path) {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = files_.begin(); it != files_.end(); ++it) {
      if (it->first == path) {
        UnlinkIfOurs(it->first, it->second);
        files_.erase(it);
        return;
      }
    }
  }

 private:
  static void RemoveAllAtExit() {
    LocalPortFiles& self = Get();
    std::lock_guard<std::mutex> hold(self.lock_);
    // A forked child that exits inherited the list but not the ports: they
    // still belong to the parent.
    if (getpid() == self.owner_pid_) {
      for (const auto& file : self.files_)
        UnlinkIfOurs(file.first, file.second);
    }
    self.files_.clear();
  }

  static void UnlinkIfOurs(const std::string& path, ino_t inode) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && st.st_ino == inode && S_ISSOCK(st.st_mode))
      unlink(path.c_str());
  }

  std::mutex lock_;
  bool registered_ = false;
  pid_t owner_pid_ = getpid();
  std::vector<std::pair<std::string, ino_t>> files_;
};

bool CheckSocketFolder(const std::string& folder, std::string* error) {
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0) {
    *error = "socket folder " + folder + ": " + ErrnoText(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = "socket folder " + folder + " is not a directory";
    return false;
  }
  if (st.st_uid != OwnUid()) {
    *error = base::StringPrintf("socket folder %s is owned by uid %u, not by us (uid %u)",
                                folder.c_str(), static_cast<unsigned>(st.st_uid),
                                static_cast<unsigned>(OwnUid()));
    return false;
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    *error = base::StringPrintf("socket folder %s is group- or world-writable (mode %o)",
                                folder.c_str(), static_cast<unsigned>(st.st_mode & 07777));
    return false;
  }
  return true;
}

bool CheckPortName(const std::string& name, const std::string& folder, std::string* error) {
  if (name.empty()) {
    *error = "empty port name";
    return false;
  }
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
      name == "." || name == "..") {
    *error = "port name \"" + name + "\" is not a plain file name";
    return false;
  }
  if (folder.size() + 1 + name.size() > kMaxSocketPathBytes) {
    *error = "port name \"" + name + "\" is too long for a socket path";
    return false;
  }
  return true;
}

}  // namespace

PortMessage::PortMessage() = default;
PortMessage::~PortMessage() = default;
PortMessage::PortMessage(const PortMessage&) = default;
PortMessage::PortMessage(PortMessage&&) noexcept = default;
PortMessage& PortMessage::operator=(const PortMessage&) = default;
PortMessage& PortMessage::operator=(PortMessage&&) noexcept = default;

bool EncodeFrame(const PortMessage& message, std::string* frame) {
  if (message.reply_port.size() > 0xFFFF)
    return false;
  size_t size = kFrameHeadSize + message.reply_port.size() + 4;
  for (const std::string& component : message.components)
    size += 4 + component.size();
  frame->clear();
  frame->reserve(size);
  frame->append(kFrameMagic, kFrameMagicSize);
  PutU32(frame, message.message_id);
  const uint16_t name_length = static_cast<uint16_t>(message.reply_port.size());
  frame->push_back(static_cast<char>(name_length & 0xFF));
  frame->push_back(static_cast<char>(name_length >> 8));
  frame->append(message.reply_port);
  PutU32(frame, static_cast<uint32_t>(message.components.size()));
  for (const std::string& component : message.components) {
    PutU32(frame, static_cast<uint32_t>(component.size()));
    frame->append(component);
  }
  return true;
}

FrameReader::FrameReader() = default;
FrameReader::~FrameReader() = default;

void FrameReader::StartFrame() {
  stage_ = Stage::kHead;
  frame_size_ = 0;
  name_length_ = 0;
  component_count_ = 0;
  component_length_ = 0;
  current_ = PortMessage();
}

uint32_t FrameReader::ReadU32(size_t at) const {
  const auto* p = reinterpret_cast<const unsigned char*>(buffer_.data() + at);
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool FrameReader::Feed(const char* data,
                       size_t size,
                       std::vector<PortMessage>* frames,
                       std::string* error) {
  // Drop the bytes of frames already handed out before growing the buffer.
  if (consumed_ > 0) {
    buffer_.erase(0, consumed_);
    pos_ -= consumed_;
    consumed_ = 0;
  }
  buffer_.append(data, size);
  while (true) {
    PortMessage frame;
    bool complete = false;
    if (!Step(&frame, &complete, error))
      return false;
    if (!complete)
      return true;
    frames->push_back(std::move(frame));
  }
}

bool FrameReader::Step(PortMessage* frame, bool* complete, std::string* error) {
  auto check_size = [error](uint64_t at_least) {
    if (at_least <= kMaxFrameSize)
      return true;
    *error = base::StringPrintf("frame of at least %llu bytes is over the %llu-byte limit",
                                static_cast<unsigned long long>(at_least),
                                static_cast<unsigned long long>(kMaxFrameSize));
    return false;
  };

  while (true) {
    switch (stage_) {
      case Stage::kHead: {
        const size_t have = std::min(buffer_.size() - pos_, kFrameMagicSize);
        if (buffer_.compare(pos_, have, kFrameMagic, have) != 0) {
          *error = "bad magic";
          return false;
        }
        if (!Need(kFrameHeadSize))
          return true;
        current_.message_id = ReadU32(pos_ + 4);
        name_length_ = static_cast<uint8_t>(buffer_[pos_ + 8]) |
                       static_cast<uint32_t>(static_cast<uint8_t>(buffer_[pos_ + 9])) << 8;
        pos_ += kFrameHeadSize;
        frame_size_ = kFrameHeadSize;
        if (!check_size(frame_size_ + name_length_ + 4))
          return false;
        stage_ = Stage::kName;
        break;
      }
      case Stage::kName:
        if (!Need(name_length_))
          return true;
        current_.reply_port.assign(buffer_, pos_, name_length_);
        pos_ += name_length_;
        frame_size_ += name_length_;
        stage_ = Stage::kCount;
        break;
      case Stage::kCount:
        if (!Need(4))
          return true;
        component_count_ = ReadU32(pos_);
        pos_ += 4;
        frame_size_ += 4;
        if (component_count_ > kMaxFrameComponents) {
          *error = base::StringPrintf("frame of %u components is over the limit of %u",
                                      component_count_, kMaxFrameComponents);
          return false;
        }
        if (!check_size(frame_size_ + 4ull * component_count_))
          return false;
        stage_ = component_count_ ? Stage::kComponentLength : Stage::kDone;
        break;
      case Stage::kComponentLength: {
        if (!Need(4))
          return true;
        component_length_ = ReadU32(pos_);
        pos_ += 4;
        frame_size_ += 4ull + component_length_;
        const uint64_t still_to_come = component_count_ - current_.components.size() - 1;
        if (!check_size(frame_size_ + 4 * still_to_come))
          return false;
        stage_ = Stage::kComponentData;
        break;
      }
      case Stage::kComponentData:
        if (!Need(component_length_))
          return true;
        current_.components.emplace_back(buffer_, pos_, component_length_);
        pos_ += component_length_;
        stage_ = current_.components.size() == component_count_ ? Stage::kDone
                                                                 : Stage::kComponentLength;
        break;
      case Stage::kDone:
        *frame = std::move(current_);
        *complete = true;
        consumed_ = pos_;
        StartFrame();
        return true;
    }
  }
}

std::string SocketFolderPath() {
  const char* runtime_dir = getenv("XDG_RUNTIME_DIR");
  if (runtime_dir && *runtime_dir)
    return std::string(runtime_dir) + "/lumora-ipc";
  return base::StringPrintf("/tmp/lumora-ipc-%u", static_cast<unsigned>(geteuid()));
}

bool EnsureSocketFolder(std::string* folder, std::string* error) {
  *folder = SocketFolderPath();
  if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot create socket folder " + *folder + ": " + ErrnoText(errno);
    return false;
  }
  return CheckSocketFolder(*folder, error);
}

bool PortPath(const std::string& name, std::string* path, std::string* error) {
  const std::string folder = SocketFolderPath();
  if (!CheckPortName(name, folder, error) || !CheckSocketFolder(folder, error))
    return false;
  *path = folder + "/" + name;
  return true;
}

PortConnection::PortConnection() = default;

PortConnection::PortConnection(int fd) : fd_(fd) {}

PortConnection::~PortConnection() {
  Close();
}

PortConnection::PortConnection(PortConnection&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

PortConnection& PortConnection::operator=(PortConnection&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void PortConnection::Close() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

PortConnection PortConnection::Connect(const std::string& name,
                                       base::TimeTicks deadline,
                                       std::string* error,
                                       SendOutcome* outcome) {
  std::string path;
  if (!PortPath(name, &path, error)) {
    if (outcome) {
      *outcome = SendOutcome();
      outcome->status = SendStatus::kNoPort;
    }
    return PortConnection();
  }
  return ConnectToPath(path, deadline, error, outcome);
}

PortConnection PortConnection::ConnectToPath(const std::string& path,
                                             base::TimeTicks deadline,
                                             std::string* error,
                                             SendOutcome* outcome) {
  SendOutcome ignored;
  if (!outcome)
    outcome = &ignored;
  *outcome = SendOutcome();
  outcome->status = SendStatus::kNoPort;
  sockaddr_un address;
  if (!FillSocketAddress(path, &address)) {
    *error = "socket path too long: " + path;
    return PortConnection();
  }
  PortConnection connection(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!connection.is_valid()) {
    *error = "socket: " + ErrnoText(errno);
    return PortConnection();
  }
  const sockaddr* target = reinterpret_cast<const sockaddr*>(&address);
  int result = HANDLE_EINTR(connect(connection.fd_, target, sizeof(address)));
  if (result != 0 && errno == EAGAIN)
    result = connection.ConnectWhenThereIsRoom(target, sizeof(address), deadline);
  if (result == 0) {
    outcome->status = SendStatus::kFailed;  // until the frame is written
    return connection;
  }
  const int err = errno;
  if (err == ENOENT) {
    *error = "no port at " + path;
    return PortConnection();
  }
  struct stat st;
  if (err == ECONNREFUSED && lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      *error = path + " is not a socket";
      return PortConnection();
    }
    // Nobody listens on this socket file.
    outcome->port_file = FileIdOf(st);
    outcome->refused = true;
  }
  *error = "connect to " + path + " failed: " +
           (err == EAGAIN ? std::string("timed out") : ErrnoText(err));
  // A busy port that did not take the connection in time is still there.
  if (err == EAGAIN)
    outcome->status = SendStatus::kFailed;
  return PortConnection();
}

int PortConnection::ConnectWhenThereIsRoom(const sockaddr* address,
                                           socklen_t size,
                                           base::TimeTicks deadline) {
  // A blocking connect waits for room in the backlog, at most for the send
  // timeout.
  const int flags = fcntl(fd_, F_GETFL);
  if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return -1;
  int result = -1;
  errno = EAGAIN;
  while (SetSendTimeout(fd_, deadline)) {
    result = connect(fd_, address, size);
    if (result == 0 || errno != EINTR)
      break;
  }
  return result;
}

bool PortConnection::WriteAll(const std::string& bytes,
                              base::TimeTicks deadline,
                              std::string* error) {
  if (!is_valid()) {
    *error = "not connected";
    return false;
  }
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = send(fd_, bytes.data() + written, bytes.size() - written,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      *error = "write failed: " + ErrnoText(errno);
      return false;
    }
    // The peer's buffer is full: wait for room until the deadline.
    const base::TimeDelta left = deadline - base::TimeTicks::Now();
    if (left <= base::TimeDelta()) {
      *error = base::StringPrintf("deadline passed with %zu of %zu bytes written", written,
                                  bytes.size());
      return false;
    }
    pollfd ready = {fd_, POLLOUT, 0};
    poll(&ready, 1, static_cast<int>(std::max<int64_t>(left.InMillisecondsRoundedUp(), 1)));
  }
  return true;
}

bool SendPortMessage(const std::string& name,
                     const PortMessage& message,
                     base::TimeDelta deadline,
                     std::string* error,
                     SendOutcome* outcome) {
  std::string path;
  if (!PortPath(name, &path, error)) {
    if (outcome) {
      *outcome = SendOutcome();
      outcome->status = SendStatus::kNoPort;
    }
    return false;
  }
  return SendPortMessageToPath(path, message, deadline, error, outcome);
}

bool SendPortMessageToPath(const std::string& path,
                           const PortMessage& message,
                           base::TimeDelta deadline,
                           std::string* error,
                           SendOutcome* outcome) {
  SendOutcome ignored;
  if (!outcome)
    outcome = &ignored;
  const base::TimeTicks end = base::TimeTicks::Now() + deadline;
  std::string frame;
  if (!EncodeFrame(message, &frame)) {
    *outcome = SendOutcome();
    *error = "reply port name too long";
    return false;
  }
  PortConnection connection = PortConnection::ConnectToPath(path, end, error, outcome);
  if (!connection.is_valid())
    return false;
  if (!connection.WriteAll(frame, end, error))
    return false;
  outcome->status = SendStatus::kSent;
  return true;
}

bool LookUpPortFile(const std::string& path, PortFileId* id) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
    return false;
  *id = FileIdOf(st);
  return true;
}

bool PeerIsSameUser(int fd, pid_t* pid, uid_t* uid, std::string* error) {
  ucred credentials;
  socklen_t length = sizeof(credentials);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof(credentials)) {
    *error = "cannot read peer credentials: " + ErrnoText(errno);
    return false;
  }
  *pid = credentials.pid;
  *uid = credentials.uid;
  if (credentials.uid != OwnUid()) {
    *error = base::StringPrintf("peer pid %d runs as uid %u, we are uid %u",
                                static_cast<int>(credentials.pid),
                                static_cast<unsigned>(credentials.uid),
                                static_cast<unsigned>(OwnUid()));
    return false;
  }
  return true;
}

LocalPort::LocalPort(std::string name, std::string path, int fd)
    : name_(std::move(name)), path_(std::move(path)), fd_(fd) {}

LocalPort::~LocalPort() {
  close(fd_);
  LocalPortFiles::Get().Remove(path_);
}

std::unique_ptr<LocalPort> LocalPort::Create(std::string* error) {
  const std::string name = base::StringPrintf(
      "zuv-%d-%08x", static_cast<int>(getpid()),
      static_cast<unsigned>(base::RandUint64() & 0xFFFFFFFFu));
  return CreateNamed(name, error);
}

std::unique_ptr<LocalPort> LocalPort::CreateNamed(const std::string& name, std::string* error) {
  std::string folder;
  if (!EnsureSocketFolder(&folder, error))
    return nullptr;
  if (!CheckPortName(name, folder, error))
    return nullptr;
  const std::string path = folder + "/" + name;
  sockaddr_un address;
  if (!FillSocketAddress(path, &address)) {
    *error = "socket path too long: " + path;
    return nullptr;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *error = "socket: " + ErrnoText(errno);
    return nullptr;
  }
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    *error = "cannot bind " + path + ": " + ErrnoText(errno);
    close(fd);
    return nullptr;
  }
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || listen(fd, kListenBacklog) != 0) {
    *error = "cannot listen on " + path + ": " + ErrnoText(errno);
    close(fd);
    unlink(path.c_str());
    return nullptr;
  }
  LocalPortFiles::Get().Add(path, st.st_ino);
  return std::unique_ptr<LocalPort>(new LocalPort(name, path, fd));
}

}  // namespace ipc
