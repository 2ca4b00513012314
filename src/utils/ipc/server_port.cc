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
  // |name|'s socket path in |folder|, whose safety was checked when the
  // path was made: the folder is this user's alone, so it stays safe.
  std::string folder;
  std::string path;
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

// Under the state's lock. False when the name or the socket folder is not
// fit for a port.
bool PathLocked(ServerPortState& state, std::string* path, std::string* error) {
  const std::string& name = NameLocked(state);
  const std::string folder = SocketFolderPath();
  if (state.path.empty() || state.folder != folder) {
    if (!PortPath(name, &state.path, error)) {
      state.path.clear();
      return false;
    }
    state.folder = folder;
  }
  *path = state.path;
  return true;
}

}  // namespace

void setServerPortName(const std::string& name) {
  LOG(WARNING) << "sert server port name" << ", port_name:" << name;
  ServerPortState& state = State();
  base::AutoLock hold(state.lock);
  state.name = name;
  state.is_set = true;
  state.refused = PortFileId();
  state.path.clear();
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
  state.path.clear();
}

std::string serverPort() {
  std::string path;
  std::string error;
  PortFileId refused;
  {
    ServerPortState& state = State();
    base::AutoLock hold(state.lock);
    if (!PathLocked(state, &path, &error))
      return std::string();
    refused = state.refused;
  }
  PortFileId file;
  if (!LookUpPortFile(path, &file))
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
  ServerPortState& state = State();
  std::string path;
  {
    base::AutoLock hold(state.lock);
    *port_name = NameLocked(state);
    if (!PathLocked(state, &path, error))
      return SendStatus::kNoPort;
  }
  SendOutcome outcome;
  SendPortMessageToPath(path, message, deadline, error, &outcome);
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
