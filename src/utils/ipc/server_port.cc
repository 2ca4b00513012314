#include "utils/ipc/server_port.h"

#include "base/logging.h"
#include "base/synchronization/lock.h"

namespace ipc {

const char kDefaultServerPortName[] = "L5Q8ZK3M2P.com.lumora.LumoraMac.QafMachPortServerDebug";

namespace {

struct ServerPortName {
  base::Lock lock;
  bool is_set = false;
  std::string name;
};

ServerPortName& StoredName() {
  static ServerPortName* stored = new ServerPortName();  // read until exit
  return *stored;
}

}  // namespace

void setServerPortName(const std::string& name) {
  LOG(WARNING) << "sert server port name" << ", port_name:" << name;
  ServerPortName& stored = StoredName();
  base::AutoLock hold(stored.lock);
  stored.name = name;
  stored.is_set = true;
}

std::string serverPortName() {
  ServerPortName& stored = StoredName();
  base::AutoLock hold(stored.lock);
  if (!stored.is_set) {
    LOG(WARNING) << "no config server name, use default";
    stored.name = kDefaultServerPortName;
    stored.is_set = true;
  }
  return stored.name;
}

void ResetServerPortNameForTesting() {
  ServerPortName& stored = StoredName();
  base::AutoLock hold(stored.lock);
  stored.name.clear();
  stored.is_set = false;
}

PortConnection serverPort(base::TimeTicks deadline) {
  std::string error;
  PortConnection connection = PortConnection::Connect(serverPortName(), deadline, &error);
  return connection;
}

PortConnection serverPort() {
  return serverPort(base::TimeTicks::Now() + kSendDeadline);
}

bool hasMacQdxProcess() {
  return serverPort().is_valid();
}

}  // namespace ipc
