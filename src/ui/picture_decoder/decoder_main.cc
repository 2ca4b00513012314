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
// waits for is not decoded on).

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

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

// One request's 32 bytes and the descriptor beside them (-1 if none came);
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

std::string Answer(const ui::PictureRequest& request, int descriptor, ui::DecodedPicture* decoded) {
  if (request.fault == ui::DecoderFault::kCrash)
    Crash();
  ui::DescriptorDevice device(descriptor, request.most_bytes);
  *decoded = ui::DecodePicture(&device, request.format, request.size);
  if (decoded->image.isNull())
    return ui::EncodeUnreadable(decoded->reason);
  return ui::EncodePictureHead(decoded->image);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ui::PrepareDecoding();
  std::thread([] {
    pollfd socket = {kSocket, POLLRDHUP, 0};
    while (HANDLE_EINTR(poll(&socket, 1, -1)) >= 0 && !(socket.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
    }
    _exit(0);
  }).detach();
  if (!SendAll(ui::EncodeReady()))
    return 0;
  for (;;) {
    char header[ui::kPictureWireHeaderBytes];
    int descriptor = -1;
    if (!ReceiveRequest(header, &descriptor))
      _exit(0);
    ui::PictureRequest request;
    ui::DecodedPicture decoded;
    std::string reply;
    if (!ui::DecodeRequest(header, &request))
      reply = ui::EncodeUnreadable("a request the decoder does not know");
    else if (descriptor < 0)
      reply = ui::EncodeUnreadable("a request without its picture");
    else
      reply = Answer(request, descriptor, &decoded);
    if (descriptor >= 0)
      close(descriptor);
    if (!SendAll(reply))
      _exit(0);
    if (!decoded.image.isNull() &&
        !SendAll(reinterpret_cast<const char*>(decoded.image.constBits()),
                 static_cast<size_t>(decoded.image.sizeInBytes()))) {
      _exit(0);
    }
  }
}
