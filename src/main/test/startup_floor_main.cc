// The floor of the start-up benchmark: a plain Qt widgets program that
// shows a window and, once its event loop runs, sends the heartbeat request
// to the server port named on its command line, in plain socket calls.
//
//   startup_floor MAC_SERVER_PORT=<name>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {

void PutU32(std::string* out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out->push_back(static_cast<char>((value >> shift) & 0xFF));
}

// One port message: "LPM1", id 1, no reply port, one component holding the
// package (body length, a zero byte, body).
bool SendHeartbeat(const std::string& port) {
  const char* runtime_dir = getenv("XDG_RUNTIME_DIR");
  if (!runtime_dir || !*runtime_dir)
    return false;
  const std::string path = std::string(runtime_dir) + "/lumora-ipc/" + port;
  const std::string body =
      "{\"command\":\"lumora_isActive\",\"data\":{\"no_encrypt_response\":true,"
      "\"ac_id\":\"10001\",\"message\":\"\"}}";
  std::string package;
  PutU32(&package, static_cast<uint32_t>(body.size()));
  package.push_back('\0');
  package += body;
  std::string frame("LPM1");
  PutU32(&frame, 1);
  frame.push_back('\0');
  frame.push_back('\0');
  PutU32(&frame, 1);
  PutU32(&frame, static_cast<uint32_t>(package.size()));
  frame += package;

  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path))
    return false;
  memcpy(address.sun_path, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  const bool sent =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
      write(fd, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size());
  close(fd);
  return sent;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::string port;
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "MAC_SERVER_PORT=", 16) == 0)
      port = argv[i] + 16;
  }
  QApplication app(argc, argv);
  QWidget window;
  window.resize(640, 480);
  window.show();
  QTimer::singleShot(0, &app, [&port] {
    if (!SendHeartbeat(port))
      QCoreApplication::exit(1);
  });
  return app.exec();
}
