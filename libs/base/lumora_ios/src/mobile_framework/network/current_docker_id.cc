#include "network/current_docker_id.h"

#include "base/synchronization/lock.h"

namespace network {

namespace {

struct DockerId {
  base::Lock lock;
  std::string value;
};

DockerId& Current() {
  // Leaky: protocol tasks may still read it while the process exits.
  static DockerId* docker_id = new DockerId();
  return *docker_id;
}

}  // namespace

void SetCurrentDockerId(const std::string& docker_id) {
  DockerId& current = Current();
  base::AutoLock hold(current.lock);
  current.value = docker_id;
}

std::string GetCurrentDockerId() {
  DockerId& current = Current();
  base::AutoLock hold(current.lock);
  return current.value;
}

}  // namespace network
