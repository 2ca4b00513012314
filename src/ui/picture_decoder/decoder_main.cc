// lumora-picture-decoder: reads the pictures from outside for the program,
// in a process of its own whose memory the program bounds and which the
// program kills when a picture takes longer than its use allows. The wire
// is ui/picture_decoder/picture_wire.h; the socket to the program is
// descriptor 3, the only one the program leaves open besides the standard
// three.
//
// Once ready it reads requests one at a time and answers each. It ends
// when the program closes its end: between pictures, or in the middle of
// one (a thread waits for that alone, so a picture the program no longer
// waits for is not decoded on). A decoder whose threads cannot start (the
// user is at its limit of processes) says why in place of ready and exits:
// it writes nothing on the standard error it shares with the program.
//
// Built for tests as lumora-picture-decoder-gated, it stands for a slow
// file system: a picture whose file has a FIFO beside it named as the
// file and ".gate" is read only once a byte comes down that FIFO, or its
// last writer closes it, spending no CPU meanwhile.

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QImage>

#include "base/posix/eintr_wrapper.h"
#include "ui/picture_decoder/picture_decode.h"
#include "ui/picture_decoder/picture_wire.h"

// An allocation beyond the bound fails as it would without a sanitizer,
// rather than end the decoder with a report.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
extern "C" const char* __tsan_default_options() {
  return "allocator_may_return_null=1";
}

