#include "utils/ipc/server_port.h"

#include "base/logging.h"
#include "base/synchronization/lock.h"

namespace ipc {

const char kDefaultServerPortName[] = "L5Q8ZK3M2P.com.lumora.LumoraMac.QafMachPortServerDebug";

namespace {

struct ServerPortState {
  base::Lock lock;
  bool is_set = false;
  std::string name;
  // The socket that last refused a send under |name|; none while its inode
  // is 0.
  PortFileId refused;
};

ServerPortState& State() {
  static ServerPortState* state = new ServerPortState();  // read until exit
  return *state;
}

// Under the state's lock.
const std::string& NameLocked(ServerPortState& state) {
  if (!state.is_set) {
    LOG(WARNING) << "no config server name, use default";
    state.name = kDefaultServerPortName;
    state.is_set = true;
  }
  return state.name;
}

}  // namespace

void setServerPortName(const std::string& name) {
  LOG(WARNING) << "sert server port name" << ", port_name:" << name;
  ServerPortState& state = State();
  base::AutoLock hold(state.lock);
  state.name = name;
  state.is_set = true;
  state.refused = PortFileId();
}

std::string serverPortName() {
  ServerPortState& state = State();
  base::AutoLock hold(state.lock);
  return NameLocked(state);
}

void ResetServerPortNameForTesting() {
  ServerPortState& state = State();
  base::AutoLock hold(state.lock);
  state.name.clear();
  state.is_set = false;
  state.refused = PortFileId();
}

std::string serverPort() {
  std::string name;
  PortFileId refused;
  {
    ServerPortState& state = State();
    base::AutoLock hold(state.lock);
    name = NameLocked(state);
    refused = state.refused;
  }
  std::string path;
  std::string error;
  PortFileId file;
  if (!PortPath(name, &path, &error) || !LookUpPortFile(path, &file))
    return std::string();
  if (refused.inode != 0 && file == refused)
    return std::string();
  return path;
}

bool hasMacQdxProcess() {
  return !serverPort().empty();
}

SendStatus SendToServerPort(const PortMessage& message,
                            base::TimeDelta deadline,
                            std::string* port_name,
                            std::string* error) {
  *port_name = serverPortName();
  SendOutcome outcome;
  SendPortMessage(*port_name, message, deadline, error, &outcome);
  ServerPortState& state = State();
  base::AutoLock hold(state.lock);
  // Only what the send found under the name still stored counts.
  if (state.is_set && state.name == *port_name) {
    if (outcome.refused)
      state.refused = outcome.port_file;
    else if (outcome.status == SendStatus::kSent)
      state.refused = PortFileId();
  }
  return outcome.status;
}

}  // namespace ipc