namespace {

constexpr int kSocket = 3;

bool SendAll(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = HANDLE_EINTR(send(kSocket, data, size, MSG_NOSIGNAL));
    if (sent <= 0)
      return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool SendAll(const std::string& bytes) {
  return SendAll(bytes.data(), bytes.size());
}

// Whether one more page of data can be mapped under a soft limit of
// |pages| pages.
bool PageFits(uint64_t pages, rlim_t hard) {
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const rlimit probe = {static_cast<rlim_t>(pages * page), hard};
  if (setrlimit(RLIMIT_DATA, &probe) != 0)
    return false;
  void* mapped = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED)
    return false;
  munmap(mapped, page);
  return true;
}

// This process's data, as RLIMIT_DATA counts it (VmData): from /proc, or
// where there is none, the least soft limit under which one more page of
// data still maps, less that page (the main thread alone maps meanwhile:
// the other two wait).
int64_t OwnDataBytes() {
  if (FILE* status = fopen("/proc/self/status", "re")) {
    char line[256];
    long long kib = -1;
    while (fgets(line, sizeof(line), status) && sscanf(line, "VmData: %lld", &kib) != 1) {
    }
    fclose(status);
    if (kib >= 0)
      return kib * 1024;
  }
  rlimit original = {};
  if (getrlimit(RLIMIT_DATA, &original) != 0)
    return -1;
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  uint64_t high = original.rlim_cur == RLIM_INFINITY ? uint64_t{1} << 36 : original.rlim_cur / page;
  uint64_t low = 0;  // no page fits under a limit of none
  int64_t data = -1;
  if (PageFits(high, original.rlim_max)) {
    while (high - low > 1) {
      const uint64_t middle = low + (high - low) / 2;
      (PageFits(middle, original.rlim_max) ? high : low) = middle;
    }
    data = static_cast<int64_t>((high - 1) * page);
  } else if (original.rlim_cur != RLIM_INFINITY) {
    data = static_cast<int64_t>(original.rlim_cur);  // at its limit
  }
  setrlimit(RLIMIT_DATA, &original);
  return data;
}

// One request's 40 bytes and the descriptor beside them (-1 if none came);
// false at the end of the socket.
bool ReceiveRequest(char (&header)[ui::kPictureWireHeaderBytes], int* descriptor) {
  *descriptor = -1;
  size_t have = 0;
  while (have < sizeof(header)) {
    iovec part = {header + have, sizeof(header) - have};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    msghdr message = {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t got = HANDLE_EINTR(recvmsg(kSocket, &message, MSG_CMSG_CLOEXEC));
    if (got <= 0)
      return false;
    for (cmsghdr* entry = CMSG_FIRSTHDR(&message); entry; entry = CMSG_NXTHDR(&message, entry)) {
      if (entry->cmsg_level != SOL_SOCKET || entry->cmsg_type != SCM_RIGHTS)
        continue;
      const size_t count = (entry->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      const int* received = reinterpret_cast<const int*>(CMSG_DATA(entry));
      for (size_t i = 0; i < count; ++i) {
        if (*descriptor < 0)
          *descriptor = received[i];
        else
          close(received[i]);
      }
    }
    have += static_cast<size_t>(got);
  }
  return true;
}

// A test's crash: by the signal a decoder's bad access would end it with,
// and no core file of it.
[[noreturn]] void Crash() {
  const rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  signal(SIGSEGV, SIG_DFL);
  raise(SIGSEGV);
  _exit(1);
}

#if defined(LUMORA_DECODER_READ_GATES)
// Waits at the gate of the file open at |descriptor|, if it has one.
void WaitAtGate(int descriptor) {
  char link[64];
  snprintf(link, sizeof(link), "/proc/self/fd/%d", descriptor);
  char path[PATH_MAX];
  const ssize_t length = readlink(link, path, sizeof(path) - 1);
  if (length <= 0)
    return;
  const std::string gate = std::string(path, static_cast<size_t>(length)) + ".gate";
  const int fifo = HANDLE_EINTR(open(gate.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fifo < 0)
    return;
  // A byte, or no writer left (the end of the FIFO); a FIFO whose writer
  // came before it was opened says nothing of that writer's end, so it is
  // looked at again now and then.
  char byte;
  while (HANDLE_EINTR(read(fifo, &byte, 1)) < 0 && errno == EAGAIN) {
    pollfd readable = {fifo, POLLIN, 0};
    (void)HANDLE_EINTR(poll(&readable, 1, 100));
  }
  close(fifo);
}
#endif

std::string Answer(const ui::PictureRequest& request, int descriptor, ui::DecodedPicture* decoded) {
  if (request.fault == ui::DecoderFault::kCrash)
    Crash();
#if defined(LUMORA_DECODER_READ_GATES)
  WaitAtGate(descriptor);
#endif
  ui::KeepFreedMemory(request.kept_bytes);
  ui::DescriptorDevice device(descriptor, request.most_bytes);
  *decoded = ui::DecodePicture(&device, request.format, request.size);
  if (request.fault == ui::DecoderFault::kKeepMemory) {
    static std::vector<char>* kept = new std::vector<char>;
    kept->resize(kept->size() + (16 << 20), 'k');
  }
  if (request.fault == ui::DecoderFault::kAnswerReady)
    return ui::EncodeReady(OwnDataBytes(), request.id);
  if (decoded->image.isNull())
    return ui::EncodeUnreadable(request.id, decoded->reason, OwnDataBytes());
  return ui::EncodePictureHead(request.id, decoded->image, OwnDataBytes());
}

// Waits for the end of the socket alone, and ends the decoder with it.
void* WaitForTheProgramsEnd(void*) {
  pollfd socket = {kSocket, POLLRDHUP, 0};
  while (HANDLE_EINTR(poll(&socket, 1, -1)) >= 0 &&
         !(socket.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
  }
  _exit(0);
}

// Tells the program why this decoder cannot start, and ends it.
[[noreturn]] void CannotStart(const std::string& why) {
  SendAll(ui::EncodeUnreadable(0, why, 0));
  _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  pthread_t watcher;
  const int started = pthread_create(&watcher, nullptr, &WaitForTheProgramsEnd, nullptr);
  if (started != 0)
    CannotStart(std::string("its threads could not start: ") + strerror(started));
  pthread_detach(watcher);
  const std::string unprepared = ui::PrepareDecoding();
  if (!unprepared.empty())
    CannotStart(unprepared);
  if (!SendAll(ui::EncodeReady(OwnDataBytes())))
    return 0;
  for (;;) {
    char header[ui::kPictureWireHeaderBytes];
    int descriptor = -1;
    if (!ReceiveRequest(header, &descriptor))
      _exit(0);
    ui::PictureRequest request;
    ui::DecodedPicture decoded;
    std::string reply;
    // A request it does not know has no id to answer: the program ends it.
    if (!ui::DecodeRequest(header, &request) || !SendAll(ui::EncodeAsked(request.id)))
      _exit(0);
    if (descriptor < 0)
      reply = ui::EncodeUnreadable(request.id, "a request without its picture", OwnDataBytes());
    else
      reply = Answer(request, descriptor, &decoded);
    if (descriptor >= 0)
      close(descriptor);
    for (int times = request.fault == ui::DecoderFault::kExtraReply ? 2 : 1; times > 0; --times) {
      if (!SendAll(reply))
        _exit(0);
      if (!decoded.image.isNull() &&
          !SendAll(reinterpret_cast<const char*>(decoded.image.constBits()),
                   static_cast<size_t>(decoded.image.sizeInBytes()))) {
        _exit(0);
      }
    }
  }
}
